#pragma once
// The rows of the readings table as plain texts. Filled from a device's
// sample tree under the store's lock; the view reads only these copies.

#include <array>
#include <cstdint>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "model/DatosTree.h"

namespace tarnel {

class ReadingsTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int COLUMNS = 5;
  static constexpr std::int64_t MAX_VISIBLE_READINGS = 1000;
  using Row = std::array<QString, COLUMNS>;

  // Heading and width in pixels of each column: fecha, temp, hum, real, marca.
  static QString heading(int column);
  static int width(int column);

  // The newest MAX_VISIBLE_READINGS visible samples, oldest first. The caller
  // holds the store's lock (the walk also updates the tree's caches).
  static std::vector<Row> rows_for(DatosTree& tree);

  explicit ReadingsTableModel(QObject* parent = nullptr);

  void set_rows(std::vector<Row> rows);
  void clear();
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<Row> rows_;
};

}  // namespace tarnel
