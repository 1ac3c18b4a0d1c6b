/*
 * Builds the names of the guard's two objects from the application id. The id is read one UTF-8
 * code point at a time and unfit characters become underscores before a fixed suffix is added, so
 * two starts with the same id arrive at the same names.
 */
#include "shell/SingleInstanceGuard.h"

#include <clocale>
#include <cwctype>

namespace tarnel {

namespace {

constexpr char32_t kInvalid = 0xFFFD;

// Decodes one UTF-8 sequence at text[i]; an invalid byte reads as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return lead < 0x80 ? lead : kInvalid;
  }
  // Keeps only the lead byte's payload bits. For 0xC3 0xA1, extra is 1, the mask is 0x1F and cp
  // starts at 3; the loop then adds 0x21 and gives U+00E1.
  char32_t cp = lead & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Skips only the lead byte, so a valid character right after a broken sequence is still
      // read.
      ++i;
      return kInvalid;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

bool is_letter_or_digit(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  }
#ifdef _WIN32
  return std::iswalnum(static_cast<std::wint_t>(cp)) != 0;
#else
  // Classified by Unicode, not by whatever locale the process runs in.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // If the locale could not be created, characters beyond ASCII count as neither letter nor digit.
  return utf8 != static_cast<locale_t>(nullptr) && iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
#endif
}

}  // namespace

std::string SingleInstanceGuard::sanitised_id(std::string_view application_id) {
  std::string out;
  for (std::size_t i = 0; i < application_id.size();) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(application_id, i);
    if (is_letter_or_digit(cp) || cp == '.' || cp == '-' || cp == '_') {
      out.append(application_id.substr(start, i - start));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

std::string SingleInstanceGuard::mutex_name(std::string_view application_id) {
  return sanitised_id(application_id) + ".Singleton.v1";
}

std::string SingleInstanceGuard::event_name(std::string_view application_id) {
  return sanitised_id(application_id) + ".Show.v1";
}

}  // namespace tarnel
