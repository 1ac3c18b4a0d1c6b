/*
 * Plays the server side of a bot's HTTPS traffic, so that tests can script the answers and inspect
 * what was asked. One handler takes the requests, records each and picks the answer by method name
 * from state that the test changes through the setters. mutex_ guards that state, and cambio_
 * wakes whoever waits for a change in it: held handlers and the test's own esperar calls share it,
 * which is why notifications go to all waiters. A request is recorded before it is answered, so a
 * test can see one whose answer is still held.
 */
#include "support/botapi/BotApiFalsa.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tarnel::test {

namespace {

using namespace std::chrono_literals;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding: '+' is a space and "%41" is 4 * 16 + 1 = 65, an 'A'. A '%' without two hex
// digits after it is kept as it stands.
std::string decodificar(std::string_view texto) {
  std::string salida;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '+') {
      salida += ' ';
    } else if (texto[i] == '%' && i + 2 < texto.size() && hex(texto[i + 1]) >= 0 && hex(texto[i + 2]) >= 0) {
      salida += static_cast<char>(hex(texto[i + 1]) * 16 + hex(texto[i + 2]));
      i += 2;
    } else {
      salida += texto[i];
    }
  }
  return salida;
}

// "a=1&b" gives a = "1" and b = "". Names and values are decoded only after the split, so an
// encoded '&' or '=' stays inside its value. A repeated name keeps its last value.
std::map<std::string, std::string> formulario(std::string_view cuerpo) {
  std::map<std::string, std::string> salida;
  while (!cuerpo.empty()) {
    const auto fin = cuerpo.find('&');
    const auto par = cuerpo.substr(0, fin);
    const auto igual = par.find('=');
    salida[decodificar(par.substr(0, igual))] =
        igual == std::string_view::npos ? std::string() : decodificar(par.substr(igual + 1));
    cuerpo = fin == std::string_view::npos ? std::string_view{} : cuerpo.substr(fin + 1);
  }
  return salida;
}

// The result includes the surrounding quotes, so callers insert it into JSON as a complete value.
std::string json_texto(const std::string& texto) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(texto.c_str(), static_cast<rapidjson::SizeType>(texto.size()));
  return buffer.GetString();
}

// Text that does not start with a number gives 0, so a "getUpdates" without an offset confirms
// nothing.
std::int64_t entero(const std::string& texto) {
  std::int64_t valor = 0;
  std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return valor;
}

}  // namespace

std::string Peticion::parametro(const std::string& clave) const {
  const auto it = parametros.find(clave);
  return it == parametros.end() ? std::string() : it->second;
}

