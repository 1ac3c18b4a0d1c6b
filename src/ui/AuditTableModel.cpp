/*
 * Serves the audit rows to a table view as flat, read-only text, with headings and cells matched
 * by column index. New rows replace the old ones as a whole inside a model reset, so attached
 * views drop what they held about them.
 */
#include "ui/AuditTableModel.h"

#include <array>

namespace tarnel {

namespace {

constexpr std::array<const char*, 6> HEADINGS = {"Fecha", "Usuario", "Acción", "Dispositivo", "Detalle", "Motivo"};

const std::string& cell(const FilaVistaAuditoria& f, int column) {
  switch (column) {
    case 0:
      return f.fecha;
    case 1:
      return f.usuario;
    case 2:
      return f.accion;
    case 3:
      return f.dispositivo;
    case 4:
      return f.detalle;
    default:
      return f.motivo;
  }
}

}  // namespace

void AuditTableModel::set_rows(std::vector<FilaVistaAuditoria> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Zero under a valid parent: the cells of a table have no children.
int AuditTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AuditTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(HEADINGS.size());
}

QVariant AuditTableModel::data(const QModelIndex& index, int role) const {
  // Display and tooltip give the same text; every other role gets an empty value, which leaves the
  // view to its defaults.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
    return {};
  }
  return QString::fromStdString(cell(rows_[static_cast<std::size_t>(index.row())], index.column()));
}

QVariant AuditTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(HEADINGS.size())) {
    return {};
  }
  return QString::fromUtf8(HEADINGS[static_cast<std::size_t>(section)]);
}

}  // namespace tarnel
