#pragma once
// The installation's Telegram bot: alarm and status texts to the subscribed
// chats, the bot's commands answered by long polling (acknowledging an
// excursion among them, from a command or the "Reconocer" button under its
// alarm), and the bot's files in the data folder ("mapaTokens.txt",
// "tokenLocal.txt" with the token kept by the platform's secret store,
// "listaRegistrados_python.json", "listaEscalado.json", "codigoAlta.txt").
//
// Threads: polling runs on "TelegramPolling"; sends run on the caller's thread
// and return when done (up to 8 s per chat). The subscriber list, the current
// bot and the polling state are guarded by the client's own lock, never held
// across a request. Device fields are read under the lock given in the options.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundations/Clock.h"
#include "foundations/Mac.h"
#include "foundations/thread_names.h"
#include "model/Dispositivo.h"
#include "notify/BotApi.h"
#include "audit/RegistroAuditoria.h"
#include "notify/CodigoAlta.h"
#include "notify/CanalAvisos.h"
#include "notify/FicheroTokenLocal.h"
#include "notify/LimiteIntentosAlta.h"
#include "notify/MapaTokens.h"
#include "notify/ReconocimientosBot.h"
#include "notify/SecretStore.h"
#include "notify/Token.h"

namespace tarnel {

// Test seams and wiring of TelegramClient; every member has a working default.
struct TelegramOpciones {
  std::string base_api = "https://api.telegram.org";
  // Certificates to trust instead of the system's store.
  std::optional<std::filesystem::path> ca_file;
  // Default: appdata_tarnel_dir().
  std::optional<std::filesystem::path> carpeta_datos;
  // Default: resource_dir().
  std::optional<std::filesystem::path> carpeta_recursos;
  // Default: default_secret_store().
  std::shared_ptr<SecretStore> secretos;
  // The pauses of the polling loop. Default: system_clock().
  std::shared_ptr<Clock> reloj;
  // The lock that serialises access to device fields (MapaStore::bloquear).
  // Default: none.
  std::function<std::unique_lock<std::recursive_mutex>()> bloquear_dispositivos;
  // More lines of a device's "/estado" answer (its record and open excursion),
  // asked with no lock held. Default: none.
  std::function<std::vector<std::string>(const Mac&)> lineas_estado;
  // Where a new bot and each chat subscribed or removed are noted (never a
  // token). Default: nowhere.
  std::shared_ptr<const RegistroAuditoria> auditoria;
  // What "/reconocer", "/pendientes" and the "Reconocer" button do, asked
  // on the polling thread with no lock held. Default: nothing to acknowledge.
  ReconocimientosBot reconocimientos;
};

// The chats that escalated alarms go to, beside the subscribers' file (whose
// legacy form stays a bare list): the same form, only subscribed chats count.
inline constexpr std::string_view FICHERO_ESCALADO = "listaEscalado.json";

class TelegramClient {
 public:
  using Opciones = TelegramOpciones;
  using Proveedor = std::function<std::vector<std::shared_ptr<Dispositivo>>()>;

  // Reads the bot map, the subscribers and the current bot; no network traffic.
  TelegramClient(Proveedor provider, LogFn log, Opciones opciones = {});
  // Stops polling and waits for the polling thread, whose pending request is abandoned.
  ~TelegramClient();
  TelegramClient(const TelegramClient&) = delete;
  TelegramClient& operator=(const TelegramClient&) = delete;

  // Starts polling when not running and a bot is set.
  void inicializar();
  // Polling ends; its pending request and every send in flight are
  // abandoned. Does not wait.
  void stop();
  bool is_inicializado() const;

  void cargar_tokens();
  // A subscriber file that is there but cannot be read is renamed aside (and
  // logged) and the list starts empty; one that cannot even be renamed is
  // never written over.
  void cargar_registrados();
  // Throws std::runtime_error when the file cannot be written, or is the
  // unreadable one that could not be set aside.
  void guardar_registrados() const;
  // The bot of "tokenLocal.txt", or nothing (a protected token that cannot be
  // recovered is logged and counts as nothing).
  std::optional<Token> dame_token_local() const;

  // One "getMe" with the candidate: true when the token works and the bot's
  // user name is missing, empty or equal to `bot.name` ignoring case.
  bool probar_token(const Token& bot) const;
  // Tests, stores, makes current and restarts polling. False when the test
  // fails (nothing changes). Errors storing the token reach the caller.
  bool aplicar_token_local(const Token& bot);
  // Adopts the provisioned bot of a newly paired logger when no bot is stored.
  // Errors storing the token reach the caller.
  void escribir_token_local(const Mac& mac);

  // "https://t.me/{bot}", or "El token no se ha establecido".
  std::string get_cadena_nombre_bot() const;
  // The current bot, for the setup dialog.
  std::optional<Token> token() const;
  // The subscription code that "/avisos" asks for, shown in «Configurar Telegram».
  std::string codigo_alta();
  // A copy of the subscribed chats, in subscription order.
  std::vector<std::int64_t> registrados() const;
  // The subscribed chats marked for escalation, in subscription order.
  std::vector<std::int64_t> escalado() const;
  // Marks or unmarks a chat for escalated alarms and writes the escalation
  // file; throws std::runtime_error when it cannot be written (the mark is
  // then as it was).
  void marcar_escalado(std::int64_t chat_id, bool escalar);
  // The name the chat last wrote under in this run (its title, or its
  // sender's name), if it wrote.
  std::optional<std::string> nombre_chat(std::int64_t chat_id) const;

