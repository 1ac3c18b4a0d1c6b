#include "shell/TarnelApp.h"

#include <QApplication>
#include <QIcon>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>
#include <vector>

#include "foundations/FicheroTemporal.h"
#include "audit/DetalleAuditoria.h"
#include "audit/resumen_hex.h"
#include "publish/cargas_mqtt.h"
#include "shell/cambios_ajustes.h"
#include "ui/AuditLogDialog.h"
#include "notify/ClaveSellado.h"
#include "notify/textos_telegram.h"
#include "foundations/constants.h"
#include "foundations/folders.h"
#include "foundations/readings.h"
#include "foundations/text.h"
#include "link/PortChangeMonitor.h"
#include "link/port_enumeration.h"
#include "alarms/ResumenDiario.h"
#include "informe/InformesMensualesPdf.h"
#include "shell/StartupError.h"
#include "storage/BdDanada.h"
#include "storage/ComprobacionBd.h"
#include "storage/conexion_bd.h"
#include "ui/UiFonts.h"

namespace tarnel {

namespace {

constexpr const char* WINDOW_ICON_FILE = "Logo Tarnel - Para Ico Instalador.ico";
constexpr const char* WINDOW_STATE_FILE = "window_state.json";

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "error desconocido";
  }
}

// The settings a file holds now: the defaults for a file that is not there
// or cannot be read (the dialog then starts from those too).
template <typename Fichero>
auto ajustes_guardados(const Fichero& fichero) -> decltype(fichero.leer()) {
  try {
    return fichero.leer();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

TarnelApp::TarnelApp(std::string_view modo_, TarnelAppOptions options)
    : modo(ascii_lower(modo_)),
      debug_mode(modo == "debug"),
      file_log(options.carpeta_datos),
      avisos([this](const std::string& text) { log_threadsafe(text); }, options.clock),
      carpeta_datos_(options.carpeta_datos),
      clock_(options.clock ? options.clock : system_clock()),
      tray_available_(std::move(options.tray_available)) {
  // Only on_close ends the loop: a dialog closed while the window sits hidden
  // in the tray must not end the program without its shutdown.
  QApplication::setQuitOnLastWindowClosed(false);
  _apply_application_icon();
  // Boxes, dialogs and field menus in the window's family, not Qt's default.
  QApplication::setFont(UiFonts().application_font(QApplication::font()));
  try {
    window_state_path = data_folder() / WINDOW_STATE_FILE;
  } catch (const std::exception&) {
    window_state_path.clear();  // no remembered position; the store reports the folder
  }

  file_log.write("Inicio de Tarnel | version=" + std::string(VERSION) + " | modo=" + modo +
                 " | log=" + path_text(file_log.path));
  _remove_leftover_temporaries();
  try {
    // Nothing runs yet that a wait for another program's lock could stall.
    {
      const EsperaBloqueo espera(ESPERA_BLOQUEO_BD_S, clock_);
      _build_services(options);
    }
    _build_window();
    _start_services();
  } catch (const StartupError& e) {
    // One entry: the box's lines are the log's fields.
    std::string texto = e.what();
    for (auto salto = texto.find('\n'); salto != std::string::npos; salto = texto.find('\n', salto)) {
      texto.replace(salto, 1, " | ");
    }
    file_log.write("Error de inicio | " + texto);
    throw;
  }

  pump_.emplace(ui_queue, *root, *serial, clock_, [this](const std::string& text) { file_log.write(text); });
  pump_->start();
  // The broker's state is the publisher's thread's: the window asks for it.
  publication_timer_.setInterval(PUBLICATION_STATE_MS);
  QObject::connect(&publication_timer_, &QTimer::timeout, &context_, [this] { _refresh_publication(); });
  publication_timer_.start();
  _refresh_publication();
  QTimer::singleShot(0, &context_, [this] {
    if (root && window_hooks_.show_initial_window) {
      window_hooks_.show_initial_window();
    }
  });
}

TarnelApp::~TarnelApp() {
  // The loop never ran on_close (a test, a failed run): the services go
  // without the snapshot, the window before what it shows, the outbox's
  // delivery threads before the channels they use.
  avisos.parar();
  pump_.reset();
  root.reset();
}

std::filesystem::path TarnelApp::data_folder() const { return carpeta_datos_ ? *carpeta_datos_ : appdata_tarnel_dir(); }

void TarnelApp::_remove_leftover_temporaries() {
  // A run killed while it wrote a file left its temporary behind (the JSON map's
  // is as large as the whole history); nothing else would ever remove it.
  std::filesystem::path folder;
  try {
    folder = data_folder();
  } catch (const std::exception&) {
    return;  // no data folder: the store says so
  }
  for (const auto& leftover : FicheroTemporal::quitar_sobrantes(folder, {std::string(PREFIJO_TEMPORAL_MAPA)})) {
    if (leftover.error) {
      file_log.write("No se pudo borrar el fichero temporal sobrante " + path_text(leftover.ruta) + ": " +
                     *leftover.error);
    } else {
      file_log.write("Fichero temporal sobrante borrado: " + path_text(leftover.ruta) +
                     " | bytes=" + std::to_string(leftover.bytes));
    }
  }
}

void TarnelApp::_apply_application_icon() {
  // Default icon of the window and of every later dialog; the brand image
  // stands in when the icon file cannot be read.
  QIcon icon(QString::fromStdString(path_text(resource_path(WINDOW_ICON_FILE))));
  if (icon.isNull() || icon.availableSizes().isEmpty()) {
    icon = QIcon(QString::fromStdString(path_text(resource_path("tarnel-logo.png"))));
  }
  if (!icon.isNull()) {
    QApplication::setWindowIcon(icon);
  }
}

void TarnelApp::_build_services(TarnelAppOptions& options) {
  // Each step names what failed; the exception's own text says why.
  const auto step = [](const std::string& what, const auto& action) {
    try {
      action();
    } catch (const StartupError&) {
      throw;
    } catch (...) {
      throw StartupError(what + ": " + failure_text(std::current_exception()));
    }
  };

  step("No se pudo abrir la carpeta de datos", [this] {
    store = carpeta_datos_ ? std::make_unique<MapaStore>(*carpeta_datos_ / FICHERO_BD) : std::make_unique<MapaStore>();
    auditoria = std::make_unique<ServicioAuditoria>(
        store->ruta_bd(), [this](const std::string& text) { log_threadsafe(text); }, autor_del_sistema(), clock_);
    store->seguir_muestras(auditoria->cadena());
  });
  step("No se pudo cargar la base de datos " + path_text(store->ruta_bd()), [&] {
    try {
      store->cargar();
    } catch (const BdDanada& e) {
      throw StartupError(e.what());  // says in its first line what failed
    }
  });
  // Told under the store's lock: only the log and the queue, never the store.
  store->observar_escritura([this](const std::optional<std::string>& fault) {
    log_threadsafe(fault ? MainWindow::storage_fault_text(*fault) : std::string("Se vuelven a guardar datos"));
    ui_queue.put_storage(fault);
  });
  if (const auto& aviso = store->mapa_no_importado()) {
    // The loggers must still be collected: the box waits in the queue and
    // holds up nothing.
    log_threadsafe("Mapa no importado | " + aviso->texto());
    ui_queue.put_error(aviso->texto());
  }
  comprobacion_bd = std::make_unique<ComprobacionBd>(store->ruta_bd(), [this](const std::string& text) {
    log_threadsafe(text);
  });
  step("No se pudo preparar el registro de auditoría", [&] { _start_audit_trail(options); });
  step("No se pudieron preparar los informes PDF", [&] {
    OpcionesInformes o;
    o.ruta_bd = store->ruta_bd();
    o.auditoria = auditoria->registro();
    o.version = std::string(VERSION);
    o.reloj = clock_;
    // A report's heads at its generation are a seal made for it, logged and published as every seal is.
    o.sellar = [this] { return auditoria->sellar(); };
    // The record is checked with the installation's key, read from the secret store as the seals are.
    o.verificacion = [this, secretos = options.telegram.secretos ? options.telegram.secretos
                                                                  : default_secret_store()] {
      OpcionesVerificacion v;
      const auto clave = ClaveSellado(data_folder(), secretos).leer();
      if (clave.clave) {
        v.clave = *clave.clave;
      } else {
        v.sin_clave = clave.error.value_or("no hay clave de sellado");
      }
      return v;
    };
    o.log = [this](const std::string& text) { log_threadsafe(text); };
    informes = std::make_unique<ServicioInformes>(std::move(o));
  });

  step("No se pudo preparar el cliente de Telegram", [&] {
    TelegramOpciones telegram_options = std::move(options.telegram);
    if (!telegram_options.carpeta_datos) {
      telegram_options.carpeta_datos = carpeta_datos_;
    }
    if (!telegram_options.reloj) {
      telegram_options.reloj = clock_;
    }
    telegram_options.bloquear_dispositivos = [this] { return store->bloquear(); };
    telegram_options.auditoria = auditoria->registro();
    // Polling starts only once the engine exists.
    telegram_options.lineas_estado = [this](const Mac& mac) {
      return serial ? serial->alarmas().lineas_estado(mac) : std::vector<std::string>{};
    };
    // Acknowledgements are the alarms'; the bot carries the conversation.
    telegram_options.reconocimientos.impedimento = [this](std::int64_t numero) -> std::optional<std::string> {
      return serial ? serial->alarmas().reconocimientos().impedimento(numero) : texto_excursion_desconocida(numero);
    };
    telegram_options.reconocimientos.reconocer = [this](std::int64_t numero, const RemitenteTelegram& quien,
                                                        const std::string& comentario) {
      return serial ? serial->alarmas().reconocimientos().bot().reconocer(numero, quien, comentario)
                    : texto_excursion_desconocida(numero);
    };
    telegram_options.reconocimientos.pendientes = [this] {
      return serial ? serial->alarmas().reconocimientos().textos_pendientes() : std::vector<std::string>{};
    };
    telegram = std::make_unique<TelegramClient>([this] { return store->values(); },
                                                [this](const std::string& text) { log_threadsafe(text); },
                                                std::move(telegram_options));
  });
  step("No se pudo preparar la vigilancia de inactividad", [&] {
    avisos.anadir_canal(telegram->canal_avisos());
    OpcionesCanalCorreo correo_options;
    correo_options.ruta_ajustes = data_folder() / FICHERO_AJUSTES_CORREO;
    correo_options.reloj = clock_;
    correo_options.log = [this](const std::string& text) { log_threadsafe(text); };
    // Asked on the mail worker, which starts after the engine exists.
    correo_options.estado = [this](const Mac& mac) {
      return serial ? texto_estado_dispositivo(*store, serial->alarmas(), mac) : std::string();
    };
    correo_options.resumen = [this](std::int64_t ahora) {
      return serial ? texto_resumen_diario(*store, serial->alarmas(), ahora) : std::string();
    };
    correo_options.informes = std::make_shared<InformesMensualesPdf>(*store, *informes);
    correo = std::make_unique<CanalCorreo>(std::move(correo_options));
    avisos.anadir_canal(correo->canal());
    mqtt = std::make_unique<PublicacionMqtt>(
        *store, avisos, [this](const std::string& text) { log_threadsafe(text); }, clock_);
    inactivity = std::make_unique<InactivityMonitor>(
        *store, avisos, [this](const std::string& text) { log_threadsafe(text); }, clock_);
    // The desktop: the tray's notifications, while the user keeps them on.
    avisos.anadir_canal(CanalAvisos{
        "Escritorio",
        [this](const Aviso& aviso) {
          // Escalations and acknowledgements are for the people who answer, not the screen.
          const bool para_el_escritorio = !aviso.escalado && aviso.tipo != TipoAviso::reconocimiento;
          return desktop_notices_.load() && para_el_escritorio ? std::vector<std::string>{"escritorio"}
                                                               : std::vector<std::string>{};
        },
        [this](const std::string&, const Aviso& aviso, const CanalAvisos::Cancelado&) {
          ui_queue.put_announcement(aviso.texto);
          return Entrega::entregado;
        }});
    // Once every channel is there: what an earlier run left undelivered is matched to them.
    avisos.abrir(store->ruta_bd());
  });
  step("No se pudo preparar la conexión con el receptor", [&] {
    // The system's ports come with the system's word on their changes; a
    // test's own list is polled.
    std::shared_ptr<PortChangeMonitor> monitor = options.enumerator ? nullptr : system_port_monitor();
    PortEnumerator enumerator =
        options.enumerator ? std::move(options.enumerator) : PortEnumerator(enumerate_serial_ports);
    serial = std::make_unique<SerialManager>(
        *store, *telegram, avisos, *inactivity, [this](const std::string& text) { log_threadsafe(text); },
        [this] { refresh_threadsafe(); }, [this](bool connected) { receiver_state_threadsafe(connected); },
        std::move(enumerator), clock_, std::move(monitor));
    serial->auditar_en(auditoria->registro());
    serial->alarmas().reconocimientos().auditar_en(auditoria->registro());
  });
}

void TarnelApp::_start_audit_trail(const TarnelAppOptions& options) {
  // Kept beside the bot token, in the same secret store.
  const auto secretos = options.telegram.secretos ? options.telegram.secretos : default_secret_store();
  const auto clave = ClaveSellado(data_folder(), secretos).obtener_o_crear();
  auditoria->usar_clave({clave.clave, clave.existe, clave.nueva, clave.error});
  // Each seal's heads also go to the broker while MQTT is on (the sealing thread is this one).
  auditoria->al_sellar([this](const CabezasSelladas& sello) {
    if (mqtt) {
      mqtt->publicar_cadena(
          carga_cadena(a_hex(sello.auditoria), a_hex(sello.dispositivos), sello.entrada, sello.utc, sello.firmado));
    }
  });
  auditoria->al_arrancar(VERSION, modo);
  const auto& registro = *auditoria->registro();
  if (const auto& importado = store->mapa_importado()) {
    registro.anotar(accion_auditoria::MAPA_IMPORTADO, std::nullopt,
                    DetalleAuditoria()
                        .con("ruta", path_text(importado->ruta))
                        .con("dispositivos", importado->dispositivos)
                        .con("muestras", importado->muestras)
                        .json());
  }
  if (const auto& aviso = store->mapa_no_importado()) {
    DetalleAuditoria detalle;
    detalle.con("ruta", path_text(aviso->original)).con("motivo", aviso->motivo);
    if (aviso->apartado) {
      detalle.con("apartado_en", path_text(*aviso->apartado));
    }
    registro.anotar(accion_auditoria::MAPA_APARTADO, std::nullopt, detalle.json());
  }
}

template <typename Ajustes>
void TarnelApp::note_settings(std::string_view action, const Ajustes& before, const Ajustes& after) {
  const auto detail = cambios_ajustes(before, after);
  if (!detail) {
    return;
  }
  try {
    auditoria->registro()->anotar(action, std::nullopt, *detail);
  } catch (const std::exception& e) {
    log_threadsafe(std::string("No se pudo anotar en el registro de auditoría | ") + e.what());
  }
}

void TarnelApp::_build_window() {
  try {
    root = std::make_unique<MainWindow>(debug_mode, *store, *serial, _window_callbacks());
    _plug_in_ui_parts();
    if (window_hooks_.apply_initial_geometry) {
      window_hooks_.apply_initial_geometry();
    }
    if (debug_mode) {
      root->write_opening_lines(EDITION, path_text(file_log.path), file_log.error);
    }
    // Selects the first device and fills the panel and its readings.
    root->refresh_devices();
  } catch (...) {
    throw StartupError("No se pudo construir la ventana: " + failure_text(std::current_exception()));
  }
}

void TarnelApp::_start_services() {
  const auto step = [](const char* what, const auto& action) {
    try {
      action();
    } catch (...) {
      throw StartupError(std::string(what) + ": " + failure_text(std::current_exception()));
    }
  };
  // First: an alarm the others send at once must find the broker's and the mail channel.
  step("No se pudo arrancar la publicación MQTT", [this] { mqtt->iniciar(); });
  step("No se pudo arrancar el envío de correo", [this] { correo->iniciar(); });
  step("No se pudo arrancar el cliente de Telegram", [this] { telegram->inicializar(); });
  step("No se pudo arrancar el envío de avisos", [this] { avisos.iniciar(); });
  step("No se pudo arrancar la vigilancia de inactividad", [this] { inactivity->start(); });
  step("No se pudo arrancar el escalado de excursiones", [this] { serial->alarmas().reconocimientos().iniciar(); });
  step("No se pudo arrancar la búsqueda del receptor", [this] { serial->start(); });
  // A damaged page the store's reads never touch is found only this way.
  comprobacion_bd->iniciar();
  // The whole record is checked once per start, beside the running engine.
  auditoria->verificar_en_segundo_plano([this](const ResultadoVerificacion& resultado) {
    ui_queue.put_record(resultado.fallo);
  });
  seal_timer_.setInterval(std::chrono::milliseconds(std::chrono::hours(1)));
  QObject::connect(&seal_timer_, &QTimer::timeout, &context_, [this] {
    try {
      auditoria->sellar();
    } catch (const std::exception& e) {
      log_threadsafe(std::string("No se pudo sellar el registro de auditoría | ") + e.what());
    }
  });
  seal_timer_.start();
}

void TarnelApp::_plug_in_ui_parts() {
  const auto log = [this](const std::string& text) { log_threadsafe(text); };

  DeviceActionsOptions actions_options;
  actions_options.debug_mode = debug_mode;
  actions_options.modo = modo;
  actions_options.version = std::string(VERSION);
  actions_options.log_threadsafe = log;
  actions_options.info_threadsafe = [this](std::string text) { ui_queue.put_info(std::move(text)); };
  actions_options.error_threadsafe = [this](std::string text) { ui_queue.put_error(std::move(text)); };
  actions_options.alarmas = &serial->alarmas();
  actions_options.auditoria = auditoria->registro();
  actions_options.seal = [this] {
    const auto sello = auditoria->sellar();
    return sello ? lineas_impresas(*sello) : std::vector<std::string>{};
  };
  actions_options.workbooks_saved_threadsafe = [this](std::vector<std::filesystem::path> paths) {
    ui_queue.put_call([this, paths = std::move(paths)] {
      if (root) {
        root->show_saved_workbooks(paths);
      }
    });
  };
  actions_options.estado_registro = [this] {
    const auto resultado = auditoria->ultima_verificacion();
    return resultado ? resultado->lineas() : std::vector<std::string>{"comprobación en curso"};
  };
  actions_options.estado_base_datos = [this] {
    const auto resultado = comprobacion_bd->resultado();
    return resultado ? resultado->linea() : std::string("comprobación en curso");
  };
  actions_options.lineas_mqtt = [this](const Mac& mac) { return mqtt->lineas_informacion(mac); };
  actions_ = std::make_unique<DeviceActions>(*root, *store, *serial, *telegram, std::move(actions_options));
  DeviceActions::fill_callbacks(ui_callbacks_, actions_);
  ReportActionsOptions report_options;
  report_options.log = log;
  report_options.now = [this] { return clock_->wall_seconds(); };
  {
    const AutorAuditoria& autor = auditoria->registro()->autor();
    report_options.signer = autor.nombre_completo.empty() ? autor.usuario : autor.nombre_completo;
  }
  report_actions_ = std::make_unique<ReportActions>(*root, *store, *informes, std::move(report_options));
  ReportActions::fill_callbacks(ui_callbacks_, report_actions_);
  ui_callbacks_.configure_telegram = [this, log] {
    TelegramWizard::configure_telegram(*root, *telegram, {.open_url = {}, .close_delay_ms = 700, .log = log});
  };

  ui_callbacks_.configure_mqtt = [this, log] {
    const FicheroAjustesMqtt fichero(data_folder() / FICHERO_AJUSTES_MQTT, default_secret_store());
    const auto antes = ajustes_guardados(fichero);
    if (MqttDialog::configure_mqtt(*root, fichero, log)) {
      note_settings(accion_auditoria::MQTT, antes, ajustes_guardados(fichero));
      mqtt->reiniciar();
      _refresh_publication();
    }
  };
  ui_callbacks_.show_audit_log = [this, log] {
    AuditLogOptions audit_options;
    audit_options.registro = auditoria->registro();
    audit_options.device_name = [this](const std::string& id) -> std::optional<std::string> {
      try {
        const auto lock = store->bloquear();
        if (const auto device = store->obtener(Mac::from_decimal_string(id))) {
          return device->configuracion.get_nombre();
        }
      } catch (const std::invalid_argument&) {
        // Not an identifier: shown as it is.
      }
      return std::nullopt;
    };
    audit_options.seal = [this] {
      const auto sello = auditoria->sellar();
      return sello ? lineas_impresas(*sello) : std::vector<std::string>{};
    };
    try {
      audit_options.folder = documents_tarnel_dir();
    } catch (const std::exception&) {
      audit_options.folder = data_folder();
    }
    audit_options.log = log;
    AuditLogDialog dialog(*root, std::move(audit_options));
    root->_center_dialog(dialog, AuditLogDialog::WIDTH, AuditLogDialog::HEIGHT);
    dialog.exec();
  };
  ui_callbacks_.configure_correo = [this, log] {
    const FicheroAjustesCorreo fichero(data_folder() / FICHERO_AJUSTES_CORREO, default_secret_store());
    const auto antes = ajustes_guardados(fichero);
    if (CorreoDialog::configure_correo(*root, fichero, log, correo->informes_disponibles())) {
      note_settings(accion_auditoria::CORREO, antes, ajustes_guardados(fichero));
      correo->reiniciar();
    }
  };

  WindowPlacementOptions placement_options;
  placement_options.modo = modo;
  placement_options.size = MainWindow::default_size(debug_mode);
  placement_options.state_file = window_state_path;
  placement_options.log_threadsafe = log;
  placement_options.on_close = [this] { on_close(); };
  placement_options.tray_available = tray_available_;
  placement_options.desktop_notices = [this](bool on) { desktop_notices_ = on; };
  placement_options.tray_started = [this](TrayIcon& icon) {
    icon.set_open_device([this](const Mac& mac) {
      restore_window();
      if (root) {
        root->select_device(mac);
      }
    });
    icon.show_statuses(root->device_statuses(), root->receiver_connected());
  };
  placement_ = std::make_unique<WindowPlacement>(*root, std::move(placement_options));
  WindowPlacement::fill_callbacks(ui_callbacks_, placement_);
  window_hooks_.apply_initial_geometry = [this] { placement_->_apply_initial_geometry(); };
  window_hooks_.show_initial_window = [this] { placement_->_show_initial_window(); };
  window_hooks_.restore_window = [this] { placement_->restore_window(); };
  window_hooks_.save_window_position = [this] { placement_->_save_window_position(); };
  window_hooks_.remove_tray_icon = [this] {
    desktop_notices_ = false;
    placement_->_remove_tray_icon();
  };
  // The tray follows every logger's state and tells the desktop what the window announces.
  QObject::connect(root.get(), &MainWindow::statuses_changed, &context_, [this] {
    if (TrayIcon* icon = tray()) {
      icon->show_statuses(root->device_statuses(), root->receiver_connected());
    }
  });
  QObject::connect(root.get(), &MainWindow::announced, &context_, [this](const QString& text) {
    if (TrayIcon* icon = tray()) {
      icon->announce(text);
    }
  });
}

MainWindowCallbacks TarnelApp::_window_callbacks() {
  using Entry = std::function<void()> MainWindowCallbacks::*;
  const auto forward = [this](Entry entry) {
    return [this, entry] {
      if (const auto& callback = ui_callbacks_.*entry) {
        callback();
      }
    };
  };
  using PointEntry = std::function<void(const QPoint&)> MainWindowCallbacks::*;
  const auto forward_point = [this](PointEntry entry) {
    return [this, entry](const QPoint& global) {
      if (const auto& callback = ui_callbacks_.*entry) {
        callback(global);
      }
    };
  };

  MainWindowCallbacks callbacks;
  callbacks.minimize_window = forward(&MainWindowCallbacks::minimize_window);
  callbacks.generate_excel = forward(&MainWindowCallbacks::generate_excel);
  callbacks.configure_alarms = forward(&MainWindowCallbacks::configure_alarms);
  callbacks.rename_device = forward(&MainWindowCallbacks::rename_device);
  callbacks.mark_delete_flash = forward(&MainWindowCallbacks::mark_delete_flash);
  callbacks.assign_mac = forward(&MainWindowCallbacks::assign_mac);
  callbacks.delete_device = forward(&MainWindowCallbacks::delete_device);
  callbacks.configure_telegram = forward(&MainWindowCallbacks::configure_telegram);
  callbacks.configure_mqtt = forward(&MainWindowCallbacks::configure_mqtt);
  callbacks.configure_correo = forward(&MainWindowCallbacks::configure_correo);
  callbacks.now = [this] { return clock_->wall_seconds(); };
  // A channel that takes alarms: Telegram with a subscribed chat, MQTT or e-mail switched on.
  callbacks.alerts_reach_someone = [this] {
    return (telegram && !telegram->registrados().empty()) || (mqtt && mqtt->activa()) || (correo && correo->activo());
  };
  callbacks.show_audit_log = forward(&MainWindowCallbacks::show_audit_log);
  callbacks.show_excursions = forward(&MainWindowCallbacks::show_excursions);
  callbacks.show_information = forward(&MainWindowCallbacks::show_information);
  callbacks.generate_report = forward(&MainWindowCallbacks::generate_report);
  callbacks.sign_report = forward(&MainWindowCallbacks::sign_report);
  callbacks.on_close = [this] { on_close(); };
  callbacks.start_window_drag = forward_point(&MainWindowCallbacks::start_window_drag);
  callbacks.drag_window = forward_point(&MainWindowCallbacks::drag_window);
  callbacks.remember_window_position = forward(&MainWindowCallbacks::remember_window_position);
  return callbacks;
}

void TarnelApp::_refresh_publication() {
  if (root && mqtt) {
    root->refresh_publication(mqtt->texto_estado());
  }
}

int TarnelApp::run() {
  int status = 0;
  if (!finished_) {
    status = QApplication::exec();
  }
  if (!closing_) {
    on_close();
  }
  // A close that could not save everything must not look like a clean one to
  // whoever started the program (a session manager, a service, a script).
  return close_failed_ ? EXIT_STATUS_CLOSE_FAILED : status;
}

void TarnelApp::restore_window() {
  if (root && window_hooks_.restore_window) {
    window_hooks_.restore_window();
  }
}

void TarnelApp::log_threadsafe(const std::string& text) {
  file_log.write(text);
  if (debug_mode) {
    ui_queue.put_log(text);
  }
}

void TarnelApp::refresh_threadsafe() { ui_queue.put_refresh(); }

void TarnelApp::receiver_state_threadsafe(bool connected) { ui_queue.put_receiver(connected); }

void TarnelApp::on_close() {
  if (closing_) {
    return;
  }
  closing_ = true;
  file_log.write("Cierre solicitado");

  std::vector<std::string> failed;
  const auto step = [this, &failed](const char* what, const auto& action) {
    // The engine has stopped by the time the store is written: the close may
    // wait for another program's lock, and says which step did.
    const EsperaBloqueo espera(ESPERA_BLOQUEO_BD_S, clock_);
    std::optional<std::string> error;
    try {
      action();
    } catch (...) {
      error = failure_text(std::current_exception());
    }
    if (espera.esperado() > 0) {
      file_log.write(std::string("Cierre | paso=") + what + " | esperado=" + texto_un_decimal(espera.esperado()) +
                     " s por el bloqueo de la base de datos de otro programa");
    }
    if (error) {
      file_log.write(std::string("Error al cerrar | ") + what + " | " + *error);
      failed.emplace_back(what);
    }
  };
  step("posicion de la ventana", [this] {
    if (window_hooks_.save_window_position) {
      window_hooks_.save_window_position();
    }
  });
  step("icono de la bandeja", [this] {
    if (window_hooks_.remove_tray_icon) {
      window_hooks_.remove_tray_icon();
    }
  });
  step("receptor", [this] { serial->stop(); });
  step("Telegram", [this] { telegram->stop(); });
  step("vigilancia de inactividad", [this] { inactivity->stop(); });
  step("escalado", [this] { serial->alarmas().reconocimientos().parar(); });
  // After every sender: what is still undelivered stays in the outbox for the next start.
  step("avisos", [this] { avisos.parar(); });
  step("MQTT", [this] {
    if (mqtt) {
      mqtt->parar();
    }
  });
  step("correo", [this] {
    if (correo) {
      correo->parar();
    }
  });
  // The snapshot needs no reader beside it.
  comprobacion_bd->parar();
  step("base de datos", [this] { store->guardar(); });
  step("exportacion JSON", [this] { store->exportar_json_desarrollo(); });
  // Last in the record: the close and the seal over everything before it.
  step("registro de auditoria", [this] {
    seal_timer_.stop();
    auditoria->parar();
    auditoria->al_cerrar();
  });

  close_failed_ = !failed.empty();
  if (failed.empty()) {
    file_log.write("Tarnel cerrado correctamente");
  } else {
    std::string steps;
    for (const auto& what : failed) {
      steps += (steps.empty() ? "" : ", ") + what;
    }
    file_log.write("Tarnel cerrado con errores | pasos=" + steps);
  }
  file_log.close();
  _finish_close();
}

void TarnelApp::_finish_close() {
  // on_close may come while a modal box or dialog runs its own loop (a signal,
  // the tray): destroying the window under it would pull it from beneath its
  // caller. It is closed, and the window goes once that loop has returned.
  const bool pump_busy = pump_ && pump_->busy();
  QWidget* const modal = QApplication::activeModalWidget();
  if (pump_busy || (modal != nullptr && close_turns_ < MAX_CLOSE_TURNS)) {
    ++close_turns_;
    if (pump_) {
      pump_->stop();  // closes its own box, whose loop then returns
    }
    if (modal != nullptr) {
      modal->close();
    }
    QTimer::singleShot(0, &context_, [this] { _finish_close(); });
    return;
  }
  pump_.reset();
  root.reset();
  if (window_hooks_.after_window_destroyed) {
    try {
      window_hooks_.after_window_destroyed();
    } catch (...) {
      // The log is closed; the process is ending anyway.
    }
  }
  finished_ = true;
  // exit, not quit: quit would first ask the remaining windows to close. Only
  // with a loop to end: without one, exit would make the next loop return at once.
  if (QThread::currentThread()->loopLevel() > 0) {
    QApplication::exit(close_failed_ ? EXIT_STATUS_CLOSE_FAILED : 0);
  }
}

}  // namespace tarnel