BotApiFalsa::BotApiFalsa(const std::filesystem::path& carpeta, const std::string& nombre)
    : certificado_(carpeta, nombre),
      servidor_(std::make_unique<httplib::SSLServer>(certificado_.certificado().c_str(),
                                                     certificado_.clave().c_str())) {
  if (!servidor_->is_valid()) {
    throw std::runtime_error("the test TLS server could not load its certificate");
  }
  // One request per connection: a client has to connect again for its next one.
  servidor_->set_keep_alive_max_count(1);
  const auto manejar = [this](const httplib::Request& req, httplib::Response& res) {
    Peticion p;
    p.verbo = req.method;
    // For "/bot12:ab/getMe" the two groups of the route are "12:ab" and "getMe".
    p.token = req.matches[1];
    p.metodo = req.matches[2];
    p.cuerpo = req.body;
    p.content_type = req.get_header_value("Content-Type");
    // Parameters are read from the body alone, not from a query string.
    p.parametros = formulario(req.body);
    registrar(p);

    int estado = 200;
    std::string cuerpo;
    if (p.metodo == "getMe") {
      const std::lock_guard lock(mutex_);
      const auto it = get_me_.find(p.token);
      if (it == get_me_.end()) {
        estado = 401;
        cuerpo = R"({"ok":false,"error_code":401,"description":"Unauthorized"})";
      } else {
        estado = it->second.first;
        cuerpo = it->second.second;
      }
    } else if (p.metodo == "getUpdates") {
      cuerpo = get_updates(p.token, entero(p.parametro("offset")), estado);
    } else if (p.metodo == "sendMessage") {
      std::function<void(const Peticion&)> accion;
      {
        // Status, body and action are copied together here, so a change made while this request is
        // held applies only to later ones. The action then runs without the lock, which lets it
        // call this object's own methods; with the lock held they would deadlock.
        const std::lock_guard lock(mutex_);
        estado = estado_envios_;
        cuerpo = cuerpo_envios_;
        accion = al_enviar_;
      }
      if (accion) {
        accion(p);
      }
      // An unreachable peer: no answer until released or the server stops.
      std::unique_lock lock(mutex_);
      cambio_.wait(lock, [this] { return parando_ || !envios_retenidos_; });
    } else if (p.metodo == "answerCallbackQuery") {
      cuerpo = R"({"ok":true,"result":true})";
    } else {
      estado = 404;
      cuerpo = R"({"ok":false,"error_code":404,"description":"Not Found"})";
    }
    bool eco = false;
    {
      const std::lock_guard lock(mutex_);
      eco = eco_;
    }
    // Replaces whatever error body was chosen above; successful answers stay as they are.
    if (estado >= 400 && eco) {
      cuerpo = R"({"ok":false,"description":"Fallo en )" + req.path + R"("})";
    }
    res.status = estado;
    res.set_content(cuerpo, "application/json");
  };
  servidor_->Get(R"(/bot([^/]+)/(\w+))", manejar);
  servidor_->Post(R"(/bot([^/]+)/(\w+))", manejar);
  // The system picks a free port, so several servers can run at once. Binding before the thread
  // starts means that the port is known, and a failure is thrown, in the constructor.
  puerto_ = servidor_->bind_to_any_port("127.0.0.1");
  if (puerto_ <= 0) {
    throw std::runtime_error("the test TLS server could not bind");
  }
  hilo_ = std::thread([this] { servidor_->listen_after_bind(); });
  // The constructor returns only once the server is running, so a test can connect straight away.
  while (!servidor_->is_running()) {
    std::this_thread::sleep_for(1ms);
  }
}

BotApiFalsa::~BotApiFalsa() {
  {
    // Held handlers must be let go before the join: the server's thread ends only after its
    // handlers do, and a held one waits for parando_ or a release. Setting the flag under the
    // mutex keeps a handler that is about to wait from missing it.
    const std::lock_guard lock(mutex_);
    parando_ = true;
  }
  cambio_.notify_all();
  servidor_->stop();
  hilo_.join();
}

std::string BotApiFalsa::base() const { return "https://127.0.0.1:" + std::to_string(puerto_); }

void BotApiFalsa::get_me(const std::string& token, int estado, std::string cuerpo) {
  const std::lock_guard lock(mutex_);
  get_me_[token] = {estado, std::move(cuerpo)};
}

void BotApiFalsa::bot(const std::string& token, const std::string& usuario) {
  // An empty name leaves the "username" member out instead of sending it empty.
  const std::string resultado = usuario.empty() ? R"({"id":1,"is_bot":true,"first_name":"Bot"})"
                                                : R"({"id":1,"is_bot":true,"first_name":"Bot","username":)" +
                                                      json_texto(usuario) + "}";
  get_me(token, 200, R"({"ok":true,"result":)" + resultado + "}");
}

std::int64_t BotApiFalsa::update(const std::string& token, const std::string& contenido) {
  std::int64_t id = 0;
  {
    const std::lock_guard lock(mutex_);
    // Numbering and queueing under one lock keeps each token's queue in ascending order, which
    // get_updates relies on when it drops from the front. The counter is shared by all tokens:
    // with 500 given to one, the next update of another is 501.
    id = siguiente_update_++;
    updates_[token].push_back({id, R"({"update_id":)" + std::to_string(id) +
                                       (contenido.empty() ? std::string() : "," + contenido) + "}"});
  }
  cambio_.notify_all();
  return id;
}

