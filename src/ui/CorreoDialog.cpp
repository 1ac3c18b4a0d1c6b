/*
 * Edits the e-mail settings, checks them, writes them to their file and sends a test message with
 * what the fields say at that moment. Saving and testing both start by turning the fields into one
 * settings value and stop if validation refuses it. The test runs on a worker thread that works on
 * copies and posts its answer to the event loop, so the widgets are touched only on the dialog's
 * thread. Two shared flags link both sides: one asks the worker to give up, the other tells that
 * its answer has arrived.
 */
#include "ui/CorreoDialog.h"

#include <QMetaObject>
#include <QPointer>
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

// In the order the constructor adds the entries to the security box: the index in the box is the
// index here, both when loading and when reading the fields.
constexpr SeguridadCorreo SEGURIDADES[] = {SeguridadCorreo::starttls, SeguridadCorreo::tls, SeguridadCorreo::ninguna};

}  // namespace

CorreoDialog::CorreoDialog(QWidget& owner, FicheroAjustesCorreo fichero, LogFn log, bool informe_pdf,
                           double espera_prueba_s)
    : QDialog(&owner),
      fichero_(std::move(fichero)),
      log_(log ? std::move(log) : LogFn([](const std::string&) {})),
      espera_prueba_s_(espera_prueba_s),
      heading_(QStringLiteral("Correo electrónico")),
      form_(*this, style_names::CORREO_RESULT),
      activado_(QStringLiteral("Enviar alarmas e informes por correo")),
      informe_mensual_(QStringLiteral("Informe mensual en PDF el día 1")),
      buttons_(QStringLiteral("Enviar correo de prueba"), style_names::DIALOG_CANCEL_BUTTON, true) {
  setObjectName(style_names::CORREO_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Configurar correo"));
  setModal(true);

  puerto_.setRange(PUERTO_MINIMO, PUERTO_MAXIMO);
  seguridad_.addItem(QStringLiteral("STARTTLS (recomendado)"));
  seguridad_.addItem(QStringLiteral("TLS desde el principio"));
  seguridad_.addItem(QStringLiteral("Ninguna (sin cifrar)"));
  destinatarios_.setPlaceholderText(QStringLiteral("calidad@empresa.es, turno@empresa.es"));
  resumen_diario_.setPlaceholderText(QStringLiteral("HH:MM (vacío: sin resumen)"));
  form_.layout().addRow(&activado_);
  form_.row("Servidor SMTP", servidor_, "servidor");
  form_.row("Puerto", puerto_, "puerto");
  form_.row("Seguridad", seguridad_);
  form_.row("Fichero CA (vacío: los del sistema)", ca_, "ca");
  form_.row("Usuario", usuario_, "usuario");
  form_.row("Contraseña", contrasena_);
  form_.row("Remitente", remitente_, "remitente");
  form_.row("Destinatarios", destinatarios_, "destinatarios");
  form_.row("Escalado", escalado_, "escalado");
  form_.row("Resumen diario", resumen_diario_, "resumen_diario");
  form_.layout().addRow(&informe_mensual_);
  form_.place_in(layout_, heading_);
  buttons_.place_in(layout_);

  // Stays at its defaults when the file cannot be read; the fields are then filled from those
  // defaults, with the failure shown in the form.
  AjustesCorreo leidos;
  try {
    leidos = fichero_.leer();
  } catch (const std::exception& e) {
    form_.show_unreadable(e);
  }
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
  contrasena_.set_stored(leidos.contrasena);
  remitente_.setText(utf8(leidos.remitente));
  destinatarios_.setText(utf8(lista_direcciones(leidos.destinatarios)));
  escalado_.setText(utf8(lista_direcciones(leidos.escalado)));
  resumen_diario_.setText(utf8(leidos.resumen_diario));
  informe_mensual_.setChecked(leidos.informe_mensual);
  if (!informe_pdf) {
    informe_mensual_.setEnabled(false);
    informe_mensual_.setToolTip(QStringLiteral("Esta versión aún no genera el informe PDF"));
  }

  buttons_.connect_to(*this, [this] { enviar_prueba(); }, [this] { return guardar(); });
}

CorreoDialog::~CorreoDialog() {
  // The worker holds a plain pointer to this dialog, so it must have ended before the members go.
  // The flag comes first, or the join would wait for the whole attempt; an answer still queued is
  // dropped by Qt along with the dialog.
  cancelar_prueba_->store(true);
  if (prueba_.joinable()) {
    prueba_.join();
  }
}

bool CorreoDialog::configure_correo(QWidget& owner, FicheroAjustesCorreo fichero, LogFn log, bool informe_pdf) {
  // Lives on the stack, so returning also runs the destructor and with it the wait for a test
  // still under way.
  CorreoDialog dialog(owner, std::move(fichero), std::move(log), informe_pdf);
  return dialog.exec() == QDialog::Accepted;
}

AjustesCorreo CorreoDialog::ajustes() const {
  AjustesCorreo a;
  a.activado = activado_.isChecked();
  a.servidor = texto(servidor_);
  a.puerto = puerto_.value();
  // A box with no selection has index -1, which is read as the first entry, STARTTLS.
  a.seguridad = SEGURIDADES[std::max(0, seguridad_.currentIndex())];
  a.ca = texto(ca_);
  a.usuario = texto(usuario_);
  a.contrasena = contrasena_.value();
  a.remitente = texto(remitente_);
  a.destinatarios = direcciones(destinatarios_);
  a.escalado = direcciones(escalado_);
  a.resumen_diario = texto(resumen_diario_);
  a.informe_mensual = informe_mensual_.isChecked();
  return a;
}

void CorreoDialog::terminar_prueba() {
  // A finished thread stays joinable until it is joined, and assigning a new one over a joinable
  // std::thread would terminate the program.
  if (prueba_.joinable()) {
    prueba_.join();
  }
  buttons_.test().setEnabled(true);
}

void CorreoDialog::enviar_prueba() {
  if (enviando()) {
    return;
  }
  terminar_prueba();
  AjustesCorreo a = ajustes();
  // A test needs what sending needs, whether or not e-mail is on yet.
  a.activado = true;
  if (!form_.show_refusal(validar_ajustes(a))) {
    // Clears the answer of an earlier test, which would not belong to the settings just refused.
    form_.result().clear();
    return;
  }
  MensajeCorreo m;
  m.remitente = a.remitente;
  m.para = a.destinatarios;
  m.asunto = std::string(ASUNTO_PRUEBA);
  m.cuerpo = cuerpo_prueba(nombre_equipo());
  m.hora = timestamp_now();
  m.id = id_mensaje("prueba|" + std::to_string(m.hora), m.hora, a.remitente);
  form_.show_result("Enviando…", false);
  buttons_.test().setEnabled(false);
  // With the flag down and the thread joinable, enviando() is true until the queued answer has
  // been handled, not merely until the sending ends.
  prueba_terminada_->store(false);
  const QPointer<CorreoDialog> dialogo(this);
  // Settings and message are moved into the worker, so later edits of the fields do not reach a
  // test under way. The flags are captured as shared pointers, which keeps them alive for as long
  // as the worker uses them.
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
                // Joins from the dialog's thread. The worker does nothing after posting this call,
                // so the wait is short.
                terminar_prueba();
                form_.show_result(respuesta.texto, !respuesta.enviado);
                log_("Correo de prueba | " + respuesta.texto);
              }
            },
            Qt::QueuedConnection);
      });
}

// Validation comes before the write, so refused settings leave the file as it was. A failed write
// shows its reason and also returns false; the log line is written only after a successful one.
bool CorreoDialog::guardar() {
  const AjustesCorreo a = ajustes();
  if (!form_.show_refusal(validar_ajustes(a))) {
    form_.result().clear();
    return false;
  }
  try {
    fichero_.escribir(a);
  } catch (const std::exception& e) {
    form_.show_result(e.what(), true);
    return false;
  }
  log_("Ajustes de correo guardados en " + fichero_.ruta().string());
  return true;
}

}  // namespace tarnel
