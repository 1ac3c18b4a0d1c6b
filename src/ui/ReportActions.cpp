/*
 * Opens the report and signing dialogs for the menu, joining the window, the store and the report
 * service. The constructor fills in the folder and file choosers that the options leave empty, so
 * the other methods call them without checking. Signing is reached in two ways: from the report
 * dialog on the file just written, or from the menu on a file the user picks.
 */
#include "ui/ReportActions.h"

#include <QFileDialog>

#include "foundations/folders.h"
#include "informe/ServicioInformes.h"
#include "ui/FirmaDialog.h"
#include "ui/InformeDialog.h"
#include "ui/MainWindow.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// Qt's file dialogs return an empty string when cancelled, which becomes nullopt here.
std::optional<std::filesystem::path> elegido(const QString& ruta) {
  return ruta.isEmpty() ? std::nullopt : std::optional(path_from_text(ruta.toStdString()));
}

}  // namespace

ReportActions::ReportActions(MainWindow& window, MapaStore& store, const ServicioInformes& informes,
                             ReportActionsOptions options)
    : window_(window), store_(store), informes_(informes), options_(std::move(options)) {
  if (!options_.export_folder) {
    options_.export_folder = documents_tarnel_dir;
  }
  if (!options_.choose_save) {
    options_.choose_save = [](QWidget& owner, const std::filesystem::path& propuesta) {
      return elegido(QFileDialog::getSaveFileName(&owner, QStringLiteral("Guardar informe PDF"),
                                                  utf8(path_text(propuesta)), QStringLiteral("Informe PDF (*.pdf)")));
    };
  }
  if (!options_.choose_open) {
    options_.choose_open = [](QWidget& owner, const std::filesystem::path& carpeta) {
      return elegido(QFileDialog::getOpenFileName(&owner, QStringLiteral("Firmar informe: elija el PDF"),
                                                  utf8(path_text(carpeta)), QStringLiteral("Informe PDF (*.pdf)")));
    };
  }
}

void ReportActions::generate_report() {
  const auto selected = window_.selected_device();
  std::optional<Mac> mac;
  if (selected) {
    // The lock covers only the reading of the MAC and ends with this block. Held any longer, it
    // would keep the store locked for as long as the modal dialog is open.
    const auto lock = store_.bloquear();
    mac = selected->get_mac();
  }
  InformeDialogOptions o;
  o.export_folder = options_.export_folder;
  o.choose_save = options_.choose_save;
  o.now = options_.now;
  o.log = options_.log;
  // Signing what was just written opens over the report dialog.
  o.sign = [this](QWidget& owner, const std::filesystem::path& fichero) {
    FirmaDialog firma(owner, informes_, fichero, options_.signer, options_.log);
    firma.exec();
  };
  // Without a selected device the MAC is empty and the dialog opens all the same.
  InformeDialog dialog(window_, store_, informes_, std::move(o), mac);
  dialog.exec();
}

void ReportActions::sign_report() {
  std::filesystem::path carpeta;
  try {
    carpeta = options_.export_folder();
  } catch (const std::exception&) {
    // No export folder: the dialog starts where Qt chooses.
  }
  // Nothing is opened when the choice is cancelled. The folder is an empty path if export_folder()
  // threw.
  if (const auto fichero = options_.choose_open(window_, carpeta)) {
    sign_file(*fichero);
  }
}

void ReportActions::sign_file(const std::filesystem::path& fichero) {
  FirmaDialog dialog(window_, informes_, fichero, options_.signer, options_.log);
  dialog.exec();
}

// The callbacks hold a reference to the holder, not to the object in it. They can therefore be
// filled in before the ReportActions exists, and they do nothing while the holder is empty. The
// holder itself must outlive the callbacks and their copies, such as those the menu takes.
void ReportActions::fill_callbacks(MainWindowCallbacks& callbacks, const std::unique_ptr<ReportActions>& holder) {
  callbacks.generate_report = [&holder] {
    if (holder) {
      holder->generate_report();
    }
  };
  callbacks.sign_report = [&holder] {
    if (holder) {
      holder->sign_report();
    }
  };
}

}  // namespace tarnel