std::int64_t BotApiFalsa::mensaje(const std::string& token, std::int64_t chat, const std::string& texto,
                                  const std::string& nombre) {
  const std::string id = std::to_string(chat);
  return update(token, R"("message":{"message_id":7,"from":{"id":)" + id + R"(,"is_bot":false,"first_name":)" +
                           json_texto(nombre) + R"(},"chat":{"id":)" + id + R"(,"type":"private"},"date":1,"text":)" +
                           json_texto(texto) + "}");
}

std::int64_t BotApiFalsa::mensaje_de(const std::string& token, std::int64_t chat, std::int64_t de,
                                     const std::string& texto, const std::string& nombre) {
  // Sender and chat have separate ids here, unlike in mensaje, where one id serves for both.
  return update(token, R"("message":{"message_id":8,"from":{"id":)" + std::to_string(de) +
                           R"(,"is_bot":false,"first_name":)" + json_texto(nombre) + R"(},"chat":{"id":)" +
                           std::to_string(chat) + R"(,"type":"group"},"date":1,"text":)" + json_texto(texto) + "}");
}

std::int64_t BotApiFalsa::pulsacion(const std::string& token, std::int64_t chat, std::int64_t de,
                                    const std::string& datos, const std::string& nombre, const std::string& id) {
  return update(token, R"("callback_query":{"id":)" + json_texto(id) + R"(,"from":{"id":)" + std::to_string(de) +
                           R"(,"is_bot":false,"first_name":)" + json_texto(nombre) +
                           R"(},"message":{"message_id":3,"chat":{"id":)" + std::to_string(chat) +
                           R"(},"date":1,"text":"Alarma"},"chat_instance":"1","data":)" + json_texto(datos) + "}");
}

void BotApiFalsa::fallar_polls(const std::string& token, int n, int estado) {
  const std::lock_guard lock(mutex_);
  // Replaces any failures still pending for the token; 0 cancels them. A poll that is already
  // waiting is not affected.
  polls_fallidos_[token] = {n, estado};
}

void BotApiFalsa::retener_polls(const std::string& token, bool retener) {
  {
    const std::lock_guard lock(mutex_);
    if (retener) {
      retenidos_.insert(token);
    } else {
      retenidos_.erase(token);
    }
  }
  // Wakes the held polls so that they look again; after a release they answer even with an empty
  // list.
  cambio_.notify_all();
}

void BotApiFalsa::retener_envios(bool retener) {
  {
    const std::lock_guard lock(mutex_);
    envios_retenidos_ = retener;
  }
  cambio_.notify_all();
}

void BotApiFalsa::respuesta_envios(int estado, std::string cuerpo) {
  const std::lock_guard lock(mutex_);
  estado_envios_ = estado;
  cuerpo_envios_ = std::move(cuerpo);
}

void BotApiFalsa::al_enviar(std::function<void(const Peticion&)> accion) {
  const std::lock_guard lock(mutex_);
  al_enviar_ = std::move(accion);
}

void BotApiFalsa::eco_de_ruta(bool eco) {
  const std::lock_guard lock(mutex_);
  eco_ = eco;
}

