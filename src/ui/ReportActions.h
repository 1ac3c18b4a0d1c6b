#pragma once
// The report entries of the "Más" menu: "Informe PDF…" opens the report
// dialog on the selected device, "Firmar informe…" asks for a report file and
// opens the signing dialog on it. Both dialogs are modal, owned by the window.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundations/thread_names.h"
#include "ui/MainWindowCallbacks.h"

class QWidget;

namespace tarnel {

class MainWindow;
class MapaStore;
class ServicioInformes;

struct ReportActionsOptions {
  // Where the file dialogs start.
  std::function<std::filesystem::path()> export_folder;
  // The file dialogs (tests answer them); nothing when cancelled. Default: Qt's.
  std::function<std::optional<std::filesystem::path>(QWidget& owner, const std::filesystem::path& propuesta)>
      choose_save;
  std::function<std::optional<std::filesystem::path>(QWidget& owner, const std::filesystem::path& carpeta)>
      choose_open;
  // The name a signature starts with: the account's full name, else the account.
  std::string signer;
  std::function<std::int64_t()> now;
  LogFn log;
};

class ReportActions {
 public:
  ReportActions(MainWindow& window, MapaStore& store, const ServicioInformes& informes, ReportActionsOptions options);

  void generate_report();
  void sign_report();
  void sign_file(const std::filesystem::path& fichero);

  static void fill_callbacks(MainWindowCallbacks& callbacks, const std::unique_ptr<ReportActions>& holder);

 private:
  MainWindow& window_;
  MapaStore& store_;
  const ServicioInformes& informes_;
  ReportActionsOptions options_;
};

}  // namespace tarnel
