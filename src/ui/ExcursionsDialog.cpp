/*
 * Shows a device's excursions in a table and lets the user acknowledge one with a comment. reload
 * copies the excursions into rows_ and fills the table in the same order, so a table row is also
 * an index into rows_; selection, button state and acknowledgement all rely on that match.
 * acknowledge_selected opens the comment dialog, whose result goes through the acknowledge
 * callback, and then reloads. Across reloads an excursion is recognised by its numero, since its
 * row can change.
 */
#include "ui/ExcursionsDialog.h"

#include <algorithm>

#include <QHeaderView>

#include "alarms/textos_alarma.h"
#include "alarms/textos_reconocimiento.h"
#include "foundations/hora_con_desfase.h"
#include "foundations/time_texts.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// An empty text hides the label, so that the layout keeps no room for it.
void show_line(QLabel& label, const std::string& text) {
  label.setText(utf8(text));
  label.setVisible(!text.empty());
}

}  // namespace

// The order must follow ExcursionsDialog::Column, because the dialog picks these texts by kStart,
// kEnd and the rest. An open excursion is measured up to now: with inicio 1000 and now 1600 the
// duration is 600, while one with fin 1300 gives 300 whatever now is.
std::vector<std::string> excursion_row_texts(const ExcursionNumerada& excursion, std::int64_t now) {
  const TramoExcursion t = excursion.tramo();
  return {std::to_string(excursion.numero),
          texto_hora_minuto(t.inicio),
          t.fin ? texto_hora_minuto(*t.fin) : std::string("en curso"),
          texto_duracion(t.fin.value_or(now) - t.inicio),
          texto_extremo(excursion),
          texto_estado_reconocimiento(excursion.reconocimiento)};
}

// ---- the comment ---------------------------------------------------------------------------