std::string BotApiFalsa::get_updates(const std::string& token, std::int64_t offset, int& estado) {
  std::unique_lock lock(mutex_);
  // Checked before anything is confirmed, so a failed poll leaves the queue untouched and the
  // client can ask again with the same offset. A token seen for the first time gets a count of 0
  // and passes.
  if (auto& [fallos, estado_fallo] = polls_fallidos_[token]; fallos > 0) {
    --fallos;
    estado = estado_fallo;
    return R"({"ok":false,"error_code":)" + std::to_string(estado) + R"(,"description":"Internal Server Error"})";
  }
  // The reference stays good while the waits below release the lock: inserting other tokens into a
  // std::map does not move its elements, and no entry is erased.
  auto& cola = updates_[token];
  // As Telegram: asking for an offset confirms every update below it.
  while (!cola.empty() && cola.front().id < offset) {
    cola.pop_front();
  }
  const auto hay = [&] { return parando_ || !cola.empty(); };
  if (retenidos_.contains(token)) {
    // Waits without a time limit, for an update, a release or the server's stop.
    cambio_.wait(lock, [&] { return hay() || !retenidos_.contains(token); });
  } else {
    // Short, so that an idle client gets its empty list quickly and polls again.
    cambio_.wait_for(lock, 100ms, hay);
  }
  std::string resultado = R"({"ok":true,"result":[)";
  bool primero = true;
  for (const auto& u : cola) {
    // An update that arrives during the wait can still lie below the offset: with offset 502, a
    // new update 500 ends the wait but is left out of the answer.
    if (u.id >= offset) {
      resultado += (primero ? "" : ",") + u.json;
      primero = false;
    }
  }
  return resultado + "]}";
}

void BotApiFalsa::registrar(Peticion p) {
  {
    const std::lock_guard lock(mutex_);
    peticiones_.push_back(std::move(p));
  }
  cambio_.notify_all();
}

std::vector<Peticion> BotApiFalsa::peticiones() const {
  const std::lock_guard lock(mutex_);
  return peticiones_;
}

std::vector<Peticion> BotApiFalsa::peticiones(const std::string& metodo) const {
  std::vector<Peticion> salida;
  // Iterates over a copy made under the lock, so moving elements out leaves the record intact.
  for (auto& p : peticiones()) {
    if (p.metodo == metodo) {
      salida.push_back(std::move(p));
    }
  }
  return salida;
}

std::vector<std::string> BotApiFalsa::enviados_a(std::int64_t chat) const {
  std::vector<std::string> salida;
  for (const auto& p : peticiones("sendMessage")) {
    if (p.parametro("chat_id") == std::to_string(chat)) {
      salida.push_back(p.parametro("text"));
    }
  }
  return salida;
}

std::vector<Peticion> BotApiFalsa::mensajes_a(std::int64_t chat) const {
  std::vector<Peticion> salida;
  for (auto& p : peticiones("sendMessage")) {
    if (p.parametro("chat_id") == std::to_string(chat)) {
      salida.push_back(std::move(p));
    }
  }
  return salida;
}

// The condition runs with mutex_ held, so it must use only the list it is given; calling a method
// of this object that locks would deadlock. It is tested at once and again after each
// notification.
bool BotApiFalsa::esperar(const std::function<bool(const std::vector<Peticion>&)>& condicion) const {
  std::unique_lock lock(mutex_);
  return cambio_.wait_for(lock, 20s, [&] { return condicion(peticiones_); });
}

bool BotApiFalsa::esperar_envios(std::size_t n) const {
  // Counts from the start of the server, not from this call, so a test that waits twice must raise
  // n.
  return esperar([n](const std::vector<Peticion>& ps) {
    return static_cast<std::size_t>(std::count_if(ps.begin(), ps.end(), [](const Peticion& p) {
             return p.metodo == "sendMessage";
           })) >= n;
  });
}

bool BotApiFalsa::esperar_poll(const std::string& token, std::int64_t offset, std::size_t desde) const {
  const std::string texto = std::to_string(offset);
  return esperar([&](const std::vector<Peticion>& ps) {
    for (std::size_t i = desde; i < ps.size(); ++i) {
      // The offset is compared as text, so a poll that sent none does not match 0. `desde` is an
      // index into the record of all requests, whatever their method or token.
      if (ps[i].metodo == "getUpdates" && ps[i].token == token && ps[i].parametro("offset") == texto) {
        return true;
      }
    }
    return false;
  });
}

}  // namespace tarnel::test
