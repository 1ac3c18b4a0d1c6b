/*
 * Lets the user sign one report file, with the signing itself on a separate thread so that the
 * window keeps responding. The constructor checks the file once and known_file_ keeps the answer;
 * check_signer() derives from it, the typed name and working() which fields show and whether the
 * button is on. sign() copies the fields into a request, starts the thread and returns at once.
 * The outcome comes back as a queued call on the GUI thread, which joins the worker, keeps the
 * written path and shows the text.
 */
#include "ui/FirmaDialog.h"

#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <exception>
#include <utility>

#include "foundations/folders.h"
#include "informe/Firmantes.h"
#include "informe/ServicioInformes.h"
#include "storage/conexion_bd.h"
#include "ui/style_names.h"
#include "ui/style_property.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

FirmaDialog::FirmaDialog(QWidget& owner, const ServicioInformes& informes, std::filesystem::path fichero,
                         const std::string& firmante, LogFn log)
    : QDialog(&owner),
      informes_(informes),
      fichero_(std::move(fichero)),
      log_(log ? std::move(log) : LogFn([](const std::string&) {})),
      heading_(QStringLiteral("Firmar informe")),
      repeat_label_(QStringLiteral("Repita la contraseña")),
      sign_button_(QStringLiteral("Firmar")),
      cancel_button_(QStringLiteral("Cancelar")) {
  setObjectName(style_names::INFORME_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Firmar informe"));
  setModal(true);

  layout_.setContentsMargins(26, 24, 26, 22);
  heading_.setObjectName(style_names::DIALOG_HEADING);
  layout_.addWidget(&heading_);
  layout_.addSpacing(8);
  file_state_.setObjectName(style_names::DIALOG_HELP);
  file_state_.setWordWrap(true);
  layout_.addWidget(&file_state_);
  layout_.addSpacing(8);

  name_.setText(utf8(firmante));
  password_.setEchoMode(QLineEdit::Password);
  repeat_.setEchoMode(QLineEdit::Password);
  for (const std::string_view s : SIGNIFICADOS_FIRMA) {
    meaning_.addItem(utf8(std::string(s)));
  }
  reason_.setPlaceholderText(QStringLiteral("Por qué firma (revisión mensual, cierre de lote…)"));
  // Wide enough for the placeholders, as the reason field of the other confirmations.
  reason_.setMinimumWidth(320);
  form_.addRow(QStringLiteral("Nombre"), &name_);
  form_.addRow(QStringLiteral("Contraseña de firma"), &password_);
  form_.addRow(&repeat_label_, &repeat_);
  form_.addRow(QStringLiteral("Significado"), &meaning_);
  form_.addRow(QStringLiteral("Motivo"), &reason_);
  layout_.addLayout(&form_);

  result_.setObjectName(style_names::INFORME_RESULT);
  result_.setWordWrap(true);
  result_.setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout_.addSpacing(10);
  layout_.addWidget(&result_);
  layout_.addStretch(1);

  buttons_.setContentsMargins(0, 16, 0, 0);
  buttons_.setSpacing(8);
  sign_button_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  cancel_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  // QDialog makes its push buttons auto-default, so without this Return in a text field could
  // press one of them.
  for (QPushButton* button : {&sign_button_, &cancel_button_}) {
    button->setFlat(true);
    button->setAutoDefault(false);
  }
  buttons_.addStretch(1);
  buttons_.addWidget(&sign_button_);
  buttons_.addWidget(&cancel_button_);
  layout_.addLayout(&buttons_);

  connect(&sign_button_, &QPushButton::clicked, this, [this] { sign(); });
  connect(&cancel_button_, &QPushButton::clicked, this, [this] { reject(); });
  // Each edit of the name looks the signer up again, so the repeat field appears and goes while
  // the user types.
  connect(&name_, &QLineEdit::textChanged, this, [this] { check_signer(); });

  const QString nombre = utf8(path_text(fichero_.filename()));
  try {
    const auto estado = informes_.comprobar(fichero_);
    known_file_ = estado.has_value();
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%2" is not filled in a second time.
    file_state_.setText(known_file_ ? QStringLiteral("«%1»: %2.").arg(nombre, utf8(*estado))
                                    : QStringLiteral("«%1»: %2: solo se firma un informe que Tarnel generó o firmó, "
                                                     "tal como lo escribió.")
                                          .arg(nombre, utf8(std::string(TEXTO_INFORME_DESCONOCIDO))));
  } catch (const std::exception& e) {
    // known_file_ is still false here, so a file that could not be checked leaves signing
    // disabled.
    file_state_.setText(QStringLiteral("«%1»: %2").arg(nombre, utf8(e.what())));
  }
  check_signer();
}

// The thread uses this object's members, so it has to end before they are destroyed. Destroying
// the dialog during a signature waits for it.
FirmaDialog::~FirmaDialog() {
  if (worker_.joinable()) {
    worker_.join();
  }
}

void FirmaDialog::check_signer() {
  const std::string nombre = Firmantes::normalizar(name_.text().toStdString());
  try {
    // An empty name is not looked up and does not count as new. If the list cannot be read the
    // signer is taken as known, so no repetition is asked for.
    new_signer_ = !nombre.empty() && !informes_.firmante_conocido(nombre);
  } catch (const std::exception& e) {
    new_signer_ = false;
    log_(std::string("No se pudo leer la lista de firmantes: ") + e.what());
  }
  repeat_label_.setVisible(new_signer_);
  repeat_.setVisible(new_signer_);
  password_.setPlaceholderText(new_signer_ ? QStringLiteral("Primera firma: elija una de %1 caracteres o más")
                                                 .arg(Firmantes::LARGO_MINIMO)
                                           : QString());
  sign_button_.setEnabled(known_file_ && !working());
}

bool FirmaDialog::result_is_error() const {
  return tarnel::result_is_error(result_);
}

void FirmaDialog::show_result(const QString& text, bool error) {
  tarnel::show_result(result_, text, error);
}

void FirmaDialog::finish_worker() {
  if (worker_.joinable()) {
    worker_.join();
  }
  check_signer();
}

void FirmaDialog::sign() {
  // sign() is public and can be called without the button, so it repeats the conditions that
  // enable it.
  if (!known_file_ || working()) {
    return;
  }
  if (new_signer_ && password_.text() != repeat_.text()) {
    show_result(QStringLiteral("Las dos contraseñas no coinciden."), true);
    return;
  }
  // The fields are read here because widgets may not be used from the worker; the thread gets its
  // own copy.
  ServicioInformes::Firma firma;
  firma.origen = fichero_;
  firma.firmante = name_.text().toStdString();
  firma.contrasena = password_.text().toStdString();
  firma.significado = meaning_.currentText().toStdString();
  firma.motivo = reason_.text().trimmed().toStdString();
  password_.clear();
  repeat_.clear();
  // Assigning to a std::thread that is still joinable ends the program, so the previous run is
  // joined first. This also calls check_signer(), which may enable the button, so the button is
  // disabled after it.
  finish_worker();
  done_->store(false);
  sign_button_.setEnabled(false);
  show_result(QStringLiteral("Firmando…"), false);
  const QPointer<FirmaDialog> dialogo(this);
  worker_ = start_named_thread("TarnelFirma", [this, dialogo, firma = std::move(firma), done = done_] {
    const EsperaBloqueo espera(ESPERA_BLOQUEO_BD_S, nullptr);
    QString texto;
    // Starts as an error, and only a signature that returned normally clears it.
    bool error = true;
    std::optional<std::filesystem::path> escrito;
    try {
      const auto r = informes_.firmar(firma);
      escrito = r.ruta;
      texto = QStringLiteral("Informe firmado guardado en %1").arg(utf8(path_text(r.ruta)));
      error = false;
    } catch (const RechazoInforme& e) {
      // A refusal is shown in its own words and not logged; other exceptions get a prefix and a
      // log line.
      texto = utf8(e.what());
    } catch (const std::exception& e) {
      texto = QStringLiteral("No se pudo firmar el informe: %1").arg(utf8(e.what()));
      log_("Error firmando el informe " + path_text(firma.origen) + ": " + e.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, dialogo, texto, error, escrito, done] {
          if (dialogo) {
            // working() stays true until this runs, even if the thread has already ended, so no
            // second signature starts before the first result is handled.
            done->store(true);
            finish_worker();
            if (escrito) {
              written_ = escrito;
              // What it signed is no longer the newest version: sign the new file next.
              sign_button_.setEnabled(false);
            }
            show_result(texto, error);
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tarnel
