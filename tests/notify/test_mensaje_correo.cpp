/*
 * Feeds fixed input to the functions that build mail text and compares what they return; no test
 * here connects to a mail server. Dates, header values and message IDs are tested one function at
 * a time, then a filled-in MensajeCorreo goes through componer_mime and the whole result is
 * searched. The tests share no state, only the helper lineas, which cuts folded headers and whole
 * messages at their line ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "notify/MensajeCorreo.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Cuts at CRLF only, so a lone \n stays inside its piece. What follows the last CRLF is added even
// when empty: "a\r\n" gives "a" and "", and an empty text gives one empty piece.
std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> salida;
  std::size_t inicio = 0;
  for (auto fin = texto.find("\r\n"); fin != std::string::npos; fin = texto.find("\r\n", inicio)) {
    salida.push_back(texto.substr(inicio, fin - inicio));
    inicio = fin + 2;
  }
  salida.push_back(texto.substr(inicio));
  return salida;
}

TEST(MensajeCorreo, DatesAreUtcWithEnglishNames) {
  // The edges of the calendar arithmetic: the epoch, the leap day of a century year divisible by
  // 400, the last second of a year, 2^31 (one past a signed 32-bit time) and a negative time,
  // which must fall back into the previous day.
  const std::vector<std::pair<std::int64_t, std::string>> casos = {
      {0, "Thu, 01 Jan 1970 00:00:00 +0000"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 +0000"},
      {1735689599, "Tue, 31 Dec 2024 23:59:59 +0000"},
      {2147483648, "Tue, 19 Jan 2038 03:14:08 +0000"},
      {-1, "Wed, 31 Dec 1969 23:59:59 +0000"},
  };
  for (const auto& [t, esperado] : casos) {
    EXPECT_EQ(fecha_correo(t), esperado) << t;
  }
}

TEST(MensajeCorreo, PrintableAsciiHeadersStayAsTheyAre) {
  EXPECT_EQ(codificar_encabezado("[Tarnel] Alarma Temperatura 8.5 C"), "[Tarnel] Alarma Temperatura 8.5 C");
  // What a reader would take for an encoded word is encoded itself.
  EXPECT_THAT(codificar_encabezado("a =?UTF-8?B?eA==?= b"), StartsWith("=?UTF-8?B?"));
  // A folded value may hold CRLF of its own, followed by a space, so only a break directly before
  // "Bcc", which would begin a new header, is ruled out.
  EXPECT_THAT(codificar_encabezado("línea\r\nBcc: x@y.example"), Not(HasSubstr("\r\nBcc")));
}

// Long non-ASCII texts are split into encoded words of at most 75 characters on
// continuation lines, never inside a character (a reader decodes each word alone).
TEST(MensajeCorreo, EncodedWordsAreShortAndHoldWholeCharacters) {
  std::string texto;
  for (int i = 0; i < 30; ++i) {
    // Characters of one to four UTF-8 bytes, 18 bytes a round and 540 in all. The 12 characters of
    // framing leave room for 60 of base64, or 45 bytes, in a word, so at least 12 words are
    // needed.
    texto += "Cámara ñ€😀 ";
  }
  const auto palabras = lineas(codificar_encabezado(texto));
  ASSERT_GT(palabras.size(), 3U);
  for (std::size_t i = 0; i < palabras.size(); ++i) {
    // Continuation lines begin with the folding space, which is not part of the encoded word and
    // is dropped before measuring.
    const std::string palabra = i == 0 ? palabras[i] : palabras[i].substr(1);
    if (i > 0) {
      EXPECT_EQ(palabras[i][0], ' ');
    }
    EXPECT_LE(palabra.size(), 75U);
    EXPECT_THAT(palabra, StartsWith("=?UTF-8?B?"));
    EXPECT_TRUE(palabra.ends_with("?="));
  }
}

TEST(MensajeCorreo, MessageIdsAreStableAndCarryTheSendersDomain) {
  const auto id = id_mensaje("aviso 1", 1700000000, "tarnel@planta.example");
  EXPECT_EQ(id, id_mensaje("aviso 1", 1700000000, "tarnel@planta.example"));
  EXPECT_NE(id, id_mensaje("aviso 2", 1700000000, "tarnel@planta.example"));
  EXPECT_NE(id, id_mensaje("aviso 1", 1700000001, "tarnel@planta.example"));
  EXPECT_TRUE(id.ends_with("@planta.example"));
  EXPECT_EQ(id.find_first_of("<> \r\n"), std::string::npos);
}

TEST(MensajeCorreo, EveryLineEndsWithCrlfAndStaysShort) {
  MensajeCorreo m;
  m.remitente = "tarnel@planta.example";
  m.para = {"a@planta.example", "b@planta.example"};
  m.asunto = "[Tarnel] Alarma en Cámara 2";
  // Mixes a lone \n with a CRLF, which must both come out as one CRLF.
  m.cuerpo = "línea uno\nlínea dos\r\n" + std::string(300, 'x');
  m.hora = 1700000000;
  m.id = "abc@planta.example";
  // As a single line of base64 these 5000 bytes would take 6668 characters, far over the limit
  // checked below.
  m.adjuntos.push_back({"Cámara 2 - 2024-05.pdf", "application/pdf", std::string(5000, '\x01')});
  const std::string mime = componer_mime(m);
  // The first \n must belong to the first CRLF. A message without line breaks fails too, because
  // npos + 1 wraps to 0.
  EXPECT_EQ(mime.find('\n'), mime.find("\r\n") + 1);
  for (std::size_t i = 0; i < mime.size(); ++i) {
    if (mime[i] == '\n') {
      ASSERT_EQ(mime[i - 1], '\r') << i;
    }
    if (mime[i] == '\r') {
      ASSERT_EQ(mime[i + 1], '\n') << i;
    }
  }
  for (const auto& linea : lineas(mime)) {
    // 998 is the mail standard's limit for a line without its CRLF, which lineas has already
    // removed.
    EXPECT_LE(linea.size(), 998U);
  }
  EXPECT_THAT(mime, HasSubstr("To: a@planta.example, b@planta.example\r\n"));
  EXPECT_THAT(mime, HasSubstr("Content-Type: multipart/mixed; boundary="));
  EXPECT_THAT(mime, HasSubstr("filename*=UTF-8''C%C3%A1mara%202%20-%202024-05.pdf"));
}

}  // namespace
}  // namespace tarnel
