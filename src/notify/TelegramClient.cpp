/*
 * Runs the conversation with the Telegram bot: a polling thread fetches what people write and
 * answers it, while alarms go out through the functions that canal_avisos hands over. _mutex
 * guards the bot, the update offset and the chat lists; it is released before a request goes out,
 * so values are copied under it first. _config_mutex covers starting and replacing the poller and
 * is taken before _mutex. A poller lives while _running holds and its number equals _generacion;
 * stop() also cancels sends already begun, through _paradas.
 */
#include "notify/TelegramClient.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "audit/DetalleAuditoria.h"
#include "foundations/text.h"
#include "foundations/constants.h"
#include "foundations/folders.h"
#include "foundations/fichero_apartado.h"
#include "notify/ListaRegistrados.h"
#include "notify/texto.h"
#include "notify/textos_telegram.h"

namespace tarnel {

namespace {

constexpr double TIMEOUT_PETICION = 8.0;
// Longer than the 20 s that Telegram is asked to hold an empty getUpdates, which leaves 5 s for
// the reply; with a shorter limit quiet periods would look like failures.
constexpr double TIMEOUT_GET_UPDATES = 25.0;
constexpr const char* ESPERA_GET_UPDATES = "20";
constexpr double PAUSA_TRAS_ERROR = 5.0;
constexpr double PAUSA_REINICIO_POLLING = 0.1;
// Pauses are slept in steps this long so that a stop ends them soon.
constexpr double PASO_PAUSA = 0.1;
constexpr std::string_view ENLACE_BOT = "https://t.me/";
// The Bot API's answer for a chat that blocked the bot or no longer exists.
constexpr long HTTP_PROHIBIDO = 403;

// The member, or nullptr when `v` is no object or lacks it.
const rapidjson::Value* miembro(const rapidjson::Value* v, const char* nombre) {
  // Accepting nullptr lets lookups be nested, as in "result" and then "username", with a single
  // test at the end.
  if (v == nullptr || !v->IsObject()) {
    return nullptr;
  }
  const auto it = v->FindMember(nombre);
  return it == v->MemberEnd() ? nullptr : &it->value;
}

// A missing member and one of another kind both read as "", so callers need just the test for
// empty.
std::string texto_de(const rapidjson::Value* v) {
  return v != nullptr && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

std::optional<std::int64_t> entero_de(const rapidjson::Value* v) {
  if (v != nullptr && v->IsInt64()) {
    return v->GetInt64();
  }
  return std::nullopt;
}

// An excursion's number as typed: digits only, above zero.
std::optional<std::int64_t> numero_excursion(std::string_view texto) {
  std::int64_t n = 0;
  // from_chars stops at the first character that does not fit, so "12a" leaves `fin` short of the
  // end, and a number too large for int64 sets `ec`. "+5" fails at once; "0" and "-3" parse and
  // fall to the last test.
  const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  if (texto.empty() || ec != std::errc{} || fin != texto.data() + texto.size() || n <= 0) {
    return std::nullopt;
  }
  return n;
}

// The sender's name as the acknowledgement shows it: first and last name.
std::string nombre_completo(const rapidjson::Value* remitente) {
  std::string nombre = texto_de(miembro(remitente, "first_name"));
  if (const std::string apellido = texto_de(miembro(remitente, "last_name")); !apellido.empty()) {
    nombre += nombre.empty() ? apellido : " " + apellido;
  }
  return nombre.empty() ? std::string(NOMBRE_USUARIO_POR_DEFECTO) : nombre;
}

bool contiene(const std::vector<std::int64_t>& lista, std::int64_t chat) {
  return std::find(lista.begin(), lista.end(), chat) != lista.end();
}

}  // namespace

// Loads the files but starts no thread; that is left to inicializar. _fichero_token and _codigo
// build their paths from _carpeta_datos, so it must stay declared before them, as members are
// initialised in order of declaration. Without a function to lock the devices, the substitute
// returns a lock that holds no mutex.
TelegramClient::TelegramClient(Proveedor provider, LogFn log, Opciones opciones)
    : _provider(std::move(provider)),
      _log(log ? std::move(log) : LogFn([](const std::string&) {})),
      _carpeta_datos(opciones.carpeta_datos ? *opciones.carpeta_datos : appdata_tarnel_dir()),
      _carpeta_recursos(opciones.carpeta_recursos ? *opciones.carpeta_recursos : resource_dir()),
      _reloj(opciones.reloj ? std::move(opciones.reloj) : system_clock()),
      _bloquear_dispositivos(opciones.bloquear_dispositivos ? std::move(opciones.bloquear_dispositivos)
                                                            : [] { return std::unique_lock<std::recursive_mutex>(); }),
      _lineas_estado(std::move(opciones.lineas_estado)),
      _auditoria(std::move(opciones.auditoria)),
      _reconocimientos(std::move(opciones.reconocimientos)),
      _api(std::move(opciones.base_api), std::move(opciones.ca_file)),
      _fichero_token(_carpeta_datos / FICHERO_TOKEN_LOCAL,
                     opciones.secretos ? std::move(opciones.secretos) : default_secret_store()),
      _codigo(_carpeta_datos / FICHERO_CODIGO_ALTA) {
  cargar_tokens();
  cargar_registrados();
  auto bot = _leer_token_local();
  const std::lock_guard lock(_mutex);
  _token = std::move(bot);
}

// Clearing _running and raising _generacion both make _sigue false for the poller. Joining the
// newest thread is enough, since each poller joins the one before it prior to polling. The handle
// is moved out under _config_mutex and joined after that lock is released.
TelegramClient::~TelegramClient() {
  std::thread ultimo;
  {
    const std::lock_guard cfg(_config_mutex);
    _running = false;
    ++_generacion;
    ultimo = std::move(_polling_thread);
  }
  // The pending request is abandoned at once; a reply being sent may take its time-out.
  if (ultimo.joinable()) {
    ultimo.join();
  }
}

void TelegramClient::inicializar() {
  const std::lock_guard cfg(_config_mutex);
  _inicializar();
}

// The caller holds _config_mutex. Does nothing without a bot or while running, so repeated calls
// do not start a second poller; after stop() it starts a new one.
void TelegramClient::_inicializar() {
  const auto bot = token();
  if (_running || !bot) {
    return;
  }
  _running = true;
  _iniciar_polling();
  _log("Telegram inicializado: @" + bot->name);
}

// The caller holds _config_mutex, which guards _polling_thread. Raising the number is what tells
// the previous poller to end.
void TelegramClient::_iniciar_polling() {
  const std::uint64_t generacion = ++_generacion;
  // The new thread waits for the one it replaces, so that two never poll at once;
  // the old one stops at its next check, abandoning its pending request.
  auto anterior = std::make_shared<std::thread>(std::move(_polling_thread));
  _polling_thread = start_named_thread("TelegramPolling", [this, generacion, anterior] {
    // On the first start the moved handle belongs to no thread and there is nothing to join.
    if (anterior->joinable()) {
      anterior->join();
    }
    _polling(generacion);
  });
}

// Signals without waiting: the poller ends at its next check and sends in progress see the new
// _paradas. The destructor does the joining.
void TelegramClient::stop() {
  _running = false;
  ++_paradas;
}

// Remembers the count of stops at the moment the send begins. A send that began at 2 is cancelled
// once stop() makes it 3, and stays so even if polling is started again; a send begun afterwards
// remembers 3 and goes ahead. `tambien` adds the caller's own condition and may be empty.
BotApi::Cancelacion TelegramClient::_cancelacion_envio(const BotApi::Cancelacion& tambien) const {
  return [this, desde = _paradas.load(), tambien] { return _paradas != desde || (tambien && tambien()); };
}

bool TelegramClient::is_inicializado() const {
  const std::lock_guard lock(_mutex);
  return _running && _token.has_value();
}

// For a logger named in both files the entry from the resources folder wins, because it is read
// second. The reading is done before the lock is taken.
void TelegramClient::cargar_tokens() {
  auto mapa = MapaTokens::leer({_carpeta_datos / FICHERO_TOKENS, _carpeta_recursos / FICHERO_TOKENS});
  const std::lock_guard lock(_mutex);
  _bot_map = std::move(mapa);
}

void TelegramClient::cargar_registrados() {
  const auto ruta = _carpeta_datos / FICHERO_REGISTRADOS;
  auto lectura = ListaRegistrados::leer_comprobando(ruta);
  // A damaged list is moved aside so that the next save can create a new file. When even the
  // renaming fails, this flag makes guardar_registrados refuse to write, which keeps the unread
  // ids on disk. It is worked out anew on each load.
  bool intocables = false;
  if (lectura.fallo) {
    // Who gets the alarms: the next subscription would write over it.
    const std::string inicio = "Telegram: la lista de avisos " + path_text(ruta) + " no se pudo leer (" +
                               *lectura.fallo + ")";
    if (const auto apartada = apartar_fichero(ruta, "no-leido", _reloj->wall_seconds())) {
      _log(inicio + "; se ha guardado sin cambios como " + path_text(*apartada) + " y se empieza una lista vacia");
    } else {
      intocables = true;
      _log(inicio + " ni renombrar; se deja como esta y no se escribira sobre ella");
    }
  }
  const auto ruta_escalado = _carpeta_datos / FICHERO_ESCALADO;
  auto escalado = ListaRegistrados::leer_comprobando(ruta_escalado);
  if (escalado.fallo) {
    _log("Telegram: la lista de escalado " + path_text(ruta_escalado) + " no se pudo leer (" + *escalado.fallo +
         "); no se escala a ningún chat hasta que se marquen en «Configurar Telegram»");
  }
  const std::lock_guard lock(_mutex);
  _registrados = std::move(lectura.chats);
  _registrados_intocables = intocables;
  _escalado = std::move(escalado.chats);
}

// Throws when the file must not be touched or cannot be written. The lock is released before
// registrados() takes _mutex again, so callers must not hold it either.
void TelegramClient::guardar_registrados() const {
  const auto ruta = _carpeta_datos / FICHERO_REGISTRADOS;
  bool intocables = false;
  {
    const std::lock_guard lock(_mutex);
    intocables = _registrados_intocables;
  }
  if (intocables) {
    throw std::runtime_error("No se escribe " + path_text(ruta) +
                             ": es la lista de avisos que no se pudo leer ni renombrar");
  }
  ListaRegistrados::escribir(ruta, registrados());
}

std::vector<std::int64_t> TelegramClient::registrados() const {
  const std::lock_guard lock(_mutex);
  return _registrados;
}

// The marked chats that are also subscribed, in order of subscription: with subscribers 5, 8, 9
// and marks 9, 5, 7 the result is 5, 9. A mark left for a chat that unsubscribed has no effect
// here.
std::vector<std::int64_t> TelegramClient::escalado() const {
  const std::lock_guard lock(_mutex);
  std::vector<std::int64_t> chats;
  for (const std::int64_t chat : _registrados) {
    if (contiene(_escalado, chat)) {
      chats.push_back(chat);
    }
  }
  return chats;
}

// Changes a copy, writes the file and then swaps the copy in, so a failed write throws with the
// list in memory unchanged.
void TelegramClient::marcar_escalado(std::int64_t chat_id, bool escalar) {
  std::vector<std::int64_t> nueva;
  {
    const std::lock_guard lock(_mutex);
    nueva = _escalado;
  }
  const bool antes = contiene(nueva, chat_id);
  // Erasing before adding keeps a chat from appearing twice when it is marked again.
  std::erase(nueva, chat_id);
  if (escalar) {
    nueva.push_back(chat_id);
  }
  ListaRegistrados::escribir(_carpeta_datos / FICHERO_ESCALADO, nueva);
  {
    const std::lock_guard lock(_mutex);
    _escalado = std::move(nueva);
  }
  // Repeating the present setting rewrites the file but leaves no entry in the audit trail.
  if (antes != escalar) {
    _anotar(accion_auditoria::CHAT_ESCALADO,
            DetalleAuditoria().con("chat", chat_id).cambio("escalado", antes, escalar).json());
  }
}

// Knows the chats whose messages _atender has seen; a subscriber that has not written since the
// start may have no name yet.
std::optional<std::string> TelegramClient::nombre_chat(std::int64_t chat_id) const {
  const std::lock_guard lock(_mutex);
  if (const auto it = _nombres_chat.find(chat_id); it != _nombres_chat.end()) {
    return it->second;
  }
  return std::nullopt;
}

std::optional<Token> TelegramClient::dame_token_local() const { return _leer_token_local(); }

std::optional<Token> TelegramClient::_leer_token_local() const {
  try {
    // A token left in clear by an earlier installation is protected at once
    // where the secret store works; elsewhere it is still used as it is.
    auto lectura = _fichero_token.leer_y_proteger();
    if (lectura.estaba_en_claro && !lectura.error_al_proteger) {
      _log("Telegram: el token de \"tokenLocal.txt\" se ha guardado protegido");
    }
    return std::move(lectura.bot);
  } catch (const std::exception& e) {
    _log(std::string("Telegram: ") + e.what());
    return std::nullopt;
  }
}

std::optional<Token> TelegramClient::token() const {
  const std::lock_guard lock(_mutex);
  return _token;
}

std::string TelegramClient::codigo_alta() { return _codigo.valor(); }

std::string TelegramClient::get_cadena_nombre_bot() const {
  const auto bot = token();
  return bot ? std::string(ENLACE_BOT) + bot->name : std::string(TEXTO_TOKEN_NO_ESTABLECIDO);
}

// Asks Telegram who the token belongs to, so it blocks for the length of a request. Failures give
// false and a log line, with the error text passed through sin_token first.
bool TelegramClient::probar_token(const Token& bot) const {
  try {
    const auto respuesta = _api.llamar(bot.token, "getMe", {}, TIMEOUT_PETICION);
    const auto* ok = miembro(&respuesta, "ok");
    if (ok == nullptr || !ok->IsBool() || !ok->GetBool()) {
      _log("Telegram: la prueba del token de @" + bot.name + " no ha sido aceptada por Telegram");
      return false;
    }
    const std::string usuario = texto_de(miembro(miembro(&respuesta, "result"), "username"));
    // Bot names are compared without regard to case, as Telegram does: "Tarnel_bot" matches
    // "tarnel_BOT". A reply that carries no name is accepted on its "ok" alone.
    if (usuario.empty() || ascii_lower(usuario) == ascii_lower(bot.name)) {
      return true;
    }
    _log("Telegram: el token pertenece a @" + usuario + ", no a @" + bot.name);
    return false;
  } catch (const std::exception& e) {
    _log("Telegram: la prueba del token de @" + bot.name + " ha fallado: " + BotApi::sin_token(e.what(), bot.token));
    return false;
  }
}

// Takes _mutex, so the caller must not hold it. Setting the same token again keeps the offset, and
// messages already handled are not fetched a second time.
void TelegramClient::_hacer_actual(const Token& bot) {
  const std::lock_guard lock(_mutex);
  // Update ids belong to one bot: another bot starts from the beginning.
  if (!_token || _token->token != bot.token) {
    _update_offset = 0;
  }
  _token = bot;
}

// By the time this runs the change has been made, so a failing audit trail is logged and does not
// make the operation itself fail.
void TelegramClient::_anotar(std::string_view accion, const std::string& detalle) const {
  if (!_auditoria) {
    return;
  }
  try {
    _auditoria->anotar(accion, std::nullopt, detalle);
  } catch (const std::exception& e) {
    _log(std::string("Telegram: no se pudo anotar en el registro de auditoría | ") + e.what());
  }
}

// Returns false, with nothing changed, when Telegram does not accept the token. The test comes
// before _config_mutex is taken because it waits on the network and would hold up other starts.
bool TelegramClient::aplicar_token_local(const Token& bot) {
  if (!probar_token(bot)) {
    return false;
  }
  const std::lock_guard cfg(_config_mutex);
  std::optional<std::string> anterior;
  {
    const std::lock_guard lock(_mutex);
    if (_token) {
      anterior = _token->name;
    }
  }
  // Written before anything in memory changes: if this throws, the previous bot goes on polling.
  _fichero_token.escribir(bot);
  _anotar(accion_auditoria::TELEGRAM, DetalleAuditoria().cambio("bot", anterior, bot.name).json());
  _hacer_actual(bot);
  ++_generacion;  // the running poller stops at its next check
  _reloj->sleep_for(PAUSA_REINICIO_POLLING);
  // Set before the thread starts, since after a stop() it is false and _polling would end at its
  // first check.
  _running = true;
  _iniciar_polling();
  _log("Telegram inicializado: @" + bot.name);
  return true;
}

// Adopts the bot that a logger brings with it, provided no token file exists yet, so a bot chosen
// earlier is not replaced. Holding _config_mutex from that test to the write keeps two loggers
// from both finding the file absent.
void TelegramClient::escribir_token_local(const Mac& mac) {
  const std::lock_guard cfg(_config_mutex);
  if (_fichero_token.existe()) {
    return;
  }
  std::optional<Token> bot;
  {
    const std::lock_guard lock(_mutex);
    if (const auto it = _bot_map.find(mac.to_long()); it != _bot_map.end()) {
      bot = it->second;
    }
  }
  if (!bot) {
    return;
  }
  _fichero_token.escribir(*bot);
  _anotar(accion_auditoria::TELEGRAM, DetalleAuditoria()
                                          .con("origen", "mapaTokens.txt")
                                          .con("dispositivo", mac.to_decimal_string())
                                          .cambio("bot", nullptr, bot->name)
                                          .json());
  _hacer_actual(*bot);
  // The form without a lock, as _config_mutex is already held here and inicializar would take it
  // again.
  _inicializar();
}

// Errors are thrown. In the handlers of the polling thread they end up in the catch of _polling,
// which logs them and pauses.
void TelegramClient::_enviar(const Token& bot, std::int64_t chat_id, const std::string& texto,
                             const BotApi::Cancelacion& cancelada) const {
  _api.llamar(bot.token, "sendMessage", {{"chat_id", std::to_string(chat_id)}, {"text", texto}}, TIMEOUT_PETICION,
              cancelada);
}

// True means the round was completed, not that each chat got the text: a failed chat is logged and
// the next one tried, and having no bot also gives true. False means it was cancelled.
bool TelegramClient::send_text_all(const std::string& texto, const BotApi::Cancelacion& cancelada) {
  const BotApi::Cancelacion cancelar = _cancelacion_envio(cancelada);
  std::optional<Token> bot;
  std::vector<std::int64_t> chats;
  {
    const std::lock_guard lock(_mutex);
    bot = _token;
    chats = _registrados;
  }
  if (!bot) {
    return true;
  }
  for (const auto chat : chats) {
    if (cancelar()) {
      return false;
    }
    try {
      _enviar(*bot, chat, texto, cancelar);
    } catch (const std::exception& e) {
      _log("Telegram: no se pudo enviar a " + std::to_string(chat) + ": " + BotApi::sin_token(e.what(), bot->token));
    }
  }
  // Asked once more because the cancellation may have come during the last send, whose error was
  // logged above like the others.
  return !cancelar();
}

// Both functions capture `this`, so the channel must not be used after the client is gone.
CanalAvisos TelegramClient::canal_avisos() {
  CanalAvisos canal;
  canal.nombre = "Telegram";
  canal.destinos = [this](const Aviso& aviso) {
    const std::lock_guard lock(_mutex);
    std::vector<std::string> chats;
    if (_token) {
      for (const std::int64_t chat : _registrados) {
        // An escalated notice goes to marked chats, and the chat it came from is left out. With
        // subscribers 5 and 8 and a mark on 8, an escalated notice goes to "8", or to nobody if 8
        // is its origin.
        if ((!aviso.escalado || contiene(_escalado, chat)) && aviso.chat_origen != chat) {
          chats.push_back(std::to_string(chat));
        }
      }
    }
    return chats;
  };
  canal.entregar = [this](const std::string& destino, const Aviso& aviso, const CanalAvisos::Cancelado& cancelado) {
    return _entregar_aviso(destino, aviso, cancelado);
  };
  return canal;
}

// Sends one notice to one chat and tells the outbox what to do next. `rechazado` is for what a
// retry cannot mend: a malformed destination, a chat no longer entitled, a 403. A missing bot, a
// network error or an unconfirmed reply gives `reintentar`, as these may pass.
Entrega TelegramClient::_entregar_aviso(const std::string& destino, const Aviso& aviso,
                                       const CanalAvisos::Cancelado& cancelado) {
  std::int64_t chat = 0;
  const auto [fin, ec] = std::from_chars(destino.data(), destino.data() + destino.size(), chat);
  if (ec != std::errc{} || fin != destino.data() + destino.size()) {
    return Entrega::rechazado;
  }
  std::optional<Token> bot;
  {
    const std::lock_guard lock(_mutex);
    // A chat that left with "/baja" (or was taken off the escalation list) meanwhile gets nothing more.
    if (!contiene(_registrados, chat) || (aviso.escalado && !contiene(_escalado, chat))) {
      return Entrega::rechazado;
    }
    bot = _token;
  }
  if (!bot) {
    return Entrega::reintentar;
  }
  // Locks _mutex itself, so it must be called with the lock free.
  const auto fallo = [&](const std::string& error) {
    const std::string texto = BotApi::sin_token(error, bot->token);
    const std::lock_guard lock(_mutex);
    // One line per kind of failure, not one per retry.
    if (auto& anterior = _fallo_aviso[chat]; anterior != texto) {
      anterior = texto;
      _log("Telegram: no se pudo enviar a " + std::to_string(chat) + ": " + texto);
    }
  };
  BotApi::Parametros parametros = {{"chat_id", std::to_string(chat)}, {"text", aviso.texto}};
  // An alarm about an excursion can be acknowledged from under it; an acknowledgement is the answer itself.
  if (aviso.numero && aviso.tipo != TipoAviso::reconocimiento) {
    parametros.emplace_back("reply_markup", teclado_reconocer(*aviso.numero));
  }
  try {
    const auto respuesta =
        _api.llamar(bot->token, "sendMessage", parametros, TIMEOUT_PETICION, _cancelacion_envio(cancelado));
    const auto* ok = miembro(&respuesta, "ok");
    if (ok == nullptr || !ok->IsBool() || !ok->GetBool()) {
      fallo("Telegram no ha confirmado el mensaje");
      return Entrega::reintentar;
    }
  } catch (const ErrorBotApi& e) {
    if (e.estado() == HTTP_PROHIBIDO) {
      const std::lock_guard lock(_mutex);
      // insert reports whether the chat was new to the set, so the refusal is logged once until a
      // delivery succeeds.
      if (_rechazan_avisos.insert(chat).second) {
        _log("Telegram: el chat " + std::to_string(chat) + " no admite mensajes del bot (" +
             BotApi::sin_token(e.what(), bot->token) + "); sus avisos no se reintentan");
      }
      return Entrega::rechazado;
    }
    fallo(e.what());
    return Entrega::reintentar;
  } catch (const std::exception& e) {
    fallo(e.what());
    return Entrega::reintentar;
  }
  // Success clears both records, so a later failure is logged afresh. Three equal time-outs
  // followed by a delivery give two lines: the failure and the recovery.
  const std::lock_guard lock(_mutex);
  _rechazan_avisos.erase(chat);
  if (const auto it = _fallo_aviso.find(chat); it != _fallo_aviso.end()) {
    _fallo_aviso.erase(it);
    _log("Telegram: avisos entregados de nuevo a " + std::to_string(chat));
  }
  return Entrega::entregado;
}

// Does nothing without a bot; other failures are thrown to the caller, and stop() cancels the
// request.
void TelegramClient::send_text(std::int64_t chat_id, const std::string& texto) {
  const auto bot = token();
  if (!bot) {
    return;
  }
  _enviar(*bot, chat_id, texto, _cancelacion_envio());
}

// Both tests are needed: after stop() and a new start _running is true again, and the number alone
// tells an old poller that it has been replaced.
bool TelegramClient::_sigue(std::uint64_t generacion) const { return _running && _generacion == generacion; }

void TelegramClient::_pausa(double segundos, std::uint64_t generacion) {
  // 5 s become 50 steps of 0.1 s. Rounding keeps a quotient that falls a hair below 50 from losing
  // a step.
  const auto pasos = std::lround(segundos / PASO_PAUSA);
  for (long i = 0; i < pasos && _sigue(generacion); ++i) {
    _reloj->sleep_for(PASO_PAUSA);
  }
}

// The loop of the polling thread. Each turn copies the bot and offset afresh, makes one long
// request and handles its updates in order. An exception from the request or from a handler
// abandons the rest of the batch and leads to a pause; the loop then goes on.
void TelegramClient::_polling(std::uint64_t generacion) {
  const BotApi::Cancelacion cancelada = [this, generacion] { return !_sigue(generacion); };
  std::optional<std::string> ultimo_error;
  while (_sigue(generacion)) {
    std::optional<Token> bot;
    std::int64_t offset = 0;
    {
      const std::lock_guard lock(_mutex);
      bot = _token;
      offset = _update_offset;
    }
    if (!bot) {
      return;
    }
    try {
      // Asking for offset + 1 tells Telegram that the earlier updates are done with: after update
      // 41 it asks for 42 and 41 is not sent again.
      const auto respuesta = _api.llamar(bot->token, "getUpdates",
                                         {{"timeout", ESPERA_GET_UPDATES}, {"offset", std::to_string(offset + 1)}},
                                         TIMEOUT_GET_UPDATES, cancelada);
      // A replaced poller leaves what its last request brought to its successor.
      if (!_sigue(generacion)) {
        return;
      }
      const auto* resultado = miembro(&respuesta, "result");
      if (resultado == nullptr || !resultado->IsArray()) {
        // Thrown so that an unexpected reply gets the same pause as a network error; otherwise the
        // loop would ask again at once.
        throw std::runtime_error("Respuesta de Telegram sin lista de mensajes");
      }
      for (const auto& update : resultado->GetArray()) {
        if (!_sigue(generacion)) {
          return;
        }
        // The offset moves before the update is handled, so one whose handling throws is not
        // repeated, while those after it in the batch are fetched again.
        if (const auto id = entero_de(miembro(&update, "update_id"))) {
          const std::lock_guard lock(_mutex);
          // The bot may have been changed during the request; an id from the old one would then
          // overwrite the reset offset and hide the new bot's first messages.
          if (_token && _token->token == bot->token && *id > _update_offset) {
            _update_offset = *id;
          }
        }
        _atender(*bot, update, cancelada);
      }
      // After a good round the same error counts as new and is logged again.
      ultimo_error.reset();
    } catch (const std::exception& e) {
      // A request abandoned by a stop or a replacement is no fault, so it ends the thread without
      // a log line.
      if (!_sigue(generacion)) {
        return;
      }
      // One line per kind of failure, not one every five seconds while offline.
      std::string texto = BotApi::sin_token(e.what(), bot->token);
      if (texto != ultimo_error) {
        _log("Telegram: error al consultar mensajes: " + texto);
        ultimo_error = std::move(texto);
      }
      _pausa(PAUSA_TRAS_ERROR, generacion);
    }
  }
}

bool TelegramClient::_esta_registrado(std::int64_t chat_id) const {
  const std::lock_guard lock(_mutex);
  return std::find(_registrados.begin(), _registrados.end(), chat_id) != _registrados.end();
}

// Sorts one update: a button press, the comment someone was asked for, or a command; other text
// gets the help. Runs on the polling thread, which is why _esperan_comentario and _intentos_alta
// are used without a lock.
void TelegramClient::_atender(const Token& bot, const rapidjson::Value& update, const BotApi::Cancelacion& cancelada) {
  if (const rapidjson::Value* consulta = miembro(&update, "callback_query")) {
    _atender_boton(bot, *consulta, cancelada);
    return;
  }
  const rapidjson::Value* mensaje = miembro(&update, "message");
  const std::string texto(trim_blanks(texto_de(miembro(mensaje, "text"))));
  const rapidjson::Value* remitente = miembro(mensaje, "from");
  const rapidjson::Value* chat = miembro(mensaje, "chat");
  // Without a chat id the sender's own id serves, and 0 stands for neither being there.
  const std::int64_t chat_id =
      entero_de(miembro(chat, "id")).value_or(entero_de(miembro(remitente, "id")).value_or(0));
  if (texto.empty() || chat_id == 0) {
    return;
  }
  std::string nombre = texto_de(miembro(remitente, "first_name"));
  if (nombre.empty()) {
    nombre = NOMBRE_USUARIO_POR_DEFECTO;
  }
  const RemitenteTelegram quien{chat_id, entero_de(miembro(remitente, "id")).value_or(chat_id),
                                nombre_completo(remitente)};
  {
    const std::string titulo = texto_de(miembro(chat, "title"));
    const std::lock_guard lock(_mutex);
    _nombres_chat[chat_id] = titulo.empty() ? quien.nombre : titulo;
  }

  // The comment this sender was asked for: their next text that is no command.
  if (texto.front() != '/') {
    // Looked up by chat and person, so in a group one member's remark is not taken for another's
    // comment. A command sent in between leaves the request standing.
    if (const auto it = _esperan_comentario.find({chat_id, quien.id}); it != _esperan_comentario.end()) {
      const std::int64_t numero = it->second;
      _esperan_comentario.erase(it);
      _log(nombre + " dice: " + texto);
      _reconocer(bot, quien, numero, texto, cancelada);
      return;
    }
  }

  const auto partes = campos(texto);
  // `primera` serves the commands that take arguments and `comando` those that must stand alone:
  // "/baja ya" matches nothing and gets the help.
  const std::string primera = ascii_lower(partes.front());
  const std::string comando = ascii_lower(texto);
  if (primera == "/avisos" || primera == "avisos") {
    // Cut from the original text, not the lower-case copy, so the code keeps its capitals.
    const std::string_view codigo = trim_blanks(std::string_view(texto).substr(partes.front().size()));
    // A chat that keeps guessing gets no answer; it was logged when it was stopped.
    if (_intentos_alta.bloqueado(chat_id, _reloj->monotonic())) {
      return;
    }
    // The code is the installation's secret: it stays out of the log.
    _log(nombre + " dice: " + std::string(partes.front()) + (codigo.empty() ? "" : " ******"));
    _atender_avisos(bot, chat_id, codigo, cancelada);
    return;
  }
  _log(nombre + " dice: " + texto);
  if (comando == "/baja" || comando == "baja") {
    _atender_baja(bot, chat_id, cancelada);
  } else if (comando == "/estado" || comando == "estado") {
    _atender_estado(bot, chat_id, cancelada);
  } else if (primera == "/reconocer" || primera == "reconocer") {
    _atender_reconocer(bot, quien, std::string_view(texto).substr(partes.front().size()), cancelada);
  } else if (comando == "/pendientes" || comando == "pendientes") {
    _atender_pendientes(bot, chat_id, cancelada);
  } else if (comando == "/cancelar" || comando == "cancelar") {
    const bool habia = _esperan_comentario.erase({chat_id, quien.id}) > 0;
    _enviar(bot, chat_id, std::string(habia ? TEXTO_RECONOCIMIENTO_CANCELADO : TEXTO_NADA_QUE_CANCELAR), cancelada);
  } else {
    _enviar(bot, chat_id, texto_ayuda(), cancelada);
  }
}

void TelegramClient::_atender_boton(const Token& bot, const rapidjson::Value& consulta,
                                    const BotApi::Cancelacion& cancelada) {
  // Answered first and whatever follows, so the button stops spinning; a
  // press older than Telegram keeps (a restart fetches it again) cannot be.
  if (const std::string id = texto_de(miembro(&consulta, "id")); !id.empty()) {
    try {
      _api.llamar(bot.token, "answerCallbackQuery", {{"callback_query_id", id}}, TIMEOUT_PETICION, cancelada);
    } catch (const std::exception& e) {
      _log("Telegram: no se pudo responder a la pulsación de un botón: " + BotApi::sin_token(e.what(), bot.token));
    }
  }
  const rapidjson::Value* remitente = miembro(&consulta, "from");
  const std::int64_t chat_id = entero_de(miembro(miembro(miembro(&consulta, "message"), "chat"), "id"))
                                   .value_or(entero_de(miembro(remitente, "id")).value_or(0));
  const std::string datos = texto_de(miembro(&consulta, "data"));
  // Presses whose data does not start with the acknowledgement prefix are ignored; what follows
  // the prefix must be a valid excursion number. Whether the chat is subscribed is checked in
  // _pedir_comentario.
  if (chat_id == 0 || !datos.starts_with(DATOS_BOTON_RECONOCER)) {
    return;
  }
  const auto numero = numero_excursion(std::string_view(datos).substr(DATOS_BOTON_RECONOCER.size()));
  if (!numero) {
    return;
  }
  const RemitenteTelegram quien{chat_id, entero_de(miembro(remitente, "id")).value_or(chat_id),
                                nombre_completo(remitente)};
  _log(quien.nombre + " pulsa Reconocer | excursion=" + std::to_string(*numero));
  _pedir_comentario(bot, quien, *numero, cancelada);
}

// "/reconocer 12 puerta abierta" arrives here as " 12 puerta abierta" and acknowledges 12 at once
// with "puerta abierta"; "/reconocer 12" makes the bot ask for the comment.
void TelegramClient::_atender_reconocer(const Token& bot, const RemitenteTelegram& quien, std::string_view argumentos,
                                        const BotApi::Cancelacion& cancelada) {
  if (!_esta_registrado(quien.chat)) {
    _enviar(bot, quien.chat, std::string(TEXTO_PIDE_CODIGO), cancelada);
    return;
  }
  const auto partes = campos(argumentos);
  const auto numero = partes.empty() ? std::nullopt : numero_excursion(partes.front());
  if (!numero) {
    _enviar(bot, quien.chat, std::string(TEXTO_USO_RECONOCER), cancelada);
    return;
  }
  // The inner trim brings the number to the front, so cutting its length leaves the comment with
  // its inner spacing intact.
  const std::string_view resto = trim_blanks(trim_blanks(argumentos).substr(partes.front().size()));
  if (resto.empty()) {
    _pedir_comentario(bot, quien, *numero, cancelada);
  } else {
    _reconocer(bot, quien, *numero, std::string(resto), cancelada);
  }
}

void TelegramClient::_pedir_comentario(const Token& bot, const RemitenteTelegram& quien, std::int64_t numero,
                                       const BotApi::Cancelacion& cancelada) {
  if (!_esta_registrado(quien.chat)) {
    _enviar(bot, quien.chat, std::string(TEXTO_PIDE_CODIGO), cancelada);
    return;
  }
  std::optional<std::string> impedimento;
  // Asked before the comment is requested, so nobody writes one for an excursion that cannot be
  // acknowledged. With neither function set, the excursion is reported as unknown.
  if (_reconocimientos.impedimento) {
    impedimento = _reconocimientos.impedimento(numero);
  } else if (!_reconocimientos.reconocer) {
    impedimento = texto_excursion_desconocida(numero);
  }
  if (impedimento) {
    _enviar(bot, quien.chat, *impedimento, cancelada);
    return;
  }
  // One request per person and chat: asking about 12 and then 15 leaves 15 waiting.
  _esperan_comentario[{quien.chat, quien.id}] = numero;
  _enviar(bot, quien.chat, texto_pide_comentario(numero), cancelada);
}

void TelegramClient::_reconocer(const Token& bot, const RemitenteTelegram& quien, std::int64_t numero,
                                const std::string& comentario, const BotApi::Cancelacion& cancelada) {
  // Needed when the comment came along with the command: an earlier request would otherwise take
  // this person's next text as a comment.
  _esperan_comentario.erase({quien.chat, quien.id});
  // A chat that left meanwhile answers for nothing any more.
  if (!_esta_registrado(quien.chat)) {
    _enviar(bot, quien.chat, std::string(TEXTO_PIDE_CODIGO), cancelada);
    return;
  }
  // The excursion may have changed since the comment was requested, so the answer sent is the one
  // the alarm layer gives now.
  const std::string respuesta = _reconocimientos.reconocer ? _reconocimientos.reconocer(numero, quien, comentario)
                                                           : texto_excursion_desconocida(numero);
  _enviar(bot, quien.chat, respuesta, cancelada);
}

void TelegramClient::_atender_pendientes(const Token& bot, std::int64_t chat_id, const BotApi::Cancelacion& cancelada) {
  if (!_esta_registrado(chat_id)) {
    _enviar(bot, chat_id, std::string(TEXTO_PIDE_CODIGO), cancelada);
    return;
  }
  auto textos = _reconocimientos.pendientes ? _reconocimientos.pendientes() : std::vector<std::string>{};
  if (textos.empty()) {
    textos.emplace_back(TEXTO_SIN_EXCURSIONES_PENDIENTES);
  }
  for (const auto& texto : textos) {
    _enviar(bot, chat_id, texto, cancelada);
  }
}

// Subscribes a chat that sends the right code. A missing code is not counted as a failure, and a
// wrong one gets the same reply as none.
void TelegramClient::_atender_avisos(const Token& bot, std::int64_t chat_id, std::string_view codigo,
                                     const BotApi::Cancelacion& cancelada) {
  if (_esta_registrado(chat_id)) {
    _enviar(bot, chat_id, std::string(TEXTO_YA_DADO_DE_ALTA), cancelada);
    return;
  }
  if (codigo.empty()) {
    _enviar(bot, chat_id, std::string(TEXTO_PIDE_CODIGO), cancelada);
    return;
  }
  if (!_codigo.comprueba(codigo)) {
    // True for the fifth failure within the window: that attempt is logged and still answered, and
    // later ones are stopped in _atender before they get here.
    if (_intentos_alta.fallo(chat_id, _reloj->monotonic())) {
      _log("Telegram: " + std::to_string(LimiteIntentosAlta::MAXIMO_FALLOS) + " códigos de alta erróneos desde el chat " +
           std::to_string(chat_id) + "; no se le responderá a /avisos durante una hora");
    }
    _enviar(bot, chat_id, std::string(TEXTO_PIDE_CODIGO), cancelada);
    return;
  }
  _intentos_alta.acierto(chat_id);
  {
    const std::lock_guard lock(_mutex);
    _registrados.push_back(chat_id);
  }
  // Called after the block above has released _mutex, which it takes itself. An exception here
  // skips the audit entry and the confirmation.
  guardar_registrados();
  _anotar(accion_auditoria::CHAT_ALTA, DetalleAuditoria().con("chat", chat_id).con("bot", bot.name).json());
  _enviar(bot, chat_id, std::string(TEXTO_ALTA_COMPLETADA), cancelada);
}

void TelegramClient::_atender_baja(const Token& bot, std::int64_t chat_id, const BotApi::Cancelacion& cancelada) {
  if (!_esta_registrado(chat_id)) {
    _enviar(bot, chat_id, std::string(TEXTO_NO_DADO_DE_ALTA), cancelada);
    return;
  }
  {
    const std::lock_guard lock(_mutex);
    // Notices already queued for this chat are turned down too, because _entregar_aviso looks at
    // the list again before sending.
    std::erase(_registrados, chat_id);
  }
  guardar_registrados();
  _anotar(accion_auditoria::CHAT_BAJA, DetalleAuditoria().con("chat", chat_id).con("bot", bot.name).json());
  _enviar(bot, chat_id, std::string(TEXTO_BAJA_COMPLETADA), cancelada);
}

void TelegramClient::_atender_estado(const Token& bot, std::int64_t chat_id, const BotApi::Cancelacion& cancelada) {
  if (!_esta_registrado(chat_id)) {
    _enviar(bot, chat_id, std::string(TEXTO_PIDE_CODIGO), cancelada);
    return;
  }
  const auto dispositivos = _provider ? _provider() : std::vector<std::shared_ptr<Dispositivo>>{};
  std::vector<std::string> textos;
  // Filled together with `textos`, so the same index means the same device; null devices are
  // skipped in both.
  std::vector<Mac> macs;
  {
    // Device fields are read under the device lock, never held across a request.
    const auto lock = _bloquear_dispositivos();
    for (const auto& dispositivo : dispositivos) {
      if (dispositivo) {
        textos.push_back(texto_estado(*dispositivo));
        macs.push_back(dispositivo->get_mac());
      }
    }
  }
  // Runs once the device lock is released, so _lineas_estado is not called while this function
  // holds it; the copied Mac is all it needs.
  if (_lineas_estado) {
    for (std::size_t i = 0; i < textos.size(); ++i) {
      for (const std::string& linea : _lineas_estado(macs[i])) {
        textos[i] += "\n" + linea;
      }
    }
  }
  if (textos.empty()) {
    _enviar(bot, chat_id, std::string(TEXTO_SIN_DISPOSITIVOS), cancelada);
    return;
  }
  for (const auto& texto : textos) {
    _enviar(bot, chat_id, texto, cancelada);
  }
}

}  // namespace tarnel
