#pragma once
// What the shell's Qt tests share: the one QApplication, an engine state with
// fixed values, the lines of the log view and of a file, environment
// variables set for one test.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sync/EstadoSincronizacion.h"
#include "ui/MainWindow.h"

namespace tarnel::test {

// The QApplication exists (a global test environment creates it, offscreen
// unless the environment chose a platform).
void ensure_qt_application();

class FixedSyncState final : public EstadoSincronizacion {
 public:
  bool sincronizando = false;
  bool sesion = false;
  ProgresoSincronizacion progreso;
  std::optional<ResumenSincronizacion> resumen;

  bool b_sincronizando() const override { return sincronizando; }
  bool modo_solicitud_rapida() const override { return false; }
  bool sync_sesion_activa() const override { return sesion; }
  ProgresoSincronizacion obtener_progreso_sincronizacion() const override { return progreso; }
  std::optional<ResumenSincronizacion> obtener_resumen_sincronizacion() const override { return resumen; }
  std::optional<double> obtener_estimacion_sincronizacion() const override { return std::nullopt; }
  void olvidar_paginas_recientes(const Mac& /*mac*/) override {}
};

// The log view's entries without their "[HH:MM:SS.mmm] " stamp; empty in usuario mode.
std::vector<std::string> log_view_lines(MainWindow& window);
// The texts of a log file's entries, without date, time and thread.
std::vector<std::string> log_file_texts(const std::filesystem::path& file);
std::string file_bytes(const std::filesystem::path& file);

// Sets (or, with nullopt, unsets) a variable for the scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tarnel::test
