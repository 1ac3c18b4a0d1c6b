/*
 * Runs one logger's download at a time from the packets the receiver delivers. A check-in updates
 * the device and reserves the session, or joins the queue; the logger's ACK works out the first
 * missing position and asks for it; pages or fast batches are checked, stored through
 * _guardar_bloque and followed by the next request until the data pointer is reached. The watchdog
 * step repeats or abandons requests left unanswered, and a freed session goes to the next logger
 * waiting. Session, batch, queue and progress are guarded by _sync_lock, a re-entrant lock taken
 * before the store's.
 */
#include "sync/SerialManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "audit/DetalleAuditoria.h"
#include "foundations/constants.h"
#include "foundations/readings.h"
#include "model/DatoT.h"
#include "notify/DifusorAvisos.h"
#include "notify/InactivityMonitor.h"
#include "notify/TelegramClient.h"
#include "sync/comandos_registrador.h"
#include "sync/lote_rapido.h"
#include "sync/paquete_entrante.h"
#include "sync/textos_sincronizacion.h"
#include "storage/conexion_bd.h"
#include "sync/vigilancia.h"

namespace tarnel {

namespace {

std::string num(std::int64_t value) { return std::to_string(value); }

// The part of a packet between `inicio` and the checksum; empty when there is none.
ByteView area(const Bytes& buffer, std::size_t inicio, std::int64_t longitud) {
  // The signed length is tested before it is cast, as a negative one would become a huge size. A
  // length past the end is cut: inicio 9 and longitud 50 in a 20-byte buffer give the last 11
  // bytes.
  if (longitud <= 0 || inicio >= buffer.size()) {
    return {};
  }
  return ByteView(buffer).subspan(inicio,
                                  std::min<std::size_t>(static_cast<std::size_t>(longitud), buffer.size() - inicio));
}

}  // namespace

// Members are built in the order the class declares them, whatever the order of this list, so
// _log, _refresh_ui and _clock must be declared before _alarmas and _link, which receive them. The
// lambda says this->log because a bare log would name the constructor's parameter, already moved
// from.
SerialManager::SerialManager(MapaStore& store_, TelegramClient& telegram_, DifusorAvisos& avisos_,
                             InactivityMonitor& inactivity_, LogFn log, std::function<void()> refresh_ui,
                             std::function<void(bool)> receiver_state, PortEnumerator enumerator,
                             std::shared_ptr<Clock> clock, std::shared_ptr<PortChangeMonitor> port_monitor)
    : store(store_),
      telegram(telegram_),
      avisos(avisos_),
      inactivity(inactivity_),
      _log(std::move(log)),
      _refresh_ui(std::move(refresh_ui)),
      _clock(clock ? std::move(clock) : system_clock()),
      _alarmas(store_, avisos_, _clock, [this](const std::string& texto) { this->log(texto); }),
      _link(*this, _sync_lock, _log, _refresh_ui, std::move(receiver_state), std::move(enumerator), _clock, {},
            std::move(port_monitor)) {}

SerialManager::~SerialManager() = default;

void SerialManager::start() { _link.start(); }

void SerialManager::stop() { _link.stop(); }

std::shared_ptr<SerialConnection> SerialManager::conn() const { return _link.conn(); }

// Calling an empty std::function throws, so a manager built without a log function has to be
// tested for here; the same holds for refresh_ui.
void SerialManager::log(const std::string& texto) const {
  if (_log) {
    _log(texto);
  }
}

void SerialManager::refresh_ui() const {
  if (_refresh_ui) {
    _refresh_ui();
  }
}

// ---- dispatch and session ---------------------------------------------------------

void SerialManager::process_packet(const Bytes& buffer) {
  // A packet's writes wait for another program's lock only briefly: while this
  // thread waits it reads nothing, and the receiver's silence would be taken
  // for its death. A write that gives up is a storage error, retried later.
  const EsperaBloqueo espera(ESPERA_BLOQUEO_CORTA_S, _clock);
  // A buffer without a readable header ends here, before the session or a device is touched.
  const std::optional<CabeceraPaquete> cabecera = leer_cabecera(buffer);
  if (!cabecera) {
    return;
  }
  const int comando = cabecera->comando;
  const Mac mac = cabecera->mac;
  // A check-in of another logger during a session is taken like any other,
  // but for its download (_process_config): only its answers are dropped.
  const bool configuracion = comando == ENVIAR_CONFIG_VINCULAR || comando == ENVIAR_CONFIG;
  // The test comes before the header's temperature is used, so a page or ACK dropped here does not
  // change its device's last reading either. A command without a name in tipo_de_comando passes,
  // updates the reading of a known device and falls into the default of the switch.
  if (const auto tipo = tipo_de_comando(comando); tipo && !configuracion && _ignorar_por_sesion_ajena(mac, *tipo)) {
    return;
  }
  const std::int64_t temp = cabecera->temperatura;
  std::int64_t humedad = HUMEDAD_SIN_DATO;
  int medida = TAM_DATO_TEMPERATURA;
  {
    const auto lock = store.bloquear();
    const auto dispositivo = store.obtener(mac);
    if (dispositivo) {
      dispositivo->set_ultima_temperatura(temperature_to_string(temp));
      dispositivo->anotar_escucha(_clock->wall_seconds(), temp,
                                  comando == ENVIAR_CONFIG || comando == ENVIAR_CONFIG_VINCULAR);
    }
    // Takes the store's lock again while this block holds it, so that lock must allow re-entry by
    // the same thread. The width decides whether humidity is read and where the data begin.
    medida = _bytes_medida_cabecera(buffer, comando, mac);
    if (medida == TAM_DATO_TEMP_HUM) {
      // A short packet gives only what it has (the checksum, or nothing).
      humedad = from_unsigned(subarray(buffer, 9, 2));
      if (dispositivo) {
        dispositivo->set_ultima_lectura(DatoT::actual(temp, humedad));
      }
    }
  }
  // The data lie between the header's measurement and the final checksum byte. With medida 4, a
  // 40-byte packet has them at offset 11 and 40 - 8 - 4 = 28 bytes long. The length is signed
  // because a short packet makes it negative (10 bytes give -2), which the page and batch handlers
  // test for.
  const std::size_t pos_datos = 7 + static_cast<std::size_t>(medida);
  const std::int64_t tam_datos = static_cast<std::int64_t>(buffer.size()) - 8 - medida;
  // Only a storage error is absorbed, so that the alarms and the queue below are still served;
  // another exception leaves this method and skips both.
  try {
    switch (comando) {
      case ENVIAR_CONFIG_VINCULAR:
      case ENVIAR_CONFIG:
        _process_config(comando, mac, buffer, pos_datos, temp, humedad, medida);
        break;
      case CMD_ACK:
        _process_ack(mac);
        break;
      case ENVIAR_DATOS:
        _process_data(mac, buffer, pos_datos, tam_datos);
        break;
      case ENVIAR_DATOS_RAPIDO:
        _process_fast_data(mac, buffer, pos_datos, tam_datos);
        break;
      case ENVIAR_FIN_DATOS_RAPIDO:
        _process_fast_end(mac, buffer, pos_datos, tam_datos);
        break;
      default:
        break;
    }
  } catch (const ErrorAlmacen& e) {
    // The database refused a write: nothing is wrong with the receiver.
    _error_almacen("los datos del paquete", mac, e);
  }
  // What a finished download left to report, now that no lock is held.
  _alarmas.enviar_pendientes();
  // The packet may have ended the session, so the queue is tried now rather than at the next
  // watchdog step. It does nothing while a session is active.
  _servir_en_espera();
}

// The lock spans the whole call because a pointer into the stored device is handed over. A logger
// that is not stored yet passes nullptr.
int SerialManager::_bytes_medida_cabecera(const Bytes& buffer, int comando, const Mac& mac) const {
  const auto lock = store.bloquear();
  const auto dispositivo = store.obtener(mac);
  return bytes_medida_cabecera(buffer, comando, dispositivo ? &dispositivo->configuracion : nullptr);
}

void SerialManager::_error_almacen(std::string_view que, const Mac& mac, const ErrorAlmacen& error) {
  log("Error al guardar " + std::string(que) + " | mac=" + mac.to_string() + " | " + error.what() +
      " | la conexion con el receptor sigue");
}

// Runs one write and turns a refusal by the database into a log line and false, so that the steps
// after it still run. A caller that cannot go on without the write tests the result, as pairing
// does for the new name. Exceptions other than ErrorAlmacen pass through.
template <typename Escritura>
bool SerialManager::_guardando(std::string_view que, const Mac& mac, Escritura&& escritura) {
  try {
    escritura();
    return true;
  } catch (const ErrorAlmacen& e) {
    _error_almacen(que, mac, e);
    return false;
  }
}

// Returns true when the packet has to be dropped. The dereference in the log line relies on
// reservada_para_otro being true only while some logger holds the session.
bool SerialManager::_ignorar_por_sesion_ajena(const Mac& mac, std::string_view tipo) {
  const std::lock_guard lock(_sync_lock);
  if (!_sesion.reservada_para_otro(mac)) {
    return false;
  }
  log("CONTENCION | " + std::string(tipo) + " de " + mac.to_string() + " ignorado: sesion reservada para " +
      _sesion.mac_sincronizando()->to_string());
  return true;
}

// Returns false, with nothing changed, when another logger holds the session. A logger that
// already holds it gets it afresh, which is what happens when it checks in again in the middle of
// its own download.
bool SerialManager::_reservar_sesion(const Mac& mac) {
  const std::lock_guard lock(_sync_lock);
  if (_sesion.reservada_para_otro(mac)) {
    return false;
  }
  const std::uint64_t clave = mac.to_long();
  if (_sesion.es_de(mac) && _sesion.modo_solicitud_rapida && !_rapido_confirmado.contains(clave) &&
      !_rapido_no_disponible.contains(clave)) {
    // The logger checked in again instead of answering its fast request: one
    // that checks in every 10 s never lets a watchdog wait run out, so what
    // each session learnt is counted across them.
    if (++_rapido_sin_respuesta[clave] > MAX_REINTENTOS_SOLICITUD_DATOS) {
      // The counter is raised before it is compared: with a limit of 1, the first unanswered fast
      // request makes it 1 and changes nothing, the second makes it 2 and rules fast mode out.
      // From then on _solicitar_datos_desde chooses pages for this logger.
      _rapido_no_disponible.insert(clave);
      log("Modo rapido sin respuesta de " + mac.to_string() + " en " + num(_rapido_sin_respuesta[clave]) +
          " solicitudes; sus descargas siguen con el protocolo compatible");
    }
  }
  _sesion.reservar(mac, ahora());
  // Fragments of a batch cut short by this check-in are of no use: the ACK starts again from the
  // first position missing in the tree.
  _descartar_lote_rapido();
  return true;
}

// Leaves the progress record as it is. A completed download therefore calls
// _finalizar_progreso_sincronizacion before this; without that call the download counts as
// interrupted, and the same logger can continue its record later.
void SerialManager::_reset_sync_state() {
  const std::lock_guard lock(_sync_lock);
  _sesion.liberar();
  _descartar_lote_rapido();
}

bool SerialManager::b_sincronizando() const { return _sesion.b_sincronizando(); }

bool SerialManager::modo_solicitud_rapida() const { return _sesion.modo_solicitud_rapida.load(); }

SesionSincronizacion::Foto SerialManager::sesion() const {
  // The copy is taken under one hold of the lock, so its fields belong to the same moment.
  const std::lock_guard lock(_sync_lock);
  return _sesion.foto();
}

bool SerialManager::rapido_confirmado(const Mac& mac) const {
  const std::lock_guard lock(_sync_lock);
  return _rapido_confirmado.contains(mac.to_long());
}

bool SerialManager::rapido_no_disponible(const Mac& mac) const {
  const std::lock_guard lock(_sync_lock);
  return _rapido_no_disponible.contains(mac.to_long());
}

// ---- configuration packets --------------------------------------------------------

void SerialManager::_process_config(int comando, const Mac& mac, const Bytes& buffer, std::size_t pos_datos,
                                    std::int64_t temp, std::int64_t humedad, int /*bytes_medida*/) {
  // Another logger's download runs: this one's reading, pairing and alarms are
  // handled now, and only its download waits for its turn.
  bool espera = false;
  {
    // The lock is released after this look, so the session may be freed or taken before the method
    // ends. A false is tested again by _reservar_sesion; a true sends the logger to the queue even
    // if the session has been freed meanwhile, and _servir_en_espera picks it up at the end of the
    // packet.
    const std::lock_guard lock(_sync_lock);
    espera = _sesion.reservada_para_otro(mac);
  }
  // The last byte, the checksum, is not part of the record: a 60-byte packet with its data at 11
  // has 48 bytes for it. A packet shorter than pos_datos gives a negative number, refused by the
  // same test and logged as 0.
  const std::int64_t bytes_registro =
      static_cast<std::int64_t>(buffer.size()) - 1 - static_cast<std::int64_t>(pos_datos);
  if (bytes_registro < TAM_CONFIGURACION) {
    // Zero bytes in place of the missing ones would read as a data pointer of 0,
    // an empty battery and no thresholds, and the next ACK would send them to the logger.
    log("Configuracion incompleta descartada | mac=" + mac.to_string() +
        " | bytes=" + num(std::max<std::int64_t>(0, bytes_registro)) + " | se esperaban " + num(TAM_CONFIGURACION));
    return;
  }
  // The record is read into a device of its own. For a new logger this object becomes the stored
  // device; for a known one it is only a source from which chosen fields are copied.
  auto recibido = std::make_shared<Dispositivo>();
  Configuracion& registro = recibido->configuracion;
  registro.parse_bytes(area(buffer, pos_datos, bytes_registro));
  registro.normalizar_tipo_dispositivo();
  const std::string diagnostico = sufijo_diagnostico_flash(registro.puntero_flash_ext_metadato);
  recibido->set_ultima_lectura(DatoT::actual(temp, humedad));
  recibido->anotar_escucha(_clock->wall_seconds(), temp, true);

  bool conocido = false;
  {
    const auto lock = store.bloquear();
    conocido = store.contiene(mac);
  }
  if (!conocido) {
    // Only the pairing packet creates a device. An ordinary check-in of an unknown logger leaves a
    // log line, with no reservation and no answer.
    if (comando != ENVIAR_CONFIG_VINCULAR) {
      log("Hay un dispositivo en la red que no esta vinculado: " + mac.to_string() + " | comando=0x" +
          texto_hex(static_cast<std::uint64_t>(comando), 2) + "; para vincular se espera 0x70");
      return;
    }
    if (!mac.es_decimal_por_pares()) {
      // Its decimal text, the stored form of an identifier, would read back as another logger.
      log("IDENTIFICADOR NO VALIDO | Vinculacion rechazada de " + mac.to_string() +
          ": el identificador no se puede guardar (cada byte debe valer de 0 a 99)");
      return;
    }
    // The ACK handler looks at this flag: when it is set, the configuration is sent and no samples
    // are requested at that ACK.
    registro.set_hay_modificacion(false);
    // The device is stored and addressed under the identifier it travels with.
    registro.mac = mac;
    std::string nombre;
    // Without its number reserved a name could be handed out twice: the
    // logger is paired at its next pairing packet instead.
    if (!_guardando("el nombre del dispositivo nuevo", mac, [&] { nombre = store.siguiente_nombre_dispositivo(); })) {
      return;
    }
    registro.set_nombre(nombre);
    // From put on the device is shared, so the text is composed under the lock and written after
    // it is released.
    std::string linea;
    {
      const auto lock = store.bloquear();
      // Refused by the database, it is still held and collected; the close writes it.
      _guardando("el dispositivo nuevo", mac, [&] { store.put(mac, recibido); });
      linea = "Hay un dispositivo nuevo: " + mac.to_string() + " | " + registro.get_tipo_dispositivo_texto() + " | " +
              recibido->get_ultima_lectura() + diagnostico;
    }
    telegram.escribir_token_local(mac);
    log(linea);
    _anotar(accion_auditoria::VINCULACION, mac,
            DetalleAuditoria()
                .con("nombre", registro.get_nombre())
                .con("tipo", registro.get_tipo_dispositivo_texto())
                .json());
    refresh_ui();
  } else {
    std::string linea;
    {
      const auto lock = store.bloquear();
      const auto dispositivo = store.obtener(mac);
      // The lock was released after conocido was read, so the device may have been deleted in
      // between.
      if (!dispositivo) {
        return;
      }
      // Only what the logger knows best is taken over: type, pointers, battery reading and the
      // reserved field. The name and the alarm settings stay as stored.
      Configuracion& almacenada = dispositivo->configuracion;
      almacenada.reservado = registro.reservado;
      almacenada.set_tipo_dispositivo_desde_registrador(registro.get_tipo_dispositivo_seguro());
      almacenada.puntero_flash_ext_metadato = registro.puntero_flash_ext_metadato;
      almacenada.lectura_bat = registro.lectura_bat;
      almacenada.puntero_flash_ext_dato = registro.puntero_flash_ext_dato;
      // The stored alarm settings win over the logger's. A difference raises the flag, and the
      // next ACK then sends the stored configuration to the logger through enviar_configuracion
      // instead of starting a download.
      if (!almacenada.equals_alarmas(registro)) {
        almacenada.set_hay_modificacion(true);
      }
      linea = "Dispositivo disponible para sincronizar: " + almacenada.get_nombre() + " | " +
              dispositivo->get_ultima_lectura() + diagnostico;
    }
    // With the new battery reading stored; sends outside the store's lock.
    _alarmas.lectura_en_vivo(mac, temp);
    log(linea);
  }

  bool borrar = false;
  {
    const auto lock = store.bloquear();
    const auto dispositivo = store.obtener(mac);
    if (!dispositivo) {
      return;
    }
    // A requested erase is carried out only at a press of the logger's button. The exchange reads
    // and clears the request under one lock, so it is acted on once; an ordinary check-in
    // withdraws it, and the device and its samples stay.
    if (comando == ENVIAR_CONFIG_VINCULAR) {
      borrar = std::exchange(dispositivo->hay_que_borrar_flash, false);
    } else {
      dispositivo->hay_que_borrar_flash = false;
    }
  }
  if (borrar) {
    std::string nombre;
    std::size_t muestras = 0;
    {
      // Name and sample count are copied before store.remove, because the audit entry that needs
      // them is written afterwards.
      const auto lock = store.bloquear();
      if (const auto dispositivo = store.obtener(mac)) {
        nombre = dispositivo->configuracion.get_nombre();
        muestras = dispositivo->datos_tree.size();
      }
    }
    enviar_borrar_flash(mac);
    _guardando("el borrado del dispositivo", mac, [&] { store.remove(mac); });
    _alarmas.olvidar(mac);
    _anotar(accion_auditoria::MEMORIA_BORRADA, mac,
            DetalleAuditoria().con("nombre", nombre).con("muestras", muestras).json());
    refresh_ui();
    // The erase is the whole answer to this check-in: no clock is set, no session is reserved and
    // the device is not saved again.
    return;
  }
  // Setting the clock is the first step of a session, and the samples are not requested until the
  // logger's ACK reaches _process_ack. A logger sent to the queue gets the same steps from
  // _servir_en_espera when its turn comes.
  if (espera || !_reservar_sesion(mac)) {
    _poner_en_espera(mac, comando == ENVIAR_CONFIG_VINCULAR);
  } else {
    const auto hora = _enviar_timestamp(mac);
    // The user pressed the logger's button: its clock set is noted (routine
    // check-ins set it too, and only the log says so).
    if (hora && comando == ENVIAR_CONFIG_VINCULAR) {
      _anotar(accion_auditoria::RELOJ, mac, DetalleAuditoria().con("despues", *hora).json());
    }
    log("Sesion reservada para " + mac.to_string() + "; esperando ACK");
  }
  {
    const auto lock = store.bloquear();
    // Reached on both paths, so what a queued logger reported is saved without waiting for its
    // turn. The lookup is repeated because the lock was not held meanwhile.
    if (const auto dispositivo = store.obtener(mac)) {
      _guardando("el dispositivo", mac, [&] { store.guardar_dispositivo(*dispositivo); });
    }
  }
  refresh_ui();
}

void SerialManager::_poner_en_espera(const Mac& mac, bool vinculacion) {
  const std::lock_guard lock(_sync_lock);
  const std::size_t puesto = _en_espera.anadir(mac, conn(), vinculacion);
  // The holder may have finished since the caller looked, in which case there is no identifier to
  // show.
  const auto& activa = _sesion.mac_sincronizando();
  log("CONTENCION | Configuracion de " + mac.to_string() + " en espera: sesion reservada para " +
      (activa ? activa->to_string() : std::string("otro registrador")) + " | puesto=" +
      num(static_cast<std::int64_t>(puesto)) + " | se descargara en cuanto termine");
}

// Gives a free session to the first waiting logger that can still use it. Each pass takes one turn
// off the queue, so the loop ends with a session started, the queue empty or no connection.
// _sync_lock is held throughout, so nobody else can reserve the session between the test and the
// reservation.
void SerialManager::_servir_en_espera() {
  const std::lock_guard lock(_sync_lock);
  while (!_sesion.b_sincronizando()) {
    // Without a connection the turns are left in the queue. They are discarded later by siguiente,
    // once another connection is there to compare them with.
    const std::shared_ptr<SerialConnection> conexion = conn();
    if (!conexion) {
      return;
    }
    const std::optional<ColaEspera::Turno> turno = _en_espera.siguiente(conexion);
    if (!turno) {
      return;
    }
    const Mac* const mac = &turno->mac;
    bool guardado = false;
    {
      const auto store_lock = store.bloquear();
      guardado = store.contiene(*mac);
    }
    if (!guardado || !_reservar_sesion(*mac)) {
      continue;  // deleted while it waited
    }
    log("Turno de " + mac->to_string() + ": esperaba desde su configuracion | quedan=" +
        num(static_cast<std::int64_t>(_en_espera.size())));
    const auto hora = _enviar_timestamp(*mac);
    // The press happened when the logger checked in, but its clock is set only now, so the audit
    // entry is written here with the time really sent.
    if (hora && turno->vinculacion) {
      _anotar(accion_auditoria::RELOJ, *mac, DetalleAuditoria().con("despues", *hora).json());
    }
    log("Sesion reservada para " + mac->to_string() + "; esperando ACK");
    return;
  }
}

// ---- ACK and pages ----------------------------------------------------------------

void SerialManager::_process_ack(const Mac& mac) {
  // Tested again although process_packet did so, because the lock was released in between and the
  // session may have changed hands.
  if (_ignorar_por_sesion_ajena(mac, "ACK")) {
    return;
  }
  MapaStore::DispositivoPtr dispositivo;
  {
    const auto lock = store.bloquear();
    dispositivo = store.obtener(mac);
  }
  if (!dispositivo) {
    return;
  }
  // Takes the store's lock itself: called without it. A refused write leaves
  // the device as it is in memory.
  _guardando("la sincronizacion", mac, [&] { inactivity.on_sync_recibida(*dispositivo); });
  {
    const auto lock = store.bloquear();
    // The same object is required, not just the same identifier: a device deleted and paired again
    // is another object, and writing this one would bring back the old data.
    if (store.obtener(mac) != dispositivo) {
      dispositivo.reset();
    }
  }
  if (!dispositivo) {
    // Deleted (or given another identifier) while the message was on its way.
    _liberar_sesion_sin_dispositivo(mac);
    return;
  }

  const auto guardar_si_sigue = [&] {
    const auto lock = store.bloquear();
    // A device deleted meanwhile must not come back with this write.
    if (store.obtener(mac) == dispositivo) {
      _guardando("el dispositivo", mac, [&] { store.guardar_dispositivo(*dispositivo); });
    }
  };

  bool modificada = false;
  {
    const auto lock = store.bloquear();
    modificada = dispositivo->configuracion.hay_modificacion();
  }
  // A pending change goes before the samples: this ACK is answered with the configuration, and the
  // download is left for a later one.
  if (modificada) {
    enviar_configuracion(mac);
    {
      const std::lock_guard lock(_sync_lock);
      // Restarts the wait, so that the watchdog counts the silence from this send and not from the
      // reservation.
      _sesion.instante_solicitud_datos = ahora();
    }
    guardar_si_sigue();
    return;
  }

  std::int64_t fin = 0;
  std::int64_t siguiente = 0;
  std::size_t en_arbol = 0;
  {
    const auto lock = store.bloquear();
    dispositivo->set_ultima_sincro();
    fin = dispositivo->configuracion.puntero_flash_ext_dato;
    // fin is exclusive. With fin 100 and positions 0-59 held, the request starts at 60; with 0-39
    // and 50-99 held it starts at 40, so gaps are filled too. When nothing is missing the result
    // is not below fin and the download ends at once.
    siguiente = dispositivo->datos_tree.primera_posicion_faltante_hasta(fin);
    en_arbol = dispositivo->datos_tree.size();
  }
  log("Inicio sincro " + mac.to_string() + " | ptrFlash=" + num(fin) +
      " | datosTree=" + num(static_cast<std::int64_t>(en_arbol)) + " | siguiente=" + num(siguiente));
  // Has to precede the request: _solicitar_datos_desde works out how much remains from the end
  // position kept in the progress record. It is also opened when nothing is missing, and the
  // branch below then closes it.
  _iniciar_progreso_sincronizacion(mac, siguiente, fin);
  if (siguiente < fin) {
    const std::lock_guard lock(_sync_lock);
    // Messages and writes have run since the first test without this lock. The session is tested
    // once more, and this time the lock is kept until the request has been sent.
    if (_ignorar_por_sesion_ajena(mac, "ACK")) {
      return;
    }
    _sesion.ptr_dato_solicitado = siguiente;
    // An ACK that comes after the watchdog has freed the reservation passes the tests above, so
    // the session is assigned here and not only at the check-in.
    _sesion.asignar(mac);
    _solicitar_datos_desde(mac, siguiente);
  } else {
    {
      // The session is closed under _sync_lock alone, and the store's lock is taken only after it
      // is released.
      const std::lock_guard lock(_sync_lock);
      _finalizar_progreso_sincronizacion(mac);
      _reset_sync_state();
    }
    {
      const auto lock = store.bloquear();
      _marcar_estado_sincronizado(*dispositivo);
    }
    log("FIN");
  }
  guardar_si_sigue();
  refresh_ui();
}

// Fast mode is chosen when the samples left fill at least one whole batch and it has not been
// ruled out for this logger. With a capacity of 400 and an end at 1000, position 500 leaves 500
// and goes by batch; position 700 leaves 300 and goes by pages. A false result means the send
// failed and the session is already free.
bool SerialManager::_solicitar_datos_desde(const Mac& mac, std::int64_t ptr) {
  const std::lock_guard lock(_sync_lock);
  _sesion.ptr_dato_solicitado = ptr;
  const std::int64_t restantes = std::max<std::int64_t>(0, _progreso.sync_posicion_final - ptr);
  bool rapido = false;
  {
    const auto store_lock = store.bloquear();
    const auto dispositivo = store.obtener(mac);
    rapido = dispositivo && restantes >= capacidad_lote_rapido(dispositivo->configuracion) &&
             !_rapido_no_disponible.contains(mac.to_long());
  }
  return rapido ? enviar_solicitud_lote_rapido(mac, ptr) : enviar_solicitud_datos(mac, ptr);
}

// Expects ptr to be the session's pending position already: unlike the fast request, this method
// does not set it, and _process_data stores V1 pages at the session's position. A repeat leaves
// the retry counter alone, because its caller has just raised it; a new request clears it.
bool SerialManager::enviar_solicitud_datos(const Mac& mac, std::int64_t ptr, bool es_reintento) {
  const std::lock_guard lock(_sync_lock);
  // Fast mode is left before sending, so late fragments of a batch given up are ignored by
  // _process_fast_data.
  _sesion.salir_modo_rapido();
  _descartar_lote_rapido();
  if (_enviar(paquete_solicitud_datos(mac, ptr))) {
    if (!es_reintento) {
      _sesion.reintentos_solicitud_datos = 0;
    }
    _sesion.instante_solicitud_datos = ahora();
    log(std::string(es_reintento ? "Reintento" : "Solicitud") + " de datos enviado | mac=" + mac.to_string() +
        " | ptr=" + num(ptr) + " | timeout=" + texto_segundos_timeout() + " s");
    return true;
  }
  _sesion.instante_solicitud_datos = 0;
  log("CONTENCION | No se pudo enviar la solicitud de datos | mac=" + mac.to_string() + " | ptr=" + num(ptr) +
      " | se cancela esta sincronizacion");
  _reset_sync_state();
  return false;
}

void SerialManager::_process_data(const Mac& mac, const Bytes& buffer, std::size_t pos_datos, std::int64_t tam_datos) {
  const std::lock_guard lock(_sync_lock);
  // Stricter than the test in process_packet: a page that arrives when no session is active is
  // dropped too, with no log line, as there is no holder to name.
  if (!_sesion.es_de(mac)) {
    if (const auto& activa = _sesion.mac_sincronizando()) {
      log("CONTENCION | Pagina de datos ignorada de " + mac.to_string() + ": sesion reservada para " +
          activa->to_string());
    }
    return;
  }
  const auto formato = _formato_registros(mac);
  if (!formato) {
    return;
  }
  const bool v2 = formato->v2;
  int bloque = formato->bloque;
  bool humedad = formato->humedad;
  const std::int64_t ptr = _sesion.ptr_dato_solicitado;
  // Returning without touching instante_solicitud_datos keeps the original wait running, so a bad
  // page does not postpone the watchdog's repeat. The other discards marked as keeping the timeout
  // work the same way.
  if (tam_datos < 0) {
    log("CONTENCION | Pagina con longitud invalida descartada | mac=" + mac.to_string() + " | solicitada=" + num(ptr) +
        " | el timeout sigue activo");
    return;
  }
  ByteView muestras = area(buffer, pos_datos, tam_datos);
  if (v2) {
    if (muestras.size() < static_cast<std::size_t>(TAM_POSICION_DATOS_V2)) {
      _reintentar_posicion_esperada(mac, "respuesta V2 sin posicion de memoria completa");
      return;
    }
    const std::int64_t posicion = from_unsigned(muestras.first(TAM_POSICION_DATOS_V2));
    // The position is removed before the tests on size, which must see samples only: a V2 page
    // holding nothing but its position counts as an empty page.
    muestras = muestras.subspan(TAM_POSICION_DATOS_V2);
    // With no request pending there is nothing the page could answer, whatever its prefix says.
    if (ptr < 0 || posicion != ptr) {
      _reintentar_posicion_esperada(mac, "posicion recibida=" + num(posicion));
      return;
    }
  }
  const std::string bytes_texto = num(static_cast<std::int64_t>(muestras.size()));
  const std::string linea_sin_posicion =
      "CONTENCION | Pagina descartada sin una posicion solicitada | mac=" + mac.to_string() + " | bytes=" + bytes_texto;
  // An empty answer to a pending request is taken as the logger's own statement that it has no
  // more, even if its data pointer promised further samples. The download is closed as completed.
  if (muestras.empty()) {
    if (ptr < 0) {
      // An empty page that answers no request does not end anything.
      log(linea_sin_posicion);
      return;
    }
    _sesion.instante_solicitud_datos = 0;
    _finalizar_progreso_sincronizacion(mac);
    _reset_sync_state();
    // Filled under the store's lock and logged after it is released. The write carries no
    // positions, as no sample has arrived, only the device's new status.
    std::optional<std::string> error;
    {
      const auto store_lock = store.bloquear();
      if (const auto dispositivo = store.obtener(mac)) {
        _marcar_estado_sincronizado(*dispositivo);
        try {
          store.guardar_datos(*dispositivo, {});
        } catch (const std::exception& e) {
          error = e.what();
        }
      }
    }
    if (error) {
      log("Error al guardar el dispositivo | mac=" + mac.to_string() + " | " + *error);
    }
    log("Pagina vacia recibida | mac=" + mac.to_string() + " | fin indicado por el registrador");
    log("FIN");
    refresh_ui();
    return;
  }
  // The stored type may not match what the logger sends, so a size that does not fit is tried
  // against both record sizes. With records of 6 and 8 bytes, say, a 60-byte page under a stored
  // size of 8 is read as ten records without humidity. A page of 48 bytes fits both, and the
  // stored size is kept.
  if (muestras.size() % static_cast<std::size_t>(bloque) != 0) {
    if (muestras.size() % TAM_BQ_MEM_TEMPERATURA == 0) {
      bloque = TAM_BQ_MEM_TEMPERATURA;
      humedad = false;
    } else if (muestras.size() % TAM_BQ_MEM_TEMP_HUM == 0) {
      bloque = TAM_BQ_MEM_TEMP_HUM;
      humedad = true;
    } else {
      log("CONTENCION | Pagina descartada por tamano incompatible | mac=" + mac.to_string() +
          " | solicitada=" + num(ptr) + " | bytes=" + bytes_texto + " | el timeout sigue activo");
      return;
    }
  }
  // A V2 page has already proved its position above. A V1 page carries none, so comparing its
  // bytes with earlier pages is the only way to notice a late answer.
  if (!v2) {
    if (const auto repetida = _buscar_pagina_duplicada(mac, muestras)) {
      // A logger whose readings do not change sends pages equal to earlier ones:
      // sent again for the same request, such a page is its answer.
      if (ptr >= 0 && _paginas_recientes.descartada_otra_vez(mac, ptr, muestras)) {
        log("Pagina igual a una reciente recibida otra vez; se acepta como respuesta | mac=" + mac.to_string() +
            " | solicitada=" + num(ptr) + " | coincide_con=" + num(*repetida) + " | bytes=" + bytes_texto);
      } else {
        log("CONTENCION | Pagina duplicada descartada byte a byte | mac=" + mac.to_string() +
            " | solicitada=" + num(ptr) + " | coincide_con=" + num(*repetida) + " | bytes=" + bytes_texto +
            " | el timeout original sigue activo");
        return;
      }
    }
  }
  if (ptr < 0) {
    log(linea_sin_posicion);
    return;
  }

  const std::int64_t recibidas = static_cast<std::int64_t>(muestras.size()) / bloque;
  std::int64_t fin = 0;
  {
    const auto store_lock = store.bloquear();
    const auto dispositivo = store.obtener(mac);
    if (!dispositivo) {
      return;
    }
    fin = dispositivo->configuracion.puntero_flash_ext_dato;
  }
  // Positions at or past the data pointer hold nothing the logger has written
  // yet: stored now, they would count as held and the records the logger
  // writes there later would never be downloaded.
  const std::int64_t cabida = std::max<std::int64_t>(0, fin - ptr);
  // A page that crosses the data pointer keeps its first part: with ptr 90, fin 100 and 25 samples
  // received, 10 are accepted and stored at 90-99.
  const std::int64_t aceptadas = std::min(recibidas, cabida);
  if (aceptadas == 0) {
    log("CONTENCION | Pagina descartada fuera del puntero de datos | mac=" + mac.to_string() + " | solicitada=" +
        num(ptr) + " | ptrFlash=" + num(fin) + " | bytes=" + bytes_texto + " | el timeout sigue activo");
    return;
  }
  if (aceptadas < recibidas) {
    log("CONTENCION | Pagina recortada al puntero de datos | mac=" + mac.to_string() + " | solicitada=" + num(ptr) +
        " | ptrFlash=" + num(fin) + " | muestras=" + num(recibidas) + " | se guardan " + num(aceptadas));
  }
  const auto guardado =
      _guardar_bloque(mac, muestras.first(static_cast<std::size_t>(aceptadas * bloque)), bloque, humedad, ptr, fin);
  // Nothing to undo here: _guardar_bloque has already logged the reason and freed the session.
  if (!guardado) {
    return;
  }
  _alarmas.muestras_guardadas(mac, guardado->primera, guardado->cuantas);
  _actualizar_progreso_validado(guardado->siguiente, aceptadas);
  // The page is remembered only once stored, and with all its samples, including those cut off
  // above: a repeat arrives whole and is compared byte for byte.
  _recordar_pagina(mac, ptr, muestras);
  log("Pagina aceptada y guardada " + num(ptr) + "-" + num(ptr + aceptadas - 1) + " | bytes=" + bytes_texto +
      " | datosTree=" + num(guardado->en_arbol));
  _seguir_descarga(mac, guardado->siguiente, fin);
  refresh_ui();
}

// Puts a block of consecutive samples in the tree and the database, for pages and batches alike.
// The callers have checked that muestras is a whole number of records of bloque bytes. An empty
// result means nothing was kept and the session is free; otherwise siguiente is the first position
// still missing below fin.
std::optional<SerialManager::BloqueGuardado> SerialManager::_guardar_bloque(const Mac& mac, ByteView muestras,
                                                                            int bloque, bool humedad,
                                                                            std::int64_t primera, std::int64_t fin) {
  const std::lock_guard lock(_sync_lock);
  // Runs before the store's lock is taken and before the device is looked up, so a device the
  // action deletes is noticed below.
  if (_antes_de_guardar_bloque) {
    _antes_de_guardar_bloque();
  }
  const std::size_t cantidad = muestras.size() / static_cast<std::size_t>(bloque);
  std::optional<std::string> error;
  {
    auto store_lock = store.bloquear();
    const auto dispositivo = store.obtener(mac);
    if (!dispositivo) {
      // Released first because the call takes _sync_lock, which comes before the store's lock in
      // the order used here.
      store_lock.unlock();
      _liberar_sesion_sin_dispositivo(mac);
      return std::nullopt;
    }
    DatosTree& arbol = dispositivo->datos_tree;
    std::vector<std::int64_t> posiciones;
    posiciones.reserve(cantidad);
    // What the block replaces, put back if the database refuses it.
    std::vector<std::pair<std::int64_t, DatoT>> reemplazadas;
    for (std::size_t i = 0; i < cantidad; ++i) {
      const std::int64_t posicion = primera + static_cast<std::int64_t>(i);
      if (const DatoT* anterior = arbol.obtener(posicion)) {
        reemplazadas.emplace_back(posicion, *anterior);
      }
      // Record i takes bytes i * bloque onwards: with bloque 6 and primera 90, record 2 is bytes
      // 12-17 and goes to position 92.
      arbol.agregar_dato(
          DatoT::from_bytes(muestras.subspan(i * static_cast<std::size_t>(bloque), static_cast<std::size_t>(bloque)),
                            humedad),
          posicion);
      posiciones.push_back(posicion);
    }
    // The status is changed before the write, which receives the whole device, so the old text is
    // kept for the catch to restore.
    const std::string estado_anterior = dispositivo->estado;
    _marcar_estado_sincronizado(*dispositivo);
    try {
      store.guardar_datos(*dispositivo, posiciones);
      // The request has been answered. The instant stays at 0 until the next request sets it
      // again.
      _sesion.instante_solicitud_datos = 0;
      BloqueGuardado guardado;
      guardado.primera = primera;
      guardado.cuantas = static_cast<std::int64_t>(cantidad);
      guardado.siguiente = arbol.primera_posicion_faltante_hasta(fin);
      guardado.en_arbol = static_cast<std::int64_t>(arbol.size());
      return guardado;
    } catch (const std::exception& e) {
      // Held only in memory, the samples would count as downloaded and never be asked for again.
      for (const std::int64_t posicion : posiciones) {
        // The whole block is taken out first and the replaced samples are put back afterwards: for
        // a block 10-14 over a tree that held only 12, the result is 12 with its old sample and
        // the other four absent.
        arbol.quitar_dato(posicion);
      }
      for (auto& [posicion, dato] : reemplazadas) {
        arbol.colocar_cargado(posicion, std::move(dato));
      }
      dispositivo->estado = estado_anterior;
      error = e.what();
    }
  }
  log("Error al guardar las muestras " + num(primera) + "-" + num(primera + static_cast<std::int64_t>(cantidad) - 1) +
      " | mac=" + mac.to_string() + " | " + *error + " | se volveran a pedir en la proxima sincronizacion");
  // The progress record is not closed, so the logger's next download can continue it from the
  // positions that were not stored.
  _reset_sync_state();
  return std::nullopt;
}

void SerialManager::_liberar_sesion_sin_dispositivo(const Mac& mac) {
  const std::lock_guard lock(_sync_lock);
  // A deleted device may not be the one downloading, and another logger's session must not be
  // freed on its account.
  if (!_sesion.es_de(mac)) {
    return;
  }
  log("Descarga interrumpida | mac=" + mac.to_string() + " | el dispositivo ya no esta guardado; se libera la sesion");
  _reset_sync_state();
}

void SerialManager::antes_de_guardar_bloque(std::function<void()> accion) {
  const std::lock_guard lock(_sync_lock);
  _antes_de_guardar_bloque = std::move(accion);
}

// Answers a V2 page that does not match the request. It spends retries from the counter the
// watchdog also uses: with a limit of 1, the first wrong page repeats the request and a second is
// only logged, leaving the decision to the watchdog.
void SerialManager::_reintentar_posicion_esperada(const Mac& mac, const std::string& motivo) {
  const std::lock_guard lock(_sync_lock);
  const std::int64_t ptr = _sesion.ptr_dato_solicitado;
  if (ptr < 0) {
    log("CONTENCION | Pagina V2 descartada sin una posicion pendiente | mac=" + mac.to_string() + " | " + motivo);
    return;
  }
  if (_sesion.reintentos_solicitud_datos < MAX_REINTENTOS_SOLICITUD_DATOS) {
    ++_sesion.reintentos_solicitud_datos;
    log("CONTENCION | Pagina V2 no corresponde a la solicitud | mac=" + mac.to_string() + " | esperada=" + num(ptr) +
        " | " + motivo + " | se vuelve a pedir la posicion pendiente");
    enviar_solicitud_datos(mac, ptr, true);
    return;
  }
  log("CONTENCION | Pagina V2 descartada tras el reintento | mac=" + mac.to_string() + " | esperada=" + num(ptr) +
      " | " + motivo + " | el timeout vigente no se amplia");
}

std::optional<std::int64_t> SerialManager::_buscar_pagina_duplicada(const Mac& mac, ByteView pagina) const {
  const std::lock_guard lock(_sync_lock);
  return _paginas_recientes.buscar_duplicada(mac, pagina);
}

void SerialManager::_recordar_pagina(const Mac& mac, std::int64_t posicion, ByteView pagina) {
  const std::lock_guard lock(_sync_lock);
  _paginas_recientes.recordar(mac, posicion, pagina);
}

void SerialManager::olvidar_paginas_recientes(const Mac& mac) {
  const std::lock_guard lock(_sync_lock);
  _paginas_recientes.olvidar(mac);
}

// ---- fast batches -----------------------------------------------------------------

bool SerialManager::enviar_solicitud_lote_rapido(const Mac& mac, std::int64_t ptr, bool es_reintento) {
  const std::lock_guard lock(_sync_lock);
  const int paquetes = cantidad_paquetes_lote_rapido();
  // Repeats take a new identifier too, so fragments of the previous attempt still on their way are
  // told apart from the new ones and dropped.
  _contador_identificador_lote = siguiente_identificador_lote(_contador_identificador_lote);
  const int identificador = _contador_identificador_lote;
  _sesion.ptr_dato_solicitado = ptr;
  _sesion.modo_solicitud_rapida = true;
  _sesion.identificador_lote_actual = identificador;
  _sesion.max_paquetes_lote_actual = paquetes;
  _descartar_lote_rapido();
  if (_enviar(paquete_solicitud_lote_rapido(mac, ptr, _progreso.sync_posicion_final, identificador, paquetes))) {
    if (!es_reintento) {
      _sesion.reintentos_solicitud_datos = 0;
    }
    _sesion.instante_solicitud_datos = ahora();
    log(std::string(es_reintento ? "Reintento" : "Solicitud") + " de lote rapido | mac=" + mac.to_string() +
        " | ptr=" + num(ptr) + " | paquetes=" + num(paquetes) + " | id=" + num(identificador) +
        " | timeout=" + texto_segundos_timeout() + " s");
    return true;
  }
  _sesion.instante_solicitud_datos = 0;
  log("CONTENCION | No se pudo solicitar el lote rapido | mac=" + mac.to_string() + " | ptr=" + num(ptr) +
      " | se cancela esta sincronizacion");
  // A request that cannot be sent ends the session instead of leaving it to time out; samples
  // already stored stay, and a later ACK continues after them.
  _reset_sync_state();
  return false;
}

void SerialManager::_process_fast_data(const Mac& mac, const Bytes& buffer, std::size_t pos_datos,
                                       std::int64_t tam_datos) {
  const std::lock_guard lock(_sync_lock);
  // Fast mode always goes with a requested position; the test of both keeps a
  // batch from ever being placed at -1.
  if (!_sesion.es_de(mac) || !_sesion.modo_solicitud_rapida || _sesion.ptr_dato_solicitado < 0) {
    return;
  }
  // Covers the reads of the fragment's header below: request identifier, index of the fragment and
  // number of samples.
  if (tam_datos < TAM_CABECERA_PAQUETE_RAPIDO) {
    _reintentar_lote_rapido(mac, "fragmento sin cabecera completa");
    return;
  }
  const ByteView datos = area(buffer, pos_datos, tam_datos);
  if (datos[0] != _sesion.identificador_lote_actual) {
    return;  // a fragment of an earlier request
  }
  const int indice = datos[1];
  const int muestras = datos[2];
  // Index 0 after other fragments means the logger has started the batch over. What was gathered
  // is dropped and this fragment is accepted as the first, without spending a retry.
  if (indice == 0 && _lote._siguiente_paquete_lote > 0) {
    log("El registrador reanuda el lote tras tomar una muestra; se descartan " + num(_lote._siguiente_paquete_lote) +
        " fragmentos parciales");
    _descartar_lote_rapido();
  }
  const int esperado = _lote._siguiente_paquete_lote;
  // Fragments are accepted strictly in order. If 0 and 1 have arrived, then 3, or 1 again, has the
  // whole batch requested anew; gaps are not filled.
  if (indice != esperado || indice >= _sesion.max_paquetes_lote_actual) {
    _reintentar_lote_rapido(mac, "secuencia inesperada " + num(indice) + "; se esperaba " + num(esperado));
    return;
  }
  const auto formato = _formato_registros(mac);
  if (!formato) {
    return;
  }
  const int bloque = formato->bloque;
  const std::int64_t bytes = tam_datos - TAM_CABECERA_PAQUETE_RAPIDO;
  // The number of samples and the bytes must agree: 5 samples of 6 bytes need exactly 30. Unlike a
  // page, a fragment is not tried against the other record size.
  if (muestras == 0 || bytes != static_cast<std::int64_t>(muestras) * bloque) {
    _reintentar_lote_rapido(mac, "longitud incompatible en el fragmento " + num(indice) +
                                     ": muestras=" + num(muestras) + ", bytes=" + num(bytes));
    return;
  }
  // A well-formed fragment proves that the logger answers fast requests. _reservar_sesion then
  // stops counting its repeated check-ins against fast mode, and the watchdog is told as well.
  _rapido_confirmado.insert(mac.to_long());
  _lote.agregar(datos.subspan(TAM_CABECERA_PAQUETE_RAPIDO), muestras);
  // Each accepted fragment restarts the wait, so the timeout measures the silence between
  // fragments and not the length of the batch.
  _sesion.instante_solicitud_datos = ahora();
}

void SerialManager::_process_fast_end(const Mac& mac, const Bytes& buffer, std::size_t pos_datos,
                                      std::int64_t tam_datos) {
  const std::lock_guard lock(_sync_lock);
  if (!_sesion.es_de(mac) || !_sesion.modo_solicitud_rapida || _sesion.ptr_dato_solicitado < 0) {
    return;
  }
  // At least one byte is needed to read the identifier. The exact size is tested after it, so that
  // a malformed end of an earlier request does not spend a retry.
  if (tam_datos <= 0) {
    _reintentar_lote_rapido(mac, "cierre de lote sin identificador");
    return;
  }
  const ByteView datos = area(buffer, pos_datos, tam_datos);
  if (datos[0] != _sesion.identificador_lote_actual) {
    return;  // the end of an earlier request
  }
  if (datos.size() != static_cast<std::size_t>(TAM_FIN_LOTE_RAPIDO)) {
    _reintentar_lote_rapido(mac, "cierre con " + num(static_cast<std::int64_t>(datos.size())) + " bytes");
    return;
  }
  _rapido_confirmado.insert(mac.to_long());
  // The summary holds the identifier in byte 0, the first position in 1-4, the number of fragments
  // in 5, the number of samples in 6-7 and the CRC32 in 8-11.
  const std::int64_t inicio = from_unsigned(datos.subspan(1, 4));
  const int paquetes = datos[5];
  const std::int64_t muestras = from_unsigned(datos.subspan(6, 2));
  const auto declarado = static_cast<std::uint32_t>(from_unsigned(datos.subspan(8, 4)));
  // Catches fragments lost at the end of the batch, which the order test cannot see because no
  // later fragment follows them.
  if (inicio != _sesion.ptr_dato_solicitado || paquetes != _lote._siguiente_paquete_lote ||
      muestras != _lote._muestras_lote_recibidas) {
    _reintentar_lote_rapido(mac, "resumen incoherente (inicio=" + num(inicio) + ", paquetes=" + num(paquetes) +
                                     ", muestras=" + num(muestras) + ")");
    return;
  }
  const auto formato = _formato_registros(mac);
  if (!formato) {
    return;
  }
  const int bloque = formato->bloque;
  const bool humedad = formato->humedad;
  const std::int64_t final = _progreso.sync_posicion_final;
  // A batch reaching past the end of the download is refused whole, not cut like a page: 150
  // samples from 900 end at 1050, beyond a final of 1000. Ending exactly at final is accepted.
  if (muestras == 0 || static_cast<std::int64_t>(_lote._datos_lote_rapido.size()) != muestras * bloque ||
      inicio + muestras > final) {
    _reintentar_lote_rapido(mac, "cantidad total incompatible con la sesión");
    return;
  }
  // Computed over the sample bytes joined in fragment order, without the fragment headers, and
  // compared before anything reaches the tree.
  const std::uint32_t calculado = crc32_lote(_lote._datos_lote_rapido);
  if (calculado != declarado) {
    _reintentar_lote_rapido(
        mac, "CRC32 incorrecto 0x" + texto_hex(calculado, 8) + "; esperado 0x" + texto_hex(declarado, 8));
    return;
  }
  const auto guardado = _guardar_bloque(mac, _lote._datos_lote_rapido, bloque, humedad, inicio, final);
  if (!guardado) {
    return;
  }
  _alarmas.muestras_guardadas(mac, guardado->primera, guardado->cuantas);
  _actualizar_progreso_validado(guardado->siguiente, muestras);
  log("Lote rapido validado y guardado " + num(inicio) + "-" + num(inicio + muestras - 1) +
      " | paquetes=" + num(paquetes) + " | CRC32=0x" + texto_hex(declarado, 8));
  // Done after the save, which reads the batch's bytes. The next request chooses its mode afresh,
  // so a remainder smaller than a batch goes by pages.
  _sesion.salir_modo_rapido();
  _descartar_lote_rapido();
  _seguir_descarga(mac, guardado->siguiente, final);
  refresh_ui();
}

// Must be called with _sync_lock held, as it changes the session without taking the lock itself.
// siguiente comes from the tree, so the next request jumps over positions already held.
void SerialManager::_seguir_descarga(const Mac& mac, std::int64_t siguiente, std::int64_t fin) {
  if (siguiente < fin) {
    _sesion.ptr_dato_solicitado = siguiente;
    _solicitar_datos_desde(mac, siguiente);
  } else {
    _finalizar_progreso_sincronizacion(mac);
    _reset_sync_state();
    log("FIN");
  }
}

// The three values are copied out so that callers can check a packet without holding the store's
// lock. Nothing is returned when the device is no longer stored.
std::optional<SerialManager::FormatoRegistros> SerialManager::_formato_registros(const Mac& mac) const {
  const auto store_lock = store.bloquear();
  const auto dispositivo = store.obtener(mac);
  if (!dispositivo) {
    return std::nullopt;
  }
  const auto& cfg = dispositivo->configuracion;
  return FormatoRegistros{cfg.usa_protocolo_v2(), cfg.get_tamano_bloque_memoria(), cfg.es_dispositivo_temp_hum()};
}

// Repeats the batch from its first position, since no part of it has been stored. Once the retries
// are used up the connection is declared dead, whereas a wrong V2 page in the same case is merely
// dropped.
void SerialManager::_reintentar_lote_rapido(const Mac& mac, const std::string& motivo) {
  const std::lock_guard lock(_sync_lock);
  const std::int64_t ptr = _sesion.ptr_dato_solicitado;
  if (ptr < 0) {
    return;
  }
  if (_sesion.reintentos_solicitud_datos < MAX_REINTENTOS_SOLICITUD_DATOS) {
    ++_sesion.reintentos_solicitud_datos;
    log("Lote rapido descartado; se repite completo desde " + num(ptr) + " | " + motivo);
    enviar_solicitud_lote_rapido(mac, ptr, true);
    return;
  }
  _conexion_muerta("Lote rapido invalido tras repetirlo desde " + num(ptr) + " | " + motivo);
}

void SerialManager::_descartar_lote_rapido() {
  const std::lock_guard lock(_sync_lock);
  _lote.descartar();
}

// ---- watchdog ---------------------------------------------------------------------

void SerialManager::_vigilar_sincronizacion() {
  _paso_vigilancia();
  // A session the step ended is the next waiting logger's.
  _servir_en_espera();
}

// Copies the session's state, has decidir_vigilancia choose and carries out the choice, all under
// one hold of the lock, so no packet can change the session between decision and action.
void SerialManager::_paso_vigilancia() {
  const std::lock_guard lock(_sync_lock);
  // A copy, because the actions below can free the session while the identifier is still in use.
  const std::optional<Mac> mac = _sesion.mac_sincronizando();
  SituacionVigilancia situacion;
  situacion.instante_solicitud_datos = _sesion.instante_solicitud_datos;
  situacion.ahora = ahora();
  situacion.hay_conexion = conn() != nullptr;
  situacion.hay_sesion = mac.has_value();
  situacion.ptr_dato_solicitado = _sesion.ptr_dato_solicitado;
  situacion.reintentos_solicitud_datos = _sesion.reintentos_solicitud_datos;
  situacion.modo_solicitud_rapida = _sesion.modo_solicitud_rapida;
  situacion.rapido_confirmado = mac && _rapido_confirmado.contains(mac->to_long());
  if (mac) {
    // Looked up with find because operator[] would add a zero entry for a logger that has none.
    if (const auto it = _rapido_sin_respuesta.find(mac->to_long()); it != _rapido_sin_respuesta.end()) {
      situacion.rapido_sin_respuesta_antes = it->second;
    }
  }
  const std::int64_t ptr = situacion.ptr_dato_solicitado;
  // The actions that dereference mac rely on being chosen only when hay_sesion is true.
  switch (decidir_vigilancia(situacion)) {
    case AccionVigilancia::ninguna:
      return;
    // A missing ACK costs only the reservation, and the receiver stays open for the other loggers;
    // repeated silence after a data request goes further and ends in _conexion_muerta.
    case AccionVigilancia::liberar_reserva:
      log("CONTENCION | Timeout esperando ACK de " + mac->to_string() +
          "; se libera la reserva sin cerrar el receptor");
      _reset_sync_state();
      return;
    case AccionVigilancia::repetir:
      // Raised here and kept by the send, which is marked as a repeat; otherwise the counter would
      // return to 0 and the request could be repeated without end.
      ++_sesion.reintentos_solicitud_datos;
      log("CONTENCION | Timeout de datos " + num(ptr) + " tras " + texto_segundos_timeout() + " s | " +
          (situacion.modo_solicitud_rapida ? "se repite lote completo" : "se realiza el unico reintento permitido"));
      if (situacion.modo_solicitud_rapida) {
        enviar_solicitud_lote_rapido(*mac, ptr, true);
      } else {
        enviar_solicitud_datos(*mac, ptr, true);
      }
      return;
    // The same position is asked for again as a page. It goes out as a new request, so the page
    // protocol starts with its full number of retries.
    case AccionVigilancia::pasar_a_paginas:
      _rapido_no_disponible.insert(mac->to_long());
      _sesion.salir_modo_rapido();
      _descartar_lote_rapido();
      _sesion.reintentos_solicitud_datos = 0;
      log("Modo rapido sin respuesta; se continua con el protocolo compatible desde la muestra " + num(ptr));
      enviar_solicitud_datos(*mac, ptr, false);
      return;
    case AccionVigilancia::abandonar:
      _conexion_muerta("CONTENCION | Segundo timeout de datos " + num(ptr) + " tras otros " + texto_segundos_timeout() +
                       " s | sin datos nuevos; se abandona esta sincronizacion");
      return;
  }
}

// ---- progress ---------------------------------------------------------------------

void SerialManager::_iniciar_progreso_sincronizacion(const Mac& mac, std::int64_t posicion_recibida,
                                                     std::int64_t posicion_final) {
  const std::lock_guard lock(_sync_lock);
  _progreso.iniciar(mac, posicion_recibida, posicion_final, ahora());
}

void SerialManager::_actualizar_progreso_validado(std::int64_t siguiente, std::int64_t muestras_transferidas) {
  const std::lock_guard lock(_sync_lock);
  _progreso.actualizar(siguiente, muestras_transferidas, ahora());
}

void SerialManager::_finalizar_progreso_sincronizacion(const Mac& mac) {
  const std::lock_guard lock(_sync_lock);
  _progreso.finalizar(mac, _clock->wall_seconds());
  // Queued only: the messages go out at the end of the packet, with no lock held.
  _alarmas.descarga_terminada(mac);
}

bool SerialManager::sync_sesion_activa() const { return _progreso.sync_sesion_activa.load(); }

ProgresoSincronizacion SerialManager::obtener_progreso_sincronizacion() const {
  const std::lock_guard lock(_sync_lock);
  return _progreso.progreso(_sesion.b_sincronizando());
}

std::optional<ResumenSincronizacion> SerialManager::obtener_resumen_sincronizacion() const {
  const std::lock_guard lock(_sync_lock);
  return _progreso.resumen();
}

std::optional<double> SerialManager::obtener_estimacion_sincronizacion() const {
  const std::lock_guard lock(_sync_lock);
  return _progreso.estimacion(_sesion.b_sincronizando(), _sesion.modo_solicitud_rapida);
}

// ---- commands ---------------------------------------------------------------------

bool SerialManager::_enviar(const Bytes& paquete) {
  // The shared pointer keeps the connection alive during the send even if the link replaces it.
  // The packet must not be empty, as its first byte is passed separately from its fields. False
  // stands both for no connection and for a failed write.
  const std::shared_ptr<SerialConnection> conexion = conn();
  return conexion && conexion->send_frame(paquete[0], campos_de(paquete));
}

void SerialManager::enviar_timestamp(const Mac& mac) { _enviar_timestamp(mac); }

// Returns the time placed in the packet, so that the log and the audit entry show the same second;
// nothing is returned when there is no connection.
std::optional<std::int64_t> SerialManager::_enviar_timestamp(const Mac& mac) {
  if (!conn()) {
    return std::nullopt;
  }
  const std::int64_t ahora_unix = _clock->wall_seconds();
  // A failed write has declared the connection dead already; the line says what was sent.
  _enviar(paquete_timestamp(mac, ahora_unix));
  log("Enviado Timestamp: " + num(ahora_unix));
  return ahora_unix;
}

// The audit log is optional and comes second to the operation it records: without one the call
// does nothing, and a failed entry becomes a log line and does not interrupt the packet.
void SerialManager::_anotar(std::string_view accion, const Mac& mac, const std::string& detalle) {
  if (!_auditoria) {
    return;
  }
  try {
    _auditoria->anotar(accion, mac, detalle);
  } catch (const std::exception& e) {
    log("No se pudo anotar en el registro de auditoria | mac=" + mac.to_string() + " | " + e.what());
  }
}

void SerialManager::enviar_configuracion(const Mac& mac) {
  Bytes paquete;
  {
    // The packet is built under the store's lock and sent after its release, so a slow serial
    // write does not hold up other users of the store.
    const auto lock = store.bloquear();
    const auto dispositivo = store.obtener(mac);
    if (!dispositivo) {
      return;
    }
    paquete = paquete_configuracion(mac, dispositivo->configuracion);
  }
  if (!conn()) {
    return;
  }
  _enviar(paquete);
  log("Hay cambios en la configuracion. Se ha enviado una nueva estructura.");
}

void SerialManager::enviar_borrar_flash(const Mac& mac) {
  if (!conn()) {
    return;
  }
  _enviar(paquete_borrar_flash(mac));
  // Pages remembered from before the erase must not make new pages look like duplicates.
  olvidar_paginas_recientes(mac);
  log("Enviando comando para borrar la flash");
}

void SerialManager::_marcar_estado_sincronizado(Dispositivo& dispositivo) {
  // Copies ultima_sincro as it stands; _process_ack renews it with set_ultima_sincro at the start
  // of the download, before the status is composed.
  dispositivo.estado = "Ultima sincronizacion\n" + dispositivo.ultima_sincro;
}

void SerialManager::_conexion_muerta(const std::string& motivo) { _link.mark_connection_dead(motivo, nullptr); }

}  // namespace tarnel
