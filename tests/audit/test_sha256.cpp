/*
 * Checks SHA-256, HMAC and PBKDF2 against published vectors, and the conversion of digests to and
 * from hexadecimal. Messages pass through bytes as spans, and results are compared as lowercase
 * hex text. Sha256 is fed with anadir and closed with terminar, which also leaves it ready for
 * another message.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "audit/Sha256.h"
#include "audit/resumen_hex.h"

namespace tarnel {
namespace {

// A view, not a copy: the text must outlive the span. The length travels with it, so zero bytes
// inside a message count.
std::span<const std::uint8_t> bytes(std::string_view texto) {
  return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

// The message is a std::string because one of them is a million characters made at run time.
struct CasoSha {
  const char* nombre;
  std::string mensaje;
  const char* esperado;
};

// FIPS 180-2 examples, and the empty message.
const std::vector<CasoSha>& casos_sha() {
  // Order matters: FinishingStartsAgainEmpty takes index 0 as the empty message and index 1 as
  // "abc".
  static const std::vector<CasoSha> casos = {
      {"vacio", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"dos_bloques", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"millon_de_a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return casos;
}

TEST(Sha256, KnownDigestsInOneGoAndInPieces) {
  for (const auto& caso : casos_sha()) {
    SCOPED_TRACE(caso.nombre);
    EXPECT_EQ(a_hex(sha256(bytes(caso.mensaje))), caso.esperado);
    // Pieces of sizes that cross the 64-byte block in every way.
    Sha256 h;
    std::size_t hecho = 0;
    // Sizes run 1, 14, 27, 40, 53, 66, 79, 92, 105, then 105 % 97 + 13 = 21, so pieces fall on
    // both sides of 64. For the 56-byte message they are 1, 14, 27 and the 14 that remain. The
    // empty message skips the loop.
    for (std::size_t paso = 1; hecho < caso.mensaje.size(); paso = paso % 97 + 13) {
      const std::size_t n = std::min(paso, caso.mensaje.size() - hecho);
      h.anadir(std::string_view(caso.mensaje).substr(hecho, n));
      hecho += n;
    }
    EXPECT_EQ(a_hex(h.terminar()), caso.esperado);
  }
}

TEST(Sha256, FinishingStartsAgainEmpty) {
  Sha256 h;
  h.anadir(std::string_view("abc"));
  EXPECT_EQ(a_hex(h.terminar()), casos_sha()[1].esperado);
  // Nothing was added since the last terminar, so this is the digest of the empty message;
  // leftover state would give another value.
  EXPECT_EQ(a_hex(h.terminar()), casos_sha()[0].esperado);
  h.anadir(std::string_view("ab"));
  h.anadir(std::string_view("c"));
  EXPECT_EQ(a_hex(h.terminar()), casos_sha()[1].esperado);
}

// RFC 4231 cases 1, 2 and 6 (a key longer than the block is hashed first).
TEST(HmacSha256, Rfc4231Cases) {
  struct Caso {
    std::string clave;
    std::string datos;
    const char* esperado;
  };
  // The 131-byte key exceeds the 64-byte block and so takes the path that hashes the key first;
  // the other two are padded.
  const std::vector<Caso> casos = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.datos);
    EXPECT_EQ(a_hex(hmac_sha256(bytes(caso.clave), bytes(caso.datos))), caso.esperado);
  }
}

// The PBKDF2-HMAC-SHA-256 examples of RFC 7914 and the ones every library checks, first 32 bytes.
TEST(Pbkdf2HmacSha256, KnownKeys) {
  struct Caso {
    const char* contrasena;
    const char* sal;
    std::uint32_t iteraciones;
    const char* esperado;
  };
  for (const Caso& c : {Caso{"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
                        Caso{"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
                        Caso{"password", "salt", 4096,
                             "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
                        Caso{"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"}}) {
    SCOPED_TRACE(std::string(c.contrasena) + "/" + std::to_string(c.iteraciones));
    EXPECT_EQ(a_hex(pbkdf2_hmac_sha256(c.contrasena, bytes(c.sal), c.iteraciones)), c.esperado);
  }
  // At least one iteration is required; zero is refused with an exception instead of yielding a
  // key.
  EXPECT_THROW(pbkdf2_hmac_sha256("password", bytes("salt"), 0), std::runtime_error);
}

TEST(ResumenHex, ReadsBackWhatItWritesAndRefusesTheRest) {
  const Resumen r = sha256(bytes("abc"));
  EXPECT_EQ(resumen_desde_hex(a_hex(r)), r);
  std::string mayusculas = a_hex(r);
  for (char& c : mayusculas) {
    // Turns a to f into capitals and leaves digits alone, so reading is shown to accept either
    // case though a_hex writes lowercase.
    c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  EXPECT_EQ(resumen_desde_hex(mayusculas), r);
  EXPECT_EQ(resumen_desde_hex(a_hex(r).substr(0, 63)), std::nullopt);
  EXPECT_EQ(resumen_desde_hex(a_hex(r) + "0"), std::nullopt);
  // The length is right at 64 characters, so only the last one can be the reason for refusing it.
  EXPECT_EQ(resumen_desde_hex(std::string(63, '0') + "g"), std::nullopt);
  EXPECT_TRUE(es_hex("0aF9"));
  // Empty text does not count as hexadecimal, although it contains no wrong character.
  EXPECT_FALSE(es_hex(""));
  EXPECT_FALSE(es_hex("12 4"));
}

}  // namespace
}  // namespace tarnel
