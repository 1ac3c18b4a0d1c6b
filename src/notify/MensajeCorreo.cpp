/*
 * Builds the complete text of an e-mail in memory, headers first and then the body and attachments
 * in base64. componer_mime drives the rest: it encodes the subject, formats the date, and wraps
 * the parts in a multipart only when there are attachments. Nothing here reads the clock or a
 * random source, so the same MensajeCorreo gives the same bytes, which lets a retry repeat the
 * message exactly.
 */
#include "notify/MensajeCorreo.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "foundations/base64.h"

namespace tarnel {

namespace {

// Control characters, line breaks included, fail this test as well as bytes above 0x7e. An empty
// text passes.
bool es_ascii_imprimible(std::string_view texto) {
  for (const char c : texto) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e) {
      return false;
    }
  }
  return true;
}

// Bytes of the UTF-8 character that starts with `c` (1 for a stray byte).
std::size_t largo_caracter(unsigned char c) {
  // The lead byte alone decides: 0xc3 gives 2, 0xe2 gives 3, 0xf0 gives 4. Continuation bytes
  // (0x80 to 0xbf) and 0xf8 upwards count as 1, so a caller stepping through damaged text still
  // moves on.
  if (c >= 0xf0 && c <= 0xf7) {
    return 4;
  }
  if (c >= 0xe0) {
    return c <= 0xef ? 3 : 1;
  }
  return c >= 0xc0 ? 2 : 1;
}

// The 64-bit FNV-1a hash. Unlike std::hash its result is fixed by the algorithm, so identifiers
// built from it stay the same after a restart.
std::uint64_t fnv1a(std::string_view texto) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : texto) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// `digitos` is a minimum width filled with zeros: 255 gives "ff" with 1 and "00000000000000ff"
// with 16. The array holds the 16 digits of the largest value and the final zero.
std::string hex(std::uint64_t v, int digitos) {
  std::array<char, 17> texto{};
  std::snprintf(texto.data(), texto.size(), "%0*llx", digitos, static_cast<unsigned long long>(v));
  return texto.data();
}

// Body text in its canonical form: every line ended by CRLF.
std::string con_crlf(std::string_view texto) {
  std::string salida;
  salida.reserve(texto.size() + texto.size() / 32 + 2);
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // The CR of a CRLF pair is skipped because the LF after it writes both, so "a\r\nb" and "a\nb"
    // both become "a\r\nb\r\n". A CR on its own is kept.
    if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
      continue;
    }
    if (texto[i] == '\n') {
      salida += "\r\n";
    } else {
      salida += texto[i];
    }
  }
  if (!salida.ends_with("\r\n")) {
    salida += "\r\n";
  }
  return salida;
}

// A file name parameter: quoted when it is plain ASCII, else RFC 2231's
// percent-encoded UTF-8.
std::string parametro_nombre(const char* parametro, std::string_view nombre) {
  // Quotes and backslashes would need escaping inside the quoted form, so such names take the
  // encoded one: "informe 1.pdf" stays quoted, while "año.pdf" becomes name*=UTF-8''a%C3%B1o.pdf.
  const bool sencillo = es_ascii_imprimible(nombre) && nombre.find_first_of("\"\\%*'") == std::string_view::npos;
  if (sencillo) {
    return std::string(parametro) + "=\"" + std::string(nombre) + "\"";
  }
  std::string codificado;
  for (const char c : nombre) {
    const auto u = static_cast<unsigned char>(c);
    const bool libre = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                       std::string_view("-._~").find(c) != std::string_view::npos;
    if (libre) {
      codificado += c;
    } else {
      std::array<char, 4> trozo{};
      std::snprintf(trozo.data(), trozo.size(), "%%%02X", u);
      codificado += trozo.data();
    }
  }
  return std::string(parametro) + "*=UTF-8''" + codificado;
}

std::string lista(const std::vector<std::string>& direcciones) {
  std::string salida;
  for (const auto& d : direcciones) {
    salida += (salida.empty() ? "" : ", ") + d;
  }
  return salida;
}

}  // namespace

