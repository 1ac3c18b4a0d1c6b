/*
 * Keeps the token in the Secret Service and gives the caller only a reference for its file, the
 * mark followed by the bot name. `recuperar` turns that reference back into the name and looks the
 * item up with the same schema and attribute that stored it, so changing either would leave stored
 * tokens unfound. Both open the service, build the attribute table and make one blocking call, and
 * a failure becomes a std::runtime_error. Owning pointers release the GLib objects when one is
 * thrown.
 */
#include "notify/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <stdexcept>

namespace tarnel {

namespace {

constexpr const char* ESQUEMA = "es.tarnel.BotToken";
constexpr const char* ATRIBUTO_BOT = "bot";

// Built once, on first use, and kept until the process ends, so the returned pointer stays valid.
// The zeroed struct leaves the next attribute name null, which ends the attribute list.
const SecretSchema* esquema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = ESQUEMA;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = ATRIBUTO_BOT;
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GHashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;

std::string detalle(const ErrorPtr& error) {
  return error && error->message != nullptr ? std::string(error->message) : std::string("error desconocido");
}

ServicePtr abrir(ErrorPtr& error) {
  GError* raw = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &raw);
  // The C call needs a plain GError pointer to fill in; ownership passes to `error` straight
  // afterwards, and null means no error.
  error.reset(raw);
  return ServicePtr(service);
}

// The attribute table borrows `bot`; it must outlive the table.
std::unique_ptr<GHashTable, GHashTableUnref> atributos(const std::string& bot) {
  // No destroy functions are given, so releasing the table frees neither the key nor the value.
  std::unique_ptr<GHashTable, GHashTableUnref> tabla(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(tabla.get(), const_cast<char*>(ATRIBUTO_BOT), const_cast<char*>(bot.c_str()));
  return tabla;
}

}  // namespace

std::string SecretServiceStore::proteger(const std::string& nombre, const std::string& secreto) {
  const TextosSecreto textos = textos_secreto(nombre);
  const std::string error_base = "No se pudo guardar " + textos.objeto +
                                 " de forma segura: el servicio de secretos del sistema "
                                 "(Secret Service) no está disponible";
  ErrorPtr error;
  const ServicePtr service = abrir(error);
  if (!service) {
    throw std::runtime_error(error_base + " (" + detalle(error) + ").");
  }
  const auto attrs = atributos(nombre);
  const std::unique_ptr<SecretValue, SecretValueUnref> valor(
      secret_value_new(secreto.data(), static_cast<gssize>(secreto.size()), "text/plain"));
  GError* raw = nullptr;
  // Storing with attributes that already match an item updates it, so a second token for the same
  // bot replaces the first.
  const gboolean ok = secret_service_store_sync(service.get(), esquema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                textos.etiqueta.c_str(), valor.get(), nullptr, &raw);
  error.reset(raw);
  if (!ok) {
    throw std::runtime_error(error_base + " (" + detalle(error) + ").");
  }
  return std::string(MARCA_SECRET_SERVICE) + nombre;
}

std::string SecretServiceStore::recuperar(const std::string& nombre, std::string_view protegido) {
  // "secret-service:bot1" gives "bot1", which is used even if `nombre` differs. A field without
  // the mark, or with nothing after it, falls back to `nombre`.
  std::string bot(protegido.starts_with(MARCA_SECRET_SERVICE) ? protegido.substr(MARCA_SECRET_SERVICE.size())
                                                              : std::string_view{});
  if (bot.empty()) {
    bot = nombre;
  }
  const TextosSecreto textos = textos_secreto(bot);
  const std::string error_base =
      "No se pudo leer " + textos.objeto_guardado + " en el servicio de secretos del sistema (Secret Service)";
  ErrorPtr error;
  const ServicePtr service = abrir(error);
  if (!service) {
    throw std::runtime_error(error_base + " (" + detalle(error) + ").");
  }
  const auto attrs = atributos(bot);
  GError* raw = nullptr;
  const std::unique_ptr<SecretValue, SecretValueUnref> valor(
      secret_service_lookup_sync(service.get(), esquema(), attrs.get(), nullptr, &raw));
  error.reset(raw);
  // A lookup that finds nothing returns null without setting an error, so a failed call and an
  // absent item are told apart here and get different messages.
  if (error) {
    throw std::runtime_error(error_base + " (" + detalle(error) + ").");
  }
  if (!valor) {
    throw std::runtime_error(error_base + ": no hay " + textos.ninguno + ".");
  }
  gsize largo = 0;
  const gchar* datos = secret_value_get(valor.get(), &largo);
  // The bytes still belong to `valor`, so they are copied before it is released; the explicit
  // length keeps any null byte inside the token.
  return std::string(datos, largo);
}

bool SecretServiceStore::reconoce(std::string_view campo) const { return campo.starts_with(MARCA_SECRET_SERVICE); }

std::shared_ptr<SecretStore> default_secret_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace tarnel
