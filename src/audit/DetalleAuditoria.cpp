/*
 * Builds the JSON text of an audit detail. Each ValorDetalle turns its value into JSON text on
 * construction, so the later steps only join strings. con and cambio collect key and text pairs in
 * call order, and json writes them out through escribir, nesting the old and new values as two
 * objects.
 */
#include "audit/DetalleAuditoria.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tarnel {

namespace {

template <typename F>
std::string con_escritor(F&& f) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  f(w);
  return {buffer.GetString(), buffer.GetSize()};
}

std::string cadena_json(std::string_view texto) {
  return con_escritor([&](auto& w) { w.String(texto.data(), static_cast<rapidjson::SizeType>(texto.size())); });
}

}  // namespace

ValorDetalle::ValorDetalle(std::nullptr_t) : texto_("null") {}
ValorDetalle::ValorDetalle(bool valor) : texto_(valor ? "true" : "false") {}
ValorDetalle::ValorDetalle(int valor) : texto_(std::to_string(valor)) {}
ValorDetalle::ValorDetalle(long valor) : texto_(std::to_string(valor)) {}
ValorDetalle::ValorDetalle(long long valor) : texto_(std::to_string(valor)) {}
ValorDetalle::ValorDetalle(unsigned long valor) : texto_(std::to_string(valor)) {}
ValorDetalle::ValorDetalle(unsigned long long valor) : texto_(std::to_string(valor)) {}
// NaN differs from itself, and infinity minus infinity is NaN, so one of the two tests sends each
// of them to null.
ValorDetalle::ValorDetalle(double valor)
    : texto_(con_escritor([&](auto& w) {
        // JSON has no NaN or infinity.
        if (valor == valor && valor - valor == 0) {
          w.Double(valor);
        } else {
          w.Null();
        }
      })) {}
ValorDetalle::ValorDetalle(std::string_view valor) : texto_(cadena_json(valor)) {}
// Without this overload a string literal would take the built-in pointer-to-bool conversion and be
// stored as true.
ValorDetalle::ValorDetalle(const char* valor) : texto_(cadena_json(valor)) {}
ValorDetalle::ValorDetalle(const std::string& valor) : texto_(cadena_json(valor)) {}

// The text is kept as it stands, neither parsed nor escaped, so it must be one complete JSON
// value.
ValorDetalle ValorDetalle::json(std::string texto) {
  ValorDetalle v;
  v.texto_ = std::move(texto);
  return v;
}

DetalleAuditoria& DetalleAuditoria::con(std::string_view clave, const ValorDetalle& valor) {
  propios_.emplace_back(std::string(clave), valor.texto());
  return *this;
}

DetalleAuditoria& DetalleAuditoria::cambio(std::string_view clave, const ValorDetalle& antes, const ValorDetalle& despues) {
  antes_.emplace_back(std::string(clave), antes.texto());
  despues_.emplace_back(std::string(clave), despues.texto());
  return *this;
}

void DetalleAuditoria::escribir(std::string& out, const Campos& campos) {
  out += '{';
  bool primero = true;
  for (const auto& [clave, valor] : campos) {
    if (!primero) {
      out += ',';
    }
    primero = false;
    out += cadena_json(clave);
    out += ':';
    // Already JSON text: escaping it here, as is done for the key, would quote numbers and nested
    // objects.
    out += valor;
  }
  out += '}';
}

std::string DetalleAuditoria::json() const {
  Campos todos = propios_;
  // cambio fills both lists together, so testing one is enough.
  if (!antes_.empty()) {
    std::string a;
    escribir(a, antes_);
    std::string d;
    escribir(d, despues_);
    todos.emplace_back("antes", std::move(a));
    todos.emplace_back("despues", std::move(d));
  }
  std::string out;
  escribir(out, todos);
  return out;
}

}  // namespace tarnel
