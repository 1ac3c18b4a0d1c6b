/*
 * Lets the user choose a device and a period and writes its PDF report on a separate thread.
 * save() validates the choice, asks for the destination and hands copies of everything to the
 * worker. The worker reports through a queued call on the GUI thread, which joins it, keeps the
 * path if a file was written and then offers to sign it. update_fields() derives the enabled state
 * of the fields from the period choice, the device list and working(), so it is run again after
 * each change of these.
 */
#include "ui/InformeDialog.h"

#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <exception>
#include <string>
#include <utility>

#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "informe/ServicioInformes.h"
#include "storage/MapaStore.h"
#include "storage/conexion_bd.h"
#include "ui/style_names.h"
#include "ui/style_property.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

QDate fecha_qt(const FechaInforme& f) { return {f.anio, f.mes, f.dia}; }

FechaInforme fecha_de(const QDate& d) { return {d.year(), d.month(), d.day()}; }

// "03/2025".
QString mes_texto(const PeriodoInforme& p) {
  // Drops the day and its slash, the first three characters: "01/03/2025" gives "03/2025".
  return utf8(p.desde().texto().substr(3));
}

}  // namespace

InformeDialog::InformeDialog(QWidget& owner, MapaStore& store, const ServicioInformes& informes,
                             InformeDialogOptions options, std::optional<Mac> selected)
    : QDialog(&owner),
      store_(store),
      informes_(informes),
      options_(std::move(options)),
      heading_(QStringLiteral("Informe PDF de un registrador")),
      al_(QStringLiteral("al")),
      sign_button_(QStringLiteral("Firmar informe…")),
      save_button_(QStringLiteral("Guardar")),
      close_button_(QStringLiteral("Cerrar")) {
  // Empty now and log get defaults here, so later code calls them without a test. choose_save has
  // no default and must be given; export_folder and sign may stay empty and are tested where used.
  if (!options_.now) {
    options_.now = timestamp_now;
  }
  if (!options_.log) {
    options_.log = [](const std::string&) {};
  }
  setObjectName(style_names::INFORME_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Informe PDF"));
  setModal(true);

  layout_.setContentsMargins(26, 24, 26, 22);
  heading_.setObjectName(style_names::DIALOG_HEADING);
  layout_.addWidget(&heading_);
  layout_.addSpacing(12);

  {
    // The store stays locked while its devices are read, and the block ends the lock before the
    // rest of the dialog is built.
    const auto lock = store_.bloquear();
    for (const auto& device : store_.values()) {
      // A device without a name is listed by its decimal MAC. The MAC is also the item's data in
      // both cases, so device() finds the right one even when two devices share a name.
      const std::string nombre = device->configuracion.get_nombre();
      devices_.addItem(utf8(nombre.empty() ? device->get_mac().to_decimal_string() : nombre),
                       QString::fromStdString(device->get_mac().to_decimal_string()));
      // The item just added is the last one, hence count() - 1. If the selected device is not in
      // the store, the combo box stays on its first item.
      if (selected && device->get_mac() == *selected) {
        devices_.setCurrentIndex(devices_.count() - 1);
      }
    }
  }
  // One reading of the clock serves both labels, so they cannot fall on different sides of a
  // month's end.
  const std::int64_t ahora = options_.now();
  const PeriodoInforme anterior = PeriodoInforme::mes_anterior(ahora);
  const PeriodoInforme en_curso = PeriodoInforme::mes_en_curso(ahora);
  last_month_.setText(QStringLiteral("Mes anterior (%1)").arg(mes_texto(anterior)));
  this_month_.setText(QStringLiteral("Este mes (%1, hasta hoy)").arg(mes_texto(en_curso)));
  chosen_.setText(QStringLiteral("Del"));
  last_month_.setChecked(true);
  for (QDateEdit* d : {&from_, &to_}) {
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
  }
  // The day fields start with the previous month, so choosing "Del" begins from a valid period.
  from_.setDate(fecha_qt(anterior.desde()));
  to_.setDate(fecha_qt(anterior.hasta()));
  days_.addWidget(&chosen_);
  days_.addWidget(&from_);
  days_.addWidget(&al_);
  days_.addWidget(&to_);
  days_.addStretch(1);
  form_.addRow(QStringLiteral("Registrador"), &devices_);
  form_.addRow(QStringLiteral("Periodo"), &last_month_);
  form_.addRow(QString(), &this_month_);
  form_.addRow(QString(), &days_);
  layout_.addLayout(&form_);

  result_.setObjectName(style_names::INFORME_RESULT);
  result_.setWordWrap(true);
  result_.setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout_.addSpacing(10);
  layout_.addWidget(&result_);
  layout_.addStretch(1);

  buttons_.setContentsMargins(0, 16, 0, 0);
  buttons_.setSpacing(8);
  sign_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  save_button_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  close_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  for (QPushButton* button : {&sign_button_, &save_button_, &close_button_}) {
    button->setFlat(true);
    button->setAutoDefault(false);
  }
  sign_button_.setVisible(false);
  buttons_.addWidget(&sign_button_);
  buttons_.addStretch(1);
  buttons_.addWidget(&save_button_);
  buttons_.addWidget(&close_button_);
  layout_.addLayout(&buttons_);

  // A change of choice fires toggled twice, for the button that goes off and the one that comes
  // on. update_fields() only derives state, so running it twice does no harm.
  for (QRadioButton* r : {&last_month_, &this_month_, &chosen_}) {
    connect(r, &QRadioButton::toggled, this, [this] { update_fields(); });
  }
  connect(&save_button_, &QPushButton::clicked, this, [this] { save(); });
  connect(&close_button_, &QPushButton::clicked, this, [this] { reject(); });
  connect(&sign_button_, &QPushButton::clicked, this, [this] {
    if (written_ && options_.sign) {
      options_.sign(*this, *written_);
    }
  });
  if (devices_.count() == 0) {
    show_result(QStringLiteral("Todavía no hay ningún registrador."), true);
  }
  // The first choice was checked before the signals were connected, so the fields need this first
  // update.
  update_fields();
}

// The thread uses this object, the store and the report service, so it must end before the members
// go.
InformeDialog::~InformeDialog() {
  if (worker_.joinable()) {
    worker_.join();  // a report half written is never left behind
  }
}

void InformeDialog::update_fields() {
  from_.setEnabled(chosen_.isChecked());
  to_.setEnabled(chosen_.isChecked());
  // The working() test keeps saving disabled when the user switches the period while a report is
  // being written.
  save_button_.setEnabled(devices_.count() > 0 && !working());
}

std::optional<PeriodoInforme> InformeDialog::period() const {
  const std::int64_t ahora = options_.now();
  if (last_month_.isChecked()) {
    return PeriodoInforme::mes_anterior(ahora);
  }
  if (this_month_.isChecked()) {
    return PeriodoInforme::mes_en_curso(ahora);
  }
  // The header's rule applies here: days in the wrong order give no period, and save() turns that
  // into a message.
  return PeriodoInforme::de(fecha_de(from_.date()), fecha_de(to_.date()));
}

std::optional<Mac> InformeDialog::device() const {
  // The index is -1 when the list is empty.
  if (devices_.currentIndex() < 0) {
    return std::nullopt;
  }
  return Mac::from_decimal_string(devices_.currentData().toString().toStdString());
}

bool InformeDialog::result_is_error() const {
  return tarnel::result_is_error(result_);
}

void InformeDialog::show_result(const QString& text, bool error) {
  tarnel::show_result(result_, text, error);
}

void InformeDialog::finish_worker() {
  if (worker_.joinable()) {
    worker_.join();
  }
  update_fields();
}

void InformeDialog::save() {
  const auto mac = device();
  const auto periodo = period();
  if (!mac || working()) {
    return;
  }
  if (!periodo) {
    show_result(QStringLiteral("El periodo empieza después de su último día."), true);
    return;
  }
  // Checked before the file dialog, so the user is not asked where to put a report that would be
  // empty. The worker still handles the same outcome, since the samples are read again later.
  if (!informes_.tiene_muestras(store_, *mac, *periodo)) {
    show_result(QStringLiteral("No hay muestras de %1 entre el %2 y el %3.")
                    .arg(devices_.currentText(), utf8(periodo->desde().texto()), utf8(periodo->hasta().texto())),
                true);
    return;
  }
  const std::filesystem::path carpeta = options_.export_folder ? options_.export_folder() : documents_tarnel_dir();
  const auto ruta = options_.choose_save(*this, carpeta / path_from_text(informes_.nombre_fichero(store_, *mac, *periodo)));
  // Cancelling changes nothing: the last message and any offer to sign an earlier report stay.
  if (!ruta) {
    return;
  }
  // The old thread must be joined before worker_ is assigned again, or std::thread ends the
  // program. It also runs update_fields(), which can enable the save button, so disabling the
  // button comes after.
  finish_worker();
  done_->store(false);
  save_button_.setEnabled(false);
  sign_button_.setVisible(false);
  show_result(QStringLiteral("Generando el informe…"), false);
  const QPointer<InformeDialog> dialogo(this);
  // MAC, period and path are captured by value, so later changes in the fields do not affect the
  // report being written.
  worker_ = start_named_thread("TarnelInforme", [this, dialogo, mac = *mac, periodo = *periodo, ruta = *ruta,
                                                 done = done_, log = options_.log] {
    // Nothing waits on this thread: it may wait for another program's lock as long as the store allows.
    const EsperaBloqueo espera(ESPERA_BLOQUEO_BD_S, nullptr);
    QString texto;
    bool error = false;
    bool escrito = false;
    try {
      if (const auto r = informes_.generar(store_, mac, periodo, ruta)) {
        texto = QStringLiteral("Informe guardado en %1").arg(utf8(path_text(r->ruta)));
        escrito = true;
      } else {
        texto = QStringLiteral("No hay muestras entre el %1 y el %2.")
                    .arg(utf8(periodo.desde().texto()), utf8(periodo.hasta().texto()));
        error = true;
      }
    } catch (const std::exception& e) {
      texto = QStringLiteral("No se pudo generar el informe: %1").arg(utf8(e.what()));
      error = true;
      log("Error generando el informe PDF: " + std::string(e.what()));
    }
    // Queued to the dialog: dropped if it is gone (its destructor waits for this thread first).
    QMetaObject::invokeMethod(
        this,
        [this, dialogo, texto, error, escrito, ruta, done] {
          if (dialogo) {
            // Until this point working() is true even if the thread has finished. It is set before
            // finish_worker() so that update_fields() can enable saving again.
            done->store(true);
            finish_worker();
            if (escrito) {
              written_ = ruta;
            }
            // Offered only when this run wrote a file. After a failure written_ may still hold an
            // earlier report, but the button stays hidden.
            sign_button_.setVisible(escrito && static_cast<bool>(options_.sign));
            show_result(texto, error);
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tarnel