std::string codificar_encabezado(std::string_view texto) {
  // Plain text holding "=?" is encoded too, or a reader could take it for an encoded word.
  if (es_ascii_imprimible(texto) && texto.find("=?") == std::string_view::npos) {
    return std::string(texto);
  }
  // "=?UTF-8?B?" + 60 base64 characters + "?=" is 72: 45 bytes a word at most.
  constexpr std::size_t BYTES_PALABRA = 45;
  std::string salida;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fin = inicio;
    while (fin < texto.size()) {
      const std::size_t n = largo_caracter(static_cast<unsigned char>(texto[fin]));
      // A character has at most 4 bytes, so at least one fits in each word and the outer loop
      // advances. Fifty "ñ" (100 bytes) split into 44, 44 and 12 bytes, since a 23rd character
      // would reach 46.
      if (fin + n - inicio > BYTES_PALABRA) {
        break;
      }
      fin += n;
    }
    // A last character cut short announces more bytes than are left, which would carry `fin` past
    // the end.
    fin = std::min(fin, texto.size());
    if (!salida.empty()) {
      salida += "\r\n ";
    }
    salida += "=?UTF-8?B?" + base64(texto.substr(inicio, fin - inicio)) + "?=";
    inicio = fin;
  }
  return salida;
}

std::string fecha_correo(std::int64_t unix_seconds) {
  using namespace std::chrono;
  // The table starts on Thursday because day 0, 1 January 1970, was one.
  constexpr std::array<const char*, 7> dias = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  constexpr std::array<const char*, 12> meses = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const sys_seconds t{seconds{unix_seconds}};
  const auto dia = floor<days>(t);
  const year_month_day fecha{dia};
  const hh_mm_ss hora{t - dia};
  const auto n_dia = dia.time_since_epoch().count();
  // The remainder of a negative day is negative in C++, hence the added 7: day -1 gives 6, "Wed".
  // floor above likewise keeps the time of day from going negative before 1970.
  const auto dia_semana = static_cast<std::size_t>(((n_dia % 7) + 7) % 7);
  std::array<char, 40> texto{};
  std::snprintf(texto.data(), texto.size(), "%s, %02u %s %04d %02d:%02d:%02d +0000", dias[dia_semana],
                static_cast<unsigned>(fecha.day()), meses[static_cast<unsigned>(fecha.month()) - 1],
                static_cast<int>(fecha.year()), static_cast<int>(hora.hours().count()),
                static_cast<int>(hora.minutes().count()), static_cast<int>(hora.seconds().count()));
  return texto.data();
}

// Depends on its arguments alone, so a retry must pass the same `clave` and `hora` to keep the id.
// A sender without "@" gets a domain under the reserved "invalid" name.
std::string id_mensaje(std::string_view clave, std::int64_t hora, std::string_view remitente) {
  const auto arroba = remitente.rfind('@');
  const std::string_view dominio = arroba == std::string_view::npos ? "tarnel.invalid" : remitente.substr(arroba + 1);
  return hex(fnv1a(clave), 16) + "." + hex(static_cast<std::uint64_t>(hora), 1) + "@" + std::string(dominio);
}

std::string componer_mime(const MensajeCorreo& m) {
  std::string salida;
  salida += "From: Tarnel <" + m.remitente + ">\r\n";
  salida += "To: " + lista(m.para) + "\r\n";
  salida += "Subject: " + codificar_encabezado(m.asunto) + "\r\n";
  salida += "Date: " + fecha_correo(m.hora) + "\r\n";
  salida += "Message-ID: <" + m.id + ">\r\n";
  salida += "MIME-Version: 1.0\r\n";
  // This block carries its own headers and blank line, so it serves both as the end of a simple
  // message and as the first part of a multipart one.
  const std::string texto_parte =
      "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      base64_en_lineas(con_crlf(m.cuerpo));
  if (m.adjuntos.empty()) {
    salida += texto_parte;
    return salida;
  }
  // Base64 never holds "=_", so the boundary cannot occur inside a part.
  const std::string limite = "=_tarnel_" + hex(fnv1a(m.id), 16);
  salida += "Content-Type: multipart/mixed; boundary=\"" + limite + "\"\r\n\r\n";
  salida += "--" + limite + "\r\n" + texto_parte;
  for (const auto& adjunto : m.adjuntos) {
    salida += "--" + limite + "\r\n";
    salida += "Content-Type: " + adjunto.tipo + "; " + parametro_nombre("name", adjunto.nombre) + "\r\n";
    salida += "Content-Transfer-Encoding: base64\r\n";
    salida += "Content-Disposition: attachment; " + parametro_nombre("filename", adjunto.nombre) + "\r\n\r\n";
    // The next delimiter follows directly, so the encoded data has to end with its own line break.
    salida += base64_en_lineas(adjunto.datos);
  }
  salida += "--" + limite + "--\r\n";
  return salida;
}

}  // namespace tarnel
