/*
 * Works out which scheduled e-mails are due and keeps the marks of what was last sent in a small
 * JSON file. debidos only compares the clock with the marks; whoever sends a mail has to store the
 * new mark through escribir, or the same mail comes up as due again.
 */
#include "notify/CalendarioCorreo.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "foundations/folders.h"
#include "foundations/lectura_fichero.h"
#include "storage/ObjetoAjustes.h"
#include "storage/json_text.h"

namespace tarnel {

namespace {

// Zero padding makes the texts sort by date. Three ints of at most 11 characters, 2 dashes and the
// NUL need 36 bytes, so 40 are enough.
std::string fecha(int anio, int mes, int dia) {
  std::array<char, 40> texto{};
  std::snprintf(texto.data(), texto.size(), "%04d-%02d-%02d", anio, mes, dia);
  return texto.data();
}

}  // namespace

std::string MesInforme::texto() const { return fecha(anio, mes, 1).substr(0, 7); }

Debidos debidos(const AjustesCorreo& ajustes, const MarcasCorreo& marcas, const std::tm& ahora) {
  Debidos d;
  const int anio = ahora.tm_year + 1900;
  const int mes = ahora.tm_mon + 1;
  // "07:30" is minute 450, so nothing is due at 07:29 (449). An empty mark sorts before any date.
  // Only today is considered: missed days are not made up.
  if (const auto minuto = minuto_del_dia(ajustes.resumen_diario)) {
    const std::string hoy = fecha(anio, mes, ahora.tm_mday);
    // "AAAA-MM-DD" texts order as the days do.
    if (ahora.tm_hour * 60 + ahora.tm_min >= *minuto && marcas.ultimo_resumen < hoy) {
      d.resumen = hoy;
    }
  }
  if (ajustes.informe_mensual) {
    // In January 2025 this is 2024-12, due with the mark "2024-11" but not with "2024-12".
    const MesInforme anterior = mes == 1 ? MesInforme{anio - 1, 12} : MesInforme{anio, mes - 1};
    if (marcas.ultimo_informe < anterior.texto()) {
      d.informe = anterior;
    }
  }
  return d;
}

FicheroMarcasCorreo::FicheroMarcasCorreo(std::filesystem::path ruta) : ruta_(std::move(ruta)) {}

MarcasCorreo FicheroMarcasCorreo::leer(const LogFn& log) const {
  MarcasCorreo marcas;
  try {
    const auto texto = leer_json_ajustes(ruta_);
    if (!texto) {
      return marcas;
    }
    rapidjson::Document raiz;
    raiz.Parse<rapidjson::kParseIterativeFlag>(texto->data(), texto->size());
    if (raiz.HasParseError() || !raiz.IsObject()) {
      throw std::runtime_error("no es un objeto JSON");
    }
    // A missing key counts as never sent, like an absent file.
    marcas.ultimo_resumen = texto_miembro_json(raiz, "ultimo_resumen").value_or("");
    marcas.ultimo_informe = texto_miembro_json(raiz, "ultimo_informe").value_or("");
  } catch (const std::exception& e) {
    if (log) {
      log("Estado del correo no leído | " + path_text(ruta_) + " | " + e.what());
    }
    return {};
  }
  return marcas;
}

// Both marks are written each time, so a caller that moves one on must pass the other as it was
// read.
void FicheroMarcasCorreo::escribir(const MarcasCorreo& marcas) const {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  w.SetIndent(' ', 2);
  w.StartObject();
  w.Key("ultimo_resumen");
  w.String(marcas.ultimo_resumen.c_str());
  w.Key("ultimo_informe");
  w.String(marcas.ultimo_informe.c_str());
  w.EndObject();
  ObjetoAjustes::escribir(ruta_, buffer.GetString());
}

}  // namespace tarnel
