#pragma once
// The audit view's rows for a QTableView: six read-only columns, each cell's
// whole text also as its tooltip.

#include <vector>

#include <QAbstractTableModel>

#include "audit/vista_auditoria.h"

namespace tarnel {

class AuditTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  void set_rows(std::vector<FilaVistaAuditoria> rows);
  const std::vector<FilaVistaAuditoria>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<FilaVistaAuditoria> rows_;
};

}  // namespace tarnel
