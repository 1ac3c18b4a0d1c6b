#include "ui/WindowStateFile.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "foundations/FicheroTemporal.h"
#include "foundations/lectura_fichero.h"
#include "foundations/folders.h"
#include "foundations/text.h"
#include "storage/EscritorJsonIndentado.h"

namespace tarnel {

namespace {

// Python's json accepts NaN and Infinity; so does this file.
constexpr unsigned kParseFlags =
    rapidjson::kParseNanAndInfFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

// The range is checked before the cast, so a number too large for int is refused instead of
// wrapping to another place.
std::optional<int> pixel(std::int64_t value) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// A whole number as int() takes it: integers, numbers truncated toward zero,
// texts of decimal digits with an optional sign and blanks around them.
std::optional<int> whole_number(const rapidjson::Value& value) {
  if (value.IsInt64()) {
    return pixel(value.GetInt64());
  }
  // Integers from 2^63 up are unsigned only; they skip this branch and end as no value.
  if (value.IsNumber() && !value.IsUint64()) {
    const double number = value.GetDouble();
    // The parser lets NaN and Infinity through, so they are stopped here. The bound also keeps the
    // cast to int64 defined; pixel() then applies the narrower int range. 12.9 becomes 12 and
    // -12.9 becomes -12.
    if (!std::isfinite(number) || std::fabs(number) > 1.0e15) {
      return std::nullopt;
    }
    return pixel(static_cast<std::int64_t>(std::trunc(number)));
  }
  if (value.IsString()) {
    std::string_view text = trim_blanks(std::string_view(value.GetString(), value.GetStringLength()));
    if (text.empty()) {
      return std::nullopt;
    }
    // from_chars takes a minus but no plus, so "+5" is read as "5". "+-5" keeps its plus and is
    // refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
      text.remove_prefix(1);
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be used up: "12px" stops at the "p" and is refused, and so is the text
    // "12.5", although the number 12.5 is accepted.
    if (error != std::errc{} || end != text.data() + text.size()) {
      return std::nullopt;
    }
    return pixel(number);
  }
  return std::nullopt;
}

// Null for a file that is absent, unreadable, refused or not JSON: the window
// is then placed as on a first start, and the close writes a new file.
rapidjson::Document parsed(const std::filesystem::path& path, const std::function<void(const std::string&)>& log) {
  rapidjson::Document document;
  std::optional<std::string> text;
  try {
    text = leer_json_ajustes(path);
  } catch (const FicheroRechazado& e) {
    if (log) {
      log("Estado de la ventana no leido: " + path_text(path) + " " + e.what() +
          "; la ventana se coloca como en el primer inicio y el fichero se reemplaza al cerrar");
    }
  } catch (const std::ios_base::failure&) {
    text.reset();  // opened but not readable: a folder by the file's name
  }
  const std::string_view json = text ? std::string_view(*text) : std::string_view();
  if (!text || document.Parse<kParseFlags>(json.data(), json.size()).HasParseError()) {
    document.SetNull();
  }
  return document;
}

// Replaces (or appends) one member of the file's object, keeping the rest;
// anything but an object is replaced by one. False when it cannot be written.
template <typename MakeValue>
bool write_member(const std::filesystem::path& path, std::string_view key, MakeValue&& make_value) {
  try {
    rapidjson::Document document = parsed(path, {});
    if (!document.IsObject()) {
      document.SetObject();
    }
    auto& allocator = document.GetAllocator();
    rapidjson::Value entry = make_value(allocator);
    const auto member = document.FindMember(rapidjson::StringRef(key.data(), key.size()));
    if (member != document.MemberEnd()) {
      member->value = entry;  // in place: the members keep their order
    } else {
      document.AddMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator), entry,
                         allocator);
    }
    rapidjson::StringBuffer buffer;
    EscritorJsonIndentado<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);

    FicheroTemporal temporal(path);
    {
      std::ofstream out(temporal.ruta(), std::ios::binary | std::ios::trunc);
      out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
      out.flush();
      if (!out) {
        return false;
      }
    }
    temporal.confirmar();
    return true;
  } catch (const std::exception&) {
    // Only what was being saved is lost.
    return false;
  }
}

}  // namespace

WindowStateFile::WindowStateFile(std::filesystem::path path, std::function<void(const std::string&)> log)
    : path_(std::move(path)), log_(std::move(log)) {}

std::optional<QPoint> WindowStateFile::read_position(std::string_view modo) const {
  const rapidjson::Document document = parsed(path_, log_);
  if (!document.IsObject()) {
    return std::nullopt;
  }
  const auto member = document.FindMember(rapidjson::StringRef(modo.data(), modo.size()));
  if (member == document.MemberEnd() || !member->value.IsObject()) {
    return std::nullopt;
  }
  const auto x = member->value.FindMember("x");
  const auto y = member->value.FindMember("y");
  if (x == member->value.MemberEnd() || y == member->value.MemberEnd()) {
    return std::nullopt;
  }
  const auto px = whole_number(x->value);
  const auto py = whole_number(y->value);
  if (!px || !py) {
    return std::nullopt;
  }
  return QPoint(*px, *py);
}

bool WindowStateFile::save_position(std::string_view modo, QPoint position) const {
  return write_member(path_, modo, [position](rapidjson::Document::AllocatorType& allocator) {
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("x", position.x(), allocator);
    entry.AddMember("y", position.y(), allocator);
    return entry;
  });
}

std::optional<bool> WindowStateFile::read_flag(std::string_view key) const {
  const rapidjson::Document document = parsed(path_, log_);
  if (!document.IsObject()) {
    return std::nullopt;
  }
  const auto member = document.FindMember(rapidjson::StringRef(key.data(), key.size()));
  if (member == document.MemberEnd() || !member->value.IsBool()) {
    return std::nullopt;
  }
  return member->value.GetBool();
}

bool WindowStateFile::save_flag(std::string_view key, bool value) const {
  return write_member(path_, key, [value](rapidjson::Document::AllocatorType&) { return rapidjson::Value(value); });
}

}  // namespace tarnel
