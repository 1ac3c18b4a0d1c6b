/*
 * Builds a tab widget with three pages, a readings table, a log and a chart, and fixes their look,
 * scrolling and column widths once, in the constructor. No data is loaded here: callers reach the
 * model, the log and the chart through the header's accessors, and the table displays what its
 * model holds.
 */
#include "ui/DiagnosticsNotebook.h"

#include <QHeaderView>

#include "ui/style_names.h"

namespace tarnel {

namespace {

constexpr int kPageMargin = 8;
constexpr int kRowHeight = 28;

}  // namespace

DiagnosticsNotebook::DiagnosticsNotebook(MapaStore& store, QWidget* parent) : QTabWidget(parent), chart_(store) {
  setObjectName(style_names::DIAGNOSTICS_NOTEBOOK);
  tabBar()->setObjectName(style_names::DIAGNOSTICS_NOTEBOOK_TAB);
  // Its height, or less when the window is short (a 600-pixel screen): the card keeps its actions.
  setMinimumHeight(MINIMUM_HEIGHT);
  setMaximumHeight(HEIGHT);
  // Expanding takes the height on offer within the two bounds set above: 200 pixels stay 200, 400
  // become 245.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  setDocumentMode(true);

  readings_page_.setObjectName(style_names::DIAGNOSTICS_PAGE);
  readings_page_.setAttribute(Qt::WA_StyledBackground);
  readings_layout_.setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
  table_.setObjectName(style_names::DIAGNOSTICS_TREEVIEW);
  table_.setModel(&model_);
  table_.setFrameShape(QFrame::NoFrame);
  table_.setShowGrid(false);
  table_.setWordWrap(false);
  table_.setSelectionBehavior(QAbstractItemView::SelectRows);
  table_.setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_.verticalHeader()->hide();
  // Fixed row heights: a refill of a thousand rows measures nothing.
  table_.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_.verticalHeader()->setDefaultSectionSize(kRowHeight);
  QHeaderView* heading = table_.horizontalHeader();
  heading->setObjectName(style_names::DIAGNOSTICS_TREEVIEW_HEADING);
  heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading->setHighlightSections(false);
  heading->setStretchLastSection(false);
  // The header has sections only once the model is set, so this loop must stay after setModel;
  // before it there would be nothing to size.
  for (int column = 0; column < ReadingsTableModel::COLUMNS; ++column) {
    heading->resizeSection(column, ReadingsTableModel::width(column));
  }
  readings_layout_.addWidget(&table_);
  // addTab gives the page a new parent, yet it stays a member. Members are destroyed before the
  // QTabWidget base and leave their parent as they go, so nothing is deleted twice.
  addTab(&readings_page_, QStringLiteral("Lecturas"));

  log_page_.setObjectName(style_names::DIAGNOSTICS_PAGE);
  log_page_.setAttribute(Qt::WA_StyledBackground);
  log_layout_.setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
  log_layout_.addWidget(&log_);
  addTab(&log_page_, QStringLiteral("Log"));

  chart_page_.setObjectName(style_names::DIAGNOSTICS_PAGE);
  chart_page_.setAttribute(Qt::WA_StyledBackground);
  chart_layout_.setContentsMargins(0, 0, 0, 0);
  chart_layout_.addWidget(&chart_);
  addTab(&chart_page_, QStringLiteral("Gráfica"));

  setCurrentIndex(0);
}

}  // namespace tarnel
