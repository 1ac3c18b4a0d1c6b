#include "ui/CorreoDialog.h"

#include <QMetaObject>
#include <QPointer>
#include <QStyle>
#include <QVariant>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "notify/ClienteSmtp.h"
#include "notify/MensajeCorreo.h"
#include "notify/textos_correo.h"
#include "foundations/time_texts.h"
#include "publish/AjustesMqtt.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }
std::string texto(const QLineEdit& campo) { return campo.text().trimmed().toStdString(); }

// Addresses separated by commas, semicolons or blanks.
std::vector<std::string> direcciones(const QLineEdit& campo) {
  std::vector<std::string> salida;
  std::string actual;
  for (const char c : campo.text().toStdString() + ",") {
    if (c == ',' || c == ';' || c == ' ' || c == '\t') {
      if (!actual.empty()) {
        salida.push_back(std::move(actual));
        actual.clear();
      }
    } else {
      actual += c;
    }
  }
  return salida;
}

constexpr SeguridadCorreo SEGURIDADES[] = {SeguridadCorreo::starttls, SeguridadCorreo::tls, SeguridadCorreo::ninguna};

}  // namespace

CorreoDialog::CorreoDialog(QWidget& owner, FicheroAjustesCorreo fichero, LogFn log, bool informe_pdf,
                           double espera_prueba_s)
    : QDialog(&owner),
      fichero_(std::move(fichero)),
      log_(log ? std::move(log) : LogFn([](const std::string&) {})),
      espera_prueba_s_(espera_prueba_s),
      heading_(QStringLiteral("Correo electrónico")),
      activado_(QStringLiteral("Enviar alarmas e informes por correo")),
      informe_mensual_(QStringLiteral("Informe mensual en PDF el día 1")),
      prueba_button_(QStringLiteral("Enviar correo de prueba")),
      save_button_(QStringLiteral("Guardar")),
      cancel_button_(QStringLiteral("Cancelar")) {
  setObjectName(style_names::CORREO_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Configurar correo"));
  setModal(true);

  layout_.setContentsMargins(26, 24, 26, 22);
  heading_.setObjectName(style_names::DIALOG_HEADING);
  layout_.addWidget(&heading_);
  layout_.addSpacing(12);

  puerto_.setRange(1, 65535);
  seguridad_.addItem(QStringLiteral("STARTTLS (recomendado)"));
  seguridad_.addItem(QStringLiteral("TLS desde el principio"));
  seguridad_.addItem(QStringLiteral("Ninguna (sin cifrar)"));
  contrasena_.setEchoMode(QLineEdit::Password);
  destinatarios_.setPlaceholderText(QStringLiteral("calidad@empresa.es, turno@empresa.es"));
  resumen_diario_.setPlaceholderText(QStringLiteral("HH:MM (vacío: sin resumen)"));
  form_.addRow(&activado_);
  fila("Servidor SMTP", servidor_, "servidor");
  fila("Puerto", puerto_, "puerto");
  fila("Seguridad", seguridad_, nullptr);
  fila("Fichero CA (vacío: los del sistema)", ca_, "ca");
  fila("Usuario", usuario_, "usuario");
  fila("Contraseña", contrasena_, nullptr);
  fila("Remitente", remitente_, "remitente");
  fila("Destinatarios", destinatarios_, "destinatarios");
  fila("Escalado", escalado_, "escalado");
  fila("Resumen diario", resumen_diario_, "resumen_diario");
  form_.addRow(&informe_mensual_);
  layout_.addLayout(&form_);

  resultado_.setObjectName(style_names::CORREO_RESULT);
  resultado_.setWordWrap(true);
  resultado_.setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout_.addSpacing(10);
  layout_.addWidget(&resultado_);
  layout_.addStretch(1);

  buttons_.setContentsMargins(0, 16, 0, 0);
  buttons_.setSpacing(8);
  prueba_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  save_button_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  cancel_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  buttons_.addWidget(&prueba_button_);
  buttons_.addStretch(1);
  for (QPushButton* button : {&prueba_button_, &save_button_, &cancel_button_}) {
    button->setFlat(true);
    button->setAutoDefault(false);
  }
  buttons_.addWidget(&save_button_);
  buttons_.addWidget(&cancel_button_);
  layout_.addLayout(&buttons_);

  AjustesCorreo leidos;
  try {
    leidos = fichero_.leer();
  } catch (const std::exception& e) {
    // Shown, never replaced unless the user saves.
    mostrar(std::string(e.what()) + ". Guardar lo reemplazará.", true);
  }
  contrasena_guardada_ = leidos.contrasena;
  activado_.setChecked(leidos.activado);
  servidor_.setText(utf8(leidos.servidor));
  puerto_.setValue(leidos.puerto);
  for (int i = 0; i < seguridad_.count(); ++i) {
    if (SEGURIDADES[i] == leidos.seguridad) {
      seguridad_.setCurrentIndex(i);
    }
  }
  ca_.setText(utf8(leidos.ca));
  usuario_.setText(utf8(leidos.usuario));
  contrasena_.setPlaceholderText(contrasena_guardada_.empty() ? QString() : QStringLiteral("(sin cambios)"));
  remitente_.setText(utf8(leidos.remitente));
  destinatarios_.setText(utf8(lista_direcciones(leidos.destinatarios)));
  escalado_.setText(utf8(lista_direcciones(leidos.escalado)));
  resumen_diario_.setText(utf8(leidos.resumen_diario));
  informe_mensual_.setChecked(leidos.informe_mensual);
  if (!informe_pdf) {
    informe_mensual_.setEnabled(false);
    informe_mensual_.setToolTip(QStringLiteral("Esta versión aún no genera el informe PDF"));
  }

  connect(&prueba_button_, &QPushButton::clicked, this, [this] { enviar_prueba(); });
  connect(&save_button_, &QPushButton::clicked, this, [this] {
    if (guardar()) {
      accept();
    }
  });
  connect(&cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

CorreoDialog::~CorreoDialog() {
  cancelar_prueba_->store(true);
  if (prueba_.joinable()) {
    prueba_.join();
  }
}

void CorreoDialog::fila(const char* etiqueta, QWidget& campo, const char* clave) {
  auto* label = new QLabel(QString::fromUtf8(etiqueta), this);
  label->setObjectName(style_names::DIALOG_FIELD_LABEL);
  campo.setObjectName(style_names::DIALOG_FIELD);
  form_.addRow(label, &campo);
  if (clave != nullptr) {
    auto* rechazo = new QLabel(this);
    rechazo->setObjectName(style_names::DIALOG_FIELD_ERROR);
    rechazo->setWordWrap(true);
    form_.addRow(QString(), rechazo);
    form_.setRowVisible(rechazo, false);
    refusals_[clave] = rechazo;
  }
}

QString CorreoDialog::refusal(const std::string& clave) const {
  const auto it = refusals_.find(clave);
  return it != refusals_.end() && form_.isRowVisible(it->second) ? it->second->text() : QString();
}

bool CorreoDialog::validar(const AjustesCorreo& a) {
  const auto rechazo = validar_ajustes(a);
  for (auto& [clave, label] : refusals_) {
    const bool este = rechazo && rechazo->clave == clave;
    label->setText(este ? utf8(rechazo->motivo) : QString());
    form_.setRowVisible(label, este);
  }
  if (rechazo && !refusals_.contains(rechazo->clave)) {
    mostrar(rechazo->motivo, true);
  }
  return !rechazo;
}

bool CorreoDialog::configure_correo(QWidget& owner, FicheroAjustesCorreo fichero, LogFn log, bool informe_pdf) {
  CorreoDialog dialog(owner, std::move(fichero), std::move(log), informe_pdf);
  return dialog.exec() == QDialog::Accepted;
}

AjustesCorreo CorreoDialog::ajustes() const {
  AjustesCorreo a;
  a.activado = activado_.isChecked();
  a.servidor = texto(servidor_);
  a.puerto = puerto_.value();
  a.seguridad = SEGURIDADES[std::max(0, seguridad_.currentIndex())];
  a.ca = texto(ca_);
  a.usuario = texto(usuario_);
  a.contrasena = contrasena_.text().isEmpty() ? contrasena_guardada_ : contrasena_.text().toStdString();
  a.remitente = texto(remitente_);
  a.destinatarios = direcciones(destinatarios_);
  a.escalado = direcciones(escalado_);
  a.resumen_diario = texto(resumen_diario_);
  a.informe_mensual = informe_mensual_.isChecked();
  return a;
}

bool CorreoDialog::resultado_es_error() const {
  return resultado_.property(style_names::RESULT_PROPERTY) == "error";
}

void CorreoDialog::mostrar(const std::string& texto_resultado, bool error) {
  resultado_.setText(utf8(texto_resultado));
  resultado_.setProperty(style_names::RESULT_PROPERTY, error ? "error" : "ok");
  // The property picks the colour: the style must be applied again.
  resultado_.style()->unpolish(&resultado_);
  resultado_.style()->polish(&resultado_);
}

void CorreoDialog::terminar_prueba() {
  if (prueba_.joinable()) {
    prueba_.join();
  }
  prueba_button_.setEnabled(true);
}

void CorreoDialog::enviar_prueba() {
  if (enviando()) {
    return;
  }
  terminar_prueba();
  AjustesCorreo a = ajustes();
  // A test needs what sending needs, whether or not e-mail is on yet.
  a.activado = true;
  if (!validar(a)) {
    resultado_.clear();
    return;
  }
  MensajeCorreo m;
  m.remitente = a.remitente;
  m.para = a.destinatarios;
  m.asunto = std::string(ASUNTO_PRUEBA);
  m.cuerpo = cuerpo_prueba(nombre_equipo());
  m.hora = timestamp_now();
  m.id = id_mensaje("prueba|" + std::to_string(m.hora), m.hora, a.remitente);
  mostrar("Enviando…", false);
  prueba_button_.setEnabled(false);
  prueba_terminada_->store(false);
  const QPointer<CorreoDialog> dialogo(this);
  prueba_ = start_named_thread(
      "TarnelCorreoPrueba", [this, dialogo, a = std::move(a), m = std::move(m), cancelar = cancelar_prueba_,
                             terminada = prueba_terminada_, espera = espera_prueba_s_] {
        const auto resultado = ClienteSmtp(espera, espera).enviar(a, m, a.destinatarios, [cancelar] {
          return cancelar->load();
        });
        const auto respuesta = respuesta_prueba(resultado);
        // Queued to the dialog: dropped if it is gone (the destructor waits for this thread first).
        QMetaObject::invokeMethod(
            this,
            [this, dialogo, respuesta, terminada] {
              if (dialogo) {
                terminada->store(true);
                terminar_prueba();
                mostrar(respuesta.texto, !respuesta.enviado);
                log_("Correo de prueba | " + respuesta.texto);
              }
            },
            Qt::QueuedConnection);
      });
}

bool CorreoDialog::guardar() {
  const AjustesCorreo a = ajustes();
  if (!validar(a)) {
    resultado_.clear();
    return false;
  }
  try {
    fichero_.escribir(a);
  } catch (const std::exception& e) {
    mostrar(e.what(), true);
    return false;
  }
  log_("Ajustes de correo guardados en " + fichero_.ruta().string());
  return true;
}

}  // namespace tarnel
