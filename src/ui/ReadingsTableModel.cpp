/*
 * Serves the readings table from rows of ready-made texts. rows_for() turns samples into such rows
 * without touching a model, so it can run under the store's lock and its result be handed to
 * set_rows() afterwards. The view then asks for counts, cells and headings, which come from those
 * rows and the fixed column table.
 */
#include "ui/ReadingsTableModel.h"

namespace tarnel {

namespace {

struct Column {
  const char16_t* heading;
  int width;
};

// Must stay in the order in which rows_for() fills a row: a cell and its heading share only the
// column number.
constexpr std::array<Column, ReadingsTableModel::COLUMNS> kColumns = {{
    {u"Fecha-Hora", 190},
    {u"Temperatura / diagnóstico", 520},
    {u"Humedad", 110},
    {u"TS real", 90},
    {u"Marca de periodo", 140},
}};

const QString& flag_text(bool value) {
  static const QString kYes = QStringLiteral("Sí");
  static const QString kNo = QStringLiteral("No");
  return value ? kYes : kNo;
}

}  // namespace

// at() throws for a column outside 0 to 4; headerData() checks the range before calling.
QString ReadingsTableModel::heading(int column) { return QString::fromUtf16(kColumns.at(column).heading); }

int ReadingsTableModel::width(int column) { return kColumns.at(column).width; }

std::vector<ReadingsTableModel::Row> ReadingsTableModel::rows_for(DatosTree& tree) {
  const auto samples = tree.values_visibles(MAX_VISIBLE_READINGS);
  std::vector<Row> rows;
  rows.reserve(samples.size());
  for (const DatoT* sample : samples) {
    rows.push_back({QString::fromStdString(sample->get_timestamp_string()),
                    QString::fromStdString(sample->get_temperatura_debug_string()),
                    QString::fromStdString(sample->get_humedad_string()), flag_text(sample->timestamp_real),
                    flag_text(sample->timestamp_marca_nuevo_periodo)});
  }
  return rows;
}

ReadingsTableModel::ReadingsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReadingsTableModel::set_rows(std::vector<Row> rows) {
  // The reset pair must enclose the change, so that views drop the indexes and counts they hold
  // for the old rows.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void ReadingsTableModel::clear() { set_rows({}); }

int ReadingsTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReadingsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant ReadingsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) || index.column() >= COLUMNS) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

QVariant ReadingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers get no data, so rows carry no numbers from here.
  if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return heading(section);
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

}  // namespace tarnel