AcknowledgeDialog::AcknowledgeDialog(QWidget& owner, std::int64_t numero, const QString& describe,
                                     std::function<std::pair<bool, std::string>(const std::string&)> on_acknowledge)
    : QDialog(&owner),
      acknowledge_(std::move(on_acknowledge)),
      description_(describe),
      comment_label_(QStringLiteral("Qué se ha hecho (obligatorio)")),
      acknowledge_button_(QStringLiteral("Reconocer")),
      cancel_button_(QStringLiteral("Cancelar")) {
  setObjectName(style_names::ALARM_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Reconocer excursión nº %1").arg(numero));
  setModal(true);
  layout_.setContentsMargins(22, 18, 22, 16);
  layout_.setSpacing(8);
  description_.setObjectName(style_names::DIALOG_HELP);
  description_.setWordWrap(true);
  layout_.addWidget(&description_);
  comment_label_.setObjectName(style_names::DIALOG_FIELD_LABEL);
  layout_.addWidget(&comment_label_);
  comment_.setObjectName(style_names::DIALOG_FIELD);
  // Tab moves on to the next widget; by default it would be typed into the comment.
  comment_.setTabChangesFocus(true);
  layout_.addWidget(&comment_, 1);
  status_.setObjectName(style_names::DIALOG_FIELD_ERROR);
  show_line(status_, "");
  status_.setWordWrap(true);
  layout_.addWidget(&status_);
  buttons_.addStretch(1);
  acknowledge_button_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  cancel_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  for (QPushButton* button : {&acknowledge_button_, &cancel_button_}) {
    button->setFlat(true);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press one.
    button->setAutoDefault(false);
    buttons_.addWidget(button);
  }
  layout_.addLayout(&buttons_);
  connect(&acknowledge_button_, &QPushButton::clicked, this, [this] { acknowledge(); });
  connect(&cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
  comment_.setFocus();
}

void AcknowledgeDialog::acknowledge() {
  // Blanks alone count as no comment: "  " becomes "" and is refused below, while " hecho " is
  // passed on as "hecho".
  const std::string comentario = comment_.toPlainText().trimmed().toStdString();
  if (comentario.empty()) {
    show_line(status_, "Escribe qué se ha hecho con la excursión: sin comentario no se reconoce.");
    comment_.setFocus();
    return;
  }
  // On failure the dialog stays open with the comment intact and the callback's reason shown, so
  // the user can try again or cancel.
  const auto [hecho, texto] = acknowledge_(comentario);
  if (!hecho) {
    show_line(status_, texto);
    return;
  }
  accept();
}

// ---- the list ------------------------------------------------------------------------------

ExcursionsDialog::ExcursionsDialog(QWidget& owner, const QString& device_name, ExcursionsOptions options)
    : QDialog(&owner),
      options_(std::move(options)),
      table_(0, kColumns),
      acknowledge_button_(QStringLiteral("Reconocer…")),
      close_button_(QStringLiteral("Cerrar")) {
  // Must come before reload, which calls now without checking it.
  if (!options_.now) {
    options_.now = timestamp_now;
  }
  setObjectName(style_names::ALARM_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Excursiones · ") + device_name);
  setModal(true);
  layout_.setContentsMargins(20, 16, 20, 16);
  layout_.setSpacing(10);

  table_.setHorizontalHeaderLabels({QStringLiteral("Nº"), QStringLiteral("Inicio"), QStringLiteral("Fin"),
                                    QStringLiteral("Duración"), QStringLiteral("Extremo"), QStringLiteral("Estado")});
  table_.setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_.setSelectionBehavior(QAbstractItemView::SelectRows);
  table_.setSelectionMode(QAbstractItemView::SingleSelection);
  table_.verticalHeader()->hide();
  table_.setWordWrap(true);
  table_.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The call above sets the mode of every column, so the exception for the state column has to
  // follow it.
  table_.horizontalHeader()->setSectionResizeMode(kState, QHeaderView::Stretch);
  layout_.addWidget(&table_, 1);
  status_.setObjectName(style_names::DIALOG_HELP);
  status_.setWordWrap(true);
  layout_.addWidget(&status_);

  buttons_.addStretch(1);
  acknowledge_button_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  close_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  for (QPushButton* button : {&acknowledge_button_, &close_button_}) {
    button->setFlat(true);
    button->setAutoDefault(false);
    buttons_.addWidget(button);
  }
  layout_.addLayout(&buttons_);
  connect(&acknowledge_button_, &QPushButton::clicked, this, [this] { acknowledge_selected(); });
  connect(&close_button_, &QPushButton::clicked, this, &QDialog::reject);
  connect(&table_, &QTableWidget::itemSelectionChanged, this, [this] { selection_changed(); });
  connect(&table_, &QTableWidget::cellDoubleClicked, this, [this] { acknowledge_selected(); });
  reload();
}

std::optional<int> ExcursionsDialog::selected_row() const {
  // Rows are selected whole and one at a time, so the list holds one entry at most.
  const auto selected = table_.selectionModel()->selectedRows();
  if (selected.isEmpty()) {
    return std::nullopt;
  }
  return selected.front().row();
}

void ExcursionsDialog::selection_changed() {
  const auto row = selected_row();
  // With no selection the test stops at row, and excursion_at is not called.
  acknowledge_button_.setEnabled(row && !excursion_at(*row).reconocida());
}

void ExcursionsDialog::reload() {
  // The number is taken while the table and rows_ still agree; once rows_ is replaced, the old row
  // may mean another excursion.
  std::optional<std::int64_t> selected;
  if (const auto row = selected_row()) {
    selected = excursion_at(*row).numero;
  }
  rows_ = options_.excursions ? options_.excursions() : std::vector<ExcursionNumerada>{};
  std::reverse(rows_.begin(), rows_.end());  // newest first
  const std::int64_t now = options_.now();
  // The old selection goes before the row count changes. Were row 5 still selected with only 3
  // excursions in rows_, looking it up in selection_changed would throw from at().
  table_.clearSelection();
  table_.setRowCount(static_cast<int>(rows_.size()));
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const auto texts = excursion_row_texts(rows_[r], now);
    for (std::size_t c = 0; c < texts.size(); ++c) {
      auto item = std::make_unique<QTableWidgetItem>(utf8(texts[c]));
      if (c != kState) {
        item->setTextAlignment(Qt::AlignCenter);
      }
      // The table takes ownership of the item, hence release, and deletes the one it replaces.
      table_.setItem(static_cast<int>(r), static_cast<int>(c), item.release());
    }
  }
  // Wrapped texts need heights measured after the cells are filled.
  table_.resizeRowsToContents();
  // If excursion 7 was selected in row 0 and 8 has since started, 7 is found in row 1 and selected
  // there.
  const auto again = std::find_if(rows_.begin(), rows_.end(),
                                  [&](const ExcursionNumerada& e) { return selected && e.numero == *selected; });
  if (again != rows_.end()) {
    table_.selectRow(static_cast<int>(again - rows_.begin()));
  } else if (const auto first = std::find_if(rows_.begin(), rows_.end(),
                                             [](const ExcursionNumerada& e) { return !e.reconocida(); });
             first != rows_.end()) {
    // The newest one nobody answered for, ready for "Reconocer…".
    table_.selectRow(static_cast<int>(first - rows_.begin()));
  }
  // Called directly as well, because a table that had no selection and gets none emits no signal,
  // and the button would keep its earlier state.
  selection_changed();
  show_line(status_, rows_.empty() ? "Este dispositivo no tiene excursiones." : "");
}

void ExcursionsDialog::acknowledge_selected() {
  const auto row = selected_row();
  // A double click also leads here and does not pass through the button, so its disabled state is
  // not enough to keep out an acknowledged excursion.
  if (!row || excursion_at(*row).reconocida() || !options_.acknowledge) {
    return;
  }
  const ExcursionNumerada& e = excursion_at(*row);
  const auto texts = excursion_row_texts(e, options_.now());
  // An open excursion reads "Desde {start}, en curso ({duration}, {extreme})", a closed one "Desde
  // {start} hasta {end} ({duration}, {extreme})".
  const QString describe = utf8("Desde " + texts[kStart] + (e.abierta() ? ", en curso" : " hasta " + texts[kEnd]) +
                                " (" + texts[kDuration] + ", " + texts[kExtreme] + ")");
  // Copied so that the callback names the excursion by number and does not depend on e, a
  // reference into rows_ that reload invalidates.
  const std::int64_t numero = e.numero;
  AcknowledgeDialog dialog(*this, numero, describe, [this, numero](const std::string& comentario) {
    return options_.acknowledge(numero, comentario);
  });
  dialog.resize(AcknowledgeDialog::WIDTH, AcknowledgeDialog::HEIGHT);
  dialog.exec();
  // Runs after a cancel too, so the list also picks up whatever changed while the dialog was open.
  reload();
}

}  // namespace tarnel
