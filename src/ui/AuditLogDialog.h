#pragma once
// "Más" > "Registro de auditoría": every entry of the audit trail in a table
// (fecha, usuario, acción, dispositivo, detalle, motivo), filtered by device
// and by period; the setting "Motivo obligatorio" (whose changes are noted
// in the trail themselves); and "Exportar…" of what is shown to CSV or to a
// printable PDF, after a seal whose heads the PDF prints. Each file written
// is noted with its path and SHA-256.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "audit/RegistroAuditoria.h"
#include "audit/vista_auditoria.h"
#include "foundations/thread_names.h"
#include "ui/AuditTableModel.h"

namespace tarnel {

struct AuditLogOptions {
  std::shared_ptr<const RegistroAuditoria> registro;
  // The name of a device the store holds, by its 12-digit identifier.
  std::function<std::optional<std::string>(const std::string&)> device_name;
  // Seals the record and gives the lines a printout shows of it; nothing when it cannot seal now.
  std::function<std::vector<std::string>()> seal;
  // The file to export to, or nothing when the user cancelled. Default: a save dialog.
  std::function<std::optional<std::filesystem::path>(QWidget& parent, const QString& suggested)> choose_file;
  // The folder the save dialog starts in.
  std::filesystem::path folder;
  LogFn log;
};

class AuditLogDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 980;
  static constexpr int HEIGHT = 600;

  AuditLogDialog(QWidget& owner, AuditLogOptions options);

  // Reads the trail again with the filters as they are.
  void reload();
  // Writes what the table shows: a PDF for a ".pdf" path, else CSV. Throws std::runtime_error.
  void export_to(const std::filesystem::path& file);

  QComboBox& device_filter() { return device_; }
  QDateEdit& from_field() { return from_; }
  QDateEdit& to_field() { return to_; }
  QCheckBox& reason_required_box() { return reason_required_; }
  QPushButton& export_button() { return export_; }
  QTableView& table() { return table_; }
  const QLabel& status() const { return status_; }
  const std::vector<FilaVistaAuditoria>& rows() const { return model_.rows(); }

 private:
  void fill_devices();
  void choose_and_export();
  void toggle_reason_required(bool on);
  std::vector<std::string> filter_lines() const;

  AuditLogOptions options_;
  AuditTableModel model_;
  QVBoxLayout layout_{this};
  QHBoxLayout filters_;
  QLabel device_label_;
  QComboBox device_;
  QLabel from_label_;
  QDateEdit from_;
  QLabel to_label_;
  QDateEdit to_;
  QCheckBox reason_required_;
  QTableView table_;
  QHBoxLayout buttons_;
  QLabel status_;
  QPushButton export_;
  QPushButton close_;
};

}  // namespace tarnel
