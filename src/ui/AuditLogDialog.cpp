/*
 * Shows the audit trail in a table filtered by device and local dates, exports the listed rows as
 * CSV or PDF, and switches whether a reason is mandatory. The constructor sets the initial filter
 * before connecting any signal and then loads the table once. From then on each filter change runs
 * reload(), which reads the trail again and replaces the model's rows. An export also records
 * itself in the trail and then reloads.
 */
#include "ui/AuditLogDialog.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>

#include "audit/DetalleAuditoria.h"
#include "audit/resumen_fichero.h"
#include "audit/resumen_hex.h"
#include "foundations/folders.h"
#include "foundations/text.h"
#include "foundations/time_texts.h"
#include "reports/csv_auditoria.h"
#include "ui/AuditPdf.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// Used to display dates and to parse the text local_date() gets from "%d/%m/%Y"; both patterns
// must keep describing the same layout.
constexpr const char* DATE_FORMAT = "dd/MM/yyyy";

// Local midnight at the start of the day, in Unix seconds.
std::optional<std::int64_t> start_of(const QDate& date) {
  // The Qt pattern and the strftime-style one must agree: 5 March 2024 becomes "05/03/2024
  // 00:00:00", read back as day, month, year.
  return parse_local_time(date.toString(QStringLiteral("dd/MM/yyyy")).toStdString() + " 00:00:00",
                          "%d/%m/%Y %H:%M:%S");
}

// Falls back to today when the time cannot be formatted.
QDate local_date(std::int64_t utc) {
  const auto text = format_local_time(utc, "%d/%m/%Y");
  return text ? QDate::fromString(utf8(*text), QString::fromLatin1(DATE_FORMAT)) : QDate::currentDate();
}

// Gives nothing when the user cancels. The file type picked in the dialog is not passed back, so
// export_to() goes by the path's extension alone.
std::optional<std::filesystem::path> save_dialog(QWidget& parent, const QString& suggested) {
  const QString chosen =
      QFileDialog::getSaveFileName(&parent, QStringLiteral("Exportar registro de auditoría"), suggested,
                                   QStringLiteral("CSV (*.csv);;PDF (*.pdf)"));
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return path_from_text(chosen.toStdString());
}

}  // namespace

