#pragma once
// The two text layouts of the stored objects and the one reader for them.
// Both layouts write UTF-8 as itself (no \u escapes) and the bare NaN token;
// the reader accepts NaN and reads doubles to full precision.

#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include "storage/EscritorJsonIndentado.h"

namespace tarnel {

inline constexpr unsigned kFlagsEscrituraJson = rapidjson::kWriteNanAndInfFlag;
// Iterative, so that deeply nested input cannot exhaust the stack.
inline constexpr unsigned kFlagsLecturaJson =
    rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;

// The compact layout onto any RapidJSON output stream; the indented one is
// EscritorJsonIndentado.
template <typename Stream>
using EscritorJsonCompacto =
    rapidjson::Writer<Stream, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator, kFlagsEscrituraJson>;

// No whitespace between tokens.
std::string to_json_compacto(const rapidjson::Value& valor);
// Two spaces of indentation per level, one item per line.
std::string to_json_indentado(const rapidjson::Value& valor);
// Throws std::runtime_error naming the offset and the fault.
rapidjson::Document parse_json(std::string_view texto);

// The member `clave` of `v`; nullptr when `v` is no object or lacks it.
const rapidjson::Value* miembro_json(const rapidjson::Value& v, const char* clave);
// The text of the member `clave` of `v`, whole (an escaped NUL included);
// absent when there is no such member or it is no string.
std::optional<std::string> texto_miembro_json(const rapidjson::Value& v, const char* clave);

}  // namespace tarnel