  // Sends to every subscriber in turn; failures are logged per chat. A send
  // in flight is abandoned when `cancelada` turns true or `stop` is called,
  // and the chats after it are not tried: false then.
  bool send_text_all(const std::string& texto, const BotApi::Cancelacion& cancelada = {});
  // Sends to one chat; errors reach the caller. Nothing happens without a bot.
  // Abandoned like the sends above by `stop`.
  void send_text(std::int64_t chat_id, const std::string& texto);
  // The outbox's channel: each subscribed chat is a recipient (those marked
  // for escalation, of an escalated alarm; all but the one it came from, of
  // an acknowledgement), a message about an excursion carries its "Reconocer"
  // button, a message is delivered when the Bot API answers "ok": true, and a
  // chat that answers 403 (bot blocked, chat gone) is not tried again for it
  // (logged once). The client must outlive the channel's users.
  CanalAvisos canal_avisos();

 private:
  // The three below need _config_mutex.
  void _inicializar();
  void _iniciar_polling();
  void _hacer_actual(const Token& bot);

  void _polling(std::uint64_t generacion);
  bool _sigue(std::uint64_t generacion) const;
  void _pausa(double segundos, std::uint64_t generacion);
  void _atender(const Token& bot, const rapidjson::Value& update, const BotApi::Cancelacion& cancelada);
  void _atender_avisos(const Token& bot, std::int64_t chat_id, std::string_view codigo,
                       const BotApi::Cancelacion& cancelada);
  void _atender_baja(const Token& bot, std::int64_t chat_id, const BotApi::Cancelacion& cancelada);
  void _atender_estado(const Token& bot, std::int64_t chat_id, const BotApi::Cancelacion& cancelada);
  void _atender_boton(const Token& bot, const rapidjson::Value& consulta, const BotApi::Cancelacion& cancelada);
  // "/reconocer" with what follows it (a number, and maybe the comment).
  void _atender_reconocer(const Token& bot, const RemitenteTelegram& quien, std::string_view argumentos,
                          const BotApi::Cancelacion& cancelada);
  // Asks for the comment of excursion `numero`, unless it cannot be acknowledged.
  void _pedir_comentario(const Token& bot, const RemitenteTelegram& quien, std::int64_t numero,
                         const BotApi::Cancelacion& cancelada);
  void _reconocer(const Token& bot, const RemitenteTelegram& quien, std::int64_t numero, const std::string& comentario,
                  const BotApi::Cancelacion& cancelada);
  void _atender_pendientes(const Token& bot, std::int64_t chat_id, const BotApi::Cancelacion& cancelada);
  bool _esta_registrado(std::int64_t chat_id) const;
  void _enviar(const Token& bot, std::int64_t chat_id, const std::string& texto,
               const BotApi::Cancelacion& cancelada = {}) const;
  // Cancelled by `stop` from now on, or by `tambien`.
  BotApi::Cancelacion _cancelacion_envio(const BotApi::Cancelacion& tambien = {}) const;
  std::optional<Token> _leer_token_local() const;
  Entrega _entregar_aviso(const std::string& destino, const Aviso& aviso, const CanalAvisos::Cancelado& cancelado);

  Proveedor _provider;
  LogFn _log;
  std::filesystem::path _carpeta_datos;
  std::filesystem::path _carpeta_recursos;
  std::shared_ptr<Clock> _reloj;
  std::function<std::unique_lock<std::recursive_mutex>()> _bloquear_dispositivos;
  std::function<std::vector<std::string>(const Mac&)> _lineas_estado;
  std::shared_ptr<const RegistroAuditoria> _auditoria;
  // Notes an entry; a failure to write it is logged.
  void _anotar(std::string_view accion, const std::string& detalle) const;
  ReconocimientosBot _reconocimientos;
  BotApi _api;
  FicheroTokenLocal _fichero_token;
  CodigoAlta _codigo;
  // Wrong subscription codes per chat; the polling thread alone uses it.
  LimiteIntentosAlta _intentos_alta;
  // Per chat and user, the excursion whose comment their next text is; the polling thread alone uses it.
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> _esperan_comentario;

  // Serialises the changes of bot and polling (wizard, pairing, start, close).
  std::mutex _config_mutex;
  // Guards the fields below it.
  mutable std::mutex _mutex;
  std::optional<Token> _token;
  MapaTokens::Mapa _bot_map;
  std::vector<std::int64_t> _registrados;
  std::vector<std::int64_t> _escalado;
  std::map<std::int64_t, std::string> _nombres_chat;
  // The subscriber file could be neither read nor renamed aside.
  bool _registrados_intocables = false;
  std::int64_t _update_offset = 0;
  // Per chat, the last failure of an alarm logged, so that retries repeat no
  // line; and the chats whose 403 was logged.
  std::map<std::int64_t, std::string> _fallo_aviso;
  std::set<std::int64_t> _rechazan_avisos;
  std::thread _polling_thread;

  std::atomic<bool> _running{false};
  // Each polling thread polls only while the generation it started with is current.
  std::atomic<std::uint64_t> _generacion{0};
  // Sends started before the latest stop are abandoned.
  std::atomic<std::uint64_t> _paradas{0};
};

}  // namespace tarnel