// The registro is used without a null check, here and in the other methods, so the options must
// carry one.
AuditLogDialog::AuditLogDialog(QWidget& owner, AuditLogOptions options)
    : QDialog(&owner),
      options_(std::move(options)),
      device_label_(QStringLiteral("Dispositivo")),
      from_label_(QStringLiteral("Desde")),
      to_label_(QStringLiteral("Hasta")),
      reason_required_(QStringLiteral("Motivo obligatorio")),
      export_(QStringLiteral("Exportar…")),
      close_(QStringLiteral("Cerrar")) {
  // The file chooser and the log function get defaults, so later code calls them unconditionally.
  // device_name and seal may stay empty and are tested before they are called here.
  if (!options_.choose_file) {
    options_.choose_file = save_dialog;
  }
  if (!options_.log) {
    options_.log = [](const std::string&) {};
  }
  setObjectName(style_names::ALARM_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Registro de auditoría"));
  setModal(true);
  layout_.setContentsMargins(20, 16, 20, 16);
  layout_.setSpacing(10);

  for (QLabel* label : {&device_label_, &from_label_, &to_label_}) {
    label->setObjectName(style_names::DIALOG_FIELD_LABEL);
  }
  for (QDateEdit* date : {&from_, &to_}) {
    date->setDisplayFormat(QString::fromLatin1(DATE_FORMAT));
    date->setCalendarPopup(true);
  }
  device_.setMinimumWidth(260);
  filters_.addWidget(&device_label_);
  filters_.addWidget(&device_);
  filters_.addSpacing(16);
  filters_.addWidget(&from_label_);
  filters_.addWidget(&from_);
  filters_.addWidget(&to_label_);
  filters_.addWidget(&to_);
  filters_.addStretch(1);
  filters_.addWidget(&reason_required_);
  layout_.addLayout(&filters_);

  table_.setModel(&model_);
  table_.setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_.setSelectionBehavior(QAbstractItemView::SelectRows);
  table_.setWordWrap(true);
  table_.verticalHeader()->hide();
  table_.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_.horizontalHeader()->setStretchLastSection(true);
  // Pairs of column index and width in pixels; the last column also stretches over whatever width
  // is left.
  for (const auto& [column, width] : std::vector<std::pair<int, int>>{{0, 130}, {1, 160}, {2, 110}, {3, 170}, {4, 280}}) {
    table_.setColumnWidth(column, width);
  }
  layout_.addWidget(&table_, 1);

  status_.setObjectName(style_names::DIALOG_FIELD_LABEL);
  buttons_.addWidget(&status_, 1);
  export_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  close_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  for (QPushButton* button : {&export_, &close_}) {
    button->setFlat(true);
    button->setAutoDefault(false);
    buttons_.addWidget(button);
  }
  layout_.addLayout(&buttons_);

  // The period starts at the first entry and ends today.
  std::vector<EntradaAuditoria> todas;
  // A failed read leaves the list empty, so the dialog still opens, with today as the start date
  // and the error in the status line.
  try {
    todas = options_.registro->leer();
  } catch (const std::exception& e) {
    status_.setText(utf8(std::string("No se pudo leer el registro: ") + e.what()));
  }
  // Taking front() as the start of the period relies on leer() returning the oldest entry first.
  from_.setDate(todas.empty() ? QDate::currentDate() : local_date(todas.front().utc));
  to_.setDate(QDate::currentDate());
  fill_devices();
  try {
    // Set before the toggled signal is connected; otherwise loading the stored setting would write
    // it straight back through toggle_reason_required().
    reason_required_.setChecked(options_.registro->motivo_obligatorio());
  } catch (const std::exception&) {
    reason_required_.setChecked(false);
  }

  // Connected only now, so that filling in the initial dates and devices does not reload the table
  // each time.
  connect(&device_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
  connect(&from_, &QDateEdit::dateChanged, this, [this] { reload(); });
  connect(&to_, &QDateEdit::dateChanged, this, [this] { reload(); });
  connect(&reason_required_, &QCheckBox::toggled, this, [this](bool on) { toggle_reason_required(on); });
  connect(&export_, &QPushButton::clicked, this, [this] { choose_and_export(); });
  connect(&close_, &QPushButton::clicked, this, &QDialog::accept);
  reload();
}

void AuditLogDialog::fill_devices() {
  // Every device the trail names, those the store no longer holds too.
  std::map<std::string, std::string> labels;
  try {
    for (const auto& e : options_.registro->leer()) {
      // The name is looked up once per device, however many entries it has. The label is "Name
      // (id)", or the bare id when no name is found.
      if (e.dispositivo && !labels.contains(*e.dispositivo)) {
        const auto name = options_.device_name ? options_.device_name(*e.dispositivo) : std::nullopt;
        labels[*e.dispositivo] = name ? *name + " (" + *e.dispositivo + ")" : *e.dispositivo;
      }
    }
  } catch (const std::exception&) {
    labels.clear();
  }
  // The map is ordered by id; the copy is sorted by label, the text the user sees.
  std::vector<std::pair<std::string, std::string>> sorted(labels.begin(), labels.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  // Clearing and refilling moves the current index, which would run reload() whenever the signal
  // is already connected.
  const QSignalBlocker quiet(device_);
  device_.clear();
  // Carries an empty id, which reload() takes as no device filter.
  device_.addItem(QStringLiteral("Todos"), QString());
  for (const auto& [id, label] : sorted) {
    device_.addItem(utf8(label), utf8(id));
  }
}

void AuditLogDialog::reload() {
  FiltroAuditoria filtro;
  if (const QString id = device_.currentData().toString(); !id.isEmpty()) {
    filtro.dispositivo = id.toStdString();
  }
  filtro.desde = start_of(from_.date());
  // The upper bound is the midnight after the chosen day, so that day is covered whole: "hasta"
  // 10/03 gives 11/03 00:00. Adding a calendar day rather than 86400 seconds stays right when the
  // clocks change.
  filtro.hasta = start_of(to_.date().addDays(1));
  std::vector<FilaVistaAuditoria> rows;
  // If leer() throws, the table ends up empty and the status line says why. On success the status
  // text is left alone, which lets the message export_to() sets survive its own reload.
  try {
    for (const auto& e : options_.registro->leer(filtro)) {
      rows.push_back(fila_vista(e, options_.device_name));
    }
  } catch (const std::exception& e) {
    status_.setText(utf8(std::string("No se pudo leer el registro: ") + e.what()));
  }
  model_.set_rows(std::move(rows));
  table_.scrollToBottom();
}

std::vector<std::string> AuditLogDialog::filter_lines() const {
  return {"Dispositivo: " + device_.currentText().toStdString() + " | Desde " +
              from_.date().toString(QString::fromLatin1(DATE_FORMAT)).toStdString() + " hasta " +
              to_.date().toString(QString::fromLatin1(DATE_FORMAT)).toStdString() + " | " +
              std::to_string(rows().size()) + " entradas",
          "Impreso el " + timestamp_to_string(options_.registro->ahora()) + " por " +
              options_.registro->autor().usuario + "@" + options_.registro->autor().equipo};
}

// The order matters: the file is written first, then hashed, then recorded, so the entry's sha256
// covers the finished file and a failed write records no export. Errors are left to the caller.
void AuditLogDialog::export_to(const std::filesystem::path& file) {
  // Case is ignored, so "registro.PDF" is a PDF; every other extension gets CSV content.
  const bool pdf = ascii_lower(path_text(file.extension())) == ".pdf";
  // Kept in a local so the file and the recorded count come from the same rows. The entry for this
  // export is added later and is therefore not in the file.
  const auto rows_written = rows();
  if (pdf) {
    std::vector<std::string> header = filter_lines();
    // The seal's lines follow the filter lines and go into the PDF only.
    if (options_.seal) {
      for (auto& line : options_.seal()) {
        header.push_back(std::move(line));
      }
    }
    write_audit_pdf(file, header, rows_written);
  } else {
    exportar_csv_auditoria(file, rows_written);
  }
  options_.registro->anotar(accion_auditoria::EXPORTACION, std::nullopt,
                            DetalleAuditoria()
                                .con("formato", pdf ? "pdf" : "csv")
                                .con("contenido", "registro de auditoría")
                                .con("ruta", path_text(file))
                                .con("entradas", rows_written.size())
                                .con("sha256", a_hex(sha256_fichero(file)))
                                .json());
  options_.log("Registro de auditoría exportado: " + path_text(file));
  status_.setText(QStringLiteral("Exportado: ") + utf8(path_text(file)));
  // Brings in the export entry just recorded, provided the current filter admits it.
  reload();
}

void AuditLogDialog::choose_and_export() {
  const auto suggested = options_.folder / "Registro de auditoría.csv";
  auto file = options_.choose_file(*this, utf8(path_text(suggested)));
  if (!file) {
    return;
  }
  // A bare name such as "registro" becomes "registro.csv"; a name that already has an extension is
  // kept.
  if (!file->has_extension()) {
    file->replace_extension(".csv");
  }
  // Caught here because this runs from a button's signal, and Qt does not support exceptions
  // passing through its event loop.
  try {
    export_to(*file);
  } catch (const std::exception& e) {
    options_.log(std::string("Error exportando el registro de auditoría: ") + e.what());
    QMessageBox::critical(this, QStringLiteral("Registro de auditoría"),
                          utf8(std::string("No se pudo exportar el registro:\n") + e.what()));
  }
}

void AuditLogDialog::toggle_reason_required(bool on) {
  try {
    options_.registro->fijar_motivo_obligatorio(on);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QStringLiteral("Registro de auditoría"), utf8(e.what()));
    // The box already shows the new state, so it is put back. Without the blocker, that change
    // would call this method again and attempt another write.
    const QSignalBlocker quiet(reason_required_);
    reason_required_.setChecked(!on);
    return;
  }
  reload();
}

}  // namespace tarnel
