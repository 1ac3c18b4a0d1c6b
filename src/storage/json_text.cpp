/*
 * Turns RapidJSON values into text and back, and looks up members without assuming their type.
 * Both layouts send the value's events through a writer into a memory buffer. texto_miembro_json
 * treats a wrong type like an absent member, so a caller that must tell them apart starts from
 * miembro_json.
 */
#include "storage/json_text.h"

#include <stdexcept>

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>

namespace tarnel {

std::string to_json_compacto(const rapidjson::Value& valor) {
  rapidjson::StringBuffer buffer;
  EscritorJsonCompacto<rapidjson::StringBuffer> escritor(buffer);
  valor.Accept(escritor);
  return {buffer.GetString(), buffer.GetSize()};
}

std::string to_json_indentado(const rapidjson::Value& valor) {
  rapidjson::StringBuffer buffer;
  EscritorJsonIndentado<rapidjson::StringBuffer> escritor(buffer);
  valor.Accept(escritor);
  return {buffer.GetString(), buffer.GetSize()};
}

rapidjson::Document parse_json(std::string_view texto) {
  rapidjson::Document documento;
  // The length is passed on, so the view need not end in a NUL.
  documento.Parse<kFlagsLecturaJson>(texto.data(), texto.size());
  if (documento.HasParseError()) {
    throw std::runtime_error("JSON no valido en la posicion " + std::to_string(documento.GetErrorOffset()) + ": " +
                             rapidjson::GetParseError_En(documento.GetParseError()));
  }
  return documento;
}

// The pointer refers into v and lasts no longer than it; with duplicate keys the first member
// counts.
const rapidjson::Value* miembro_json(const rapidjson::Value& v, const char* clave) {
  if (!v.IsObject()) {
    return nullptr;
  }
  const auto it = v.FindMember(clave);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

std::optional<std::string> texto_miembro_json(const rapidjson::Value& v, const char* clave) {
  const rapidjson::Value* m = miembro_json(v, clave);
  if (m == nullptr || !m->IsString()) {
    return std::nullopt;
  }
  return std::string(m->GetString(), m->GetStringLength());
}

}  // namespace tarnel
