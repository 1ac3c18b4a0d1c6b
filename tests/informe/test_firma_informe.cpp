/*
 * Checks who may sign a report and what a signature leaves behind. The first group works on the
 * signers' table alone: password storage, refused registrations and the lock after wrong
 * passwords. The second generates a one-day report in its set-up, signs it through the report
 * service, and compares the PDF's text, the service's verdict on the file and the audit trail.
 * Both run on the fixture's manual clock, so lock times and signature times are exact and move
 * only where a test moves them.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <fstream>

#include "audit/resumen_hex.h"
#include "foundations/constants.h"
#include "foundations/time_texts.h"
#include "informe/Firmantes.h"
#include "informe_prueba.h"
#include "support/file_bytes.h"
#include "support/qt/QtTestApplication.h"

namespace tarnel {
namespace {

using Resultado = Firmantes::Resultado;

constexpr const char* CLAVE_ANA = "frio-seguro-1";
constexpr const char* CLAVE_LUIS = "camara-2-ok!";

// Drops blanks at the start of a line and all but the first of a run, so that the column spacing
// of the layout does not matter: "a   b" becomes "a b". A single blank before a line end stays.
std::string compacto(std::string texto) {
  std::string out;
  for (const char c : texto) {
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) {
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

class FirmantesTest : public ::testing::Test {
 protected:
  void SetUp() override { firmantes.crear_tabla(); }

  // Declared before the signers, whose initializer takes the database path and the clock from it.
  test::CarpetaInforme carpeta;
  Firmantes firmantes{carpeta.bd(), carpeta.reloj()};
};

TEST_F(FirmantesTest, KeepsOnlyASaltedSlowHashOfThePassword) {
  // The blanks around the name are not part of it: the signer is found below without them, though
  // only with the same capitals.
  firmantes.dar_de_alta("  Ana Pérez ", CLAVE_ANA);
  // The same password on purpose, so that only the salt can make the two hashes differ.
  firmantes.dar_de_alta("Luis Gil", CLAVE_ANA);
  EXPECT_TRUE(firmantes.existe("Ana Pérez"));
  EXPECT_FALSE(firmantes.existe("ana pérez"));
  SQLite::Database bd(carpeta.bd().string());
  SQLite::Statement s(bd, "SELECT nombre, sal, hash, iteraciones FROM firmantes ORDER BY nombre");
  std::vector<std::string> hashes;
  while (s.executeStep()) {
    EXPECT_GE(s.getColumn(3).getInt64(), 200000);
    const auto sal = resumen_desde_hex(s.getColumn(1).getString());
    ASSERT_TRUE(sal);
    // Recomputed with the row's own salt and iteration count, so the check still holds if the
    // count is raised above 200000.
    EXPECT_EQ(s.getColumn(2).getString(),
              a_hex(pbkdf2_hmac_sha256(CLAVE_ANA, *sal, static_cast<std::uint32_t>(s.getColumn(3).getInt64()))));
    hashes.push_back(s.getColumn(2).getString());
  }
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_NE(hashes[0], hashes[1]) << "the same password, another salt";
  // Looks through each file directly in the data folder, so that the password would also be found
  // in whatever SQLite keeps beside the database.
  for (const auto& f : std::filesystem::directory_iterator(carpeta.datos())) {
    EXPECT_FALSE(contiene(test::file_bytes(f.path()), CLAVE_ANA)) << f.path();
  }
  EXPECT_EQ(firmantes.comprobar("Ana Pérez", CLAVE_ANA).resultado, Resultado::correcta);
  EXPECT_EQ(firmantes.comprobar("Nadie", CLAVE_ANA).resultado, Resultado::desconocido);
}

TEST_F(FirmantesTest, RefusesAnEmptyNameAShortPasswordOrASecondFirstUse) {
  firmantes.dar_de_alta("Ana Pérez", CLAVE_ANA);
  struct Caso {
    const char* nombre;
    const char* contrasena;
  };
  // In turn: a name that is empty once trimmed, a password of five characters, and a name that is
  // already registered.
  for (const Caso& c : {Caso{"  ", CLAVE_ANA}, Caso{"Luis Gil", "corta"}, Caso{"Ana Pérez", "otra-clave-larga"}}) {
    EXPECT_THROW(firmantes.dar_de_alta(c.nombre, c.contrasena), std::invalid_argument) << c.nombre;
  }
  // The refused second registration must not have replaced the first password.
  EXPECT_EQ(firmantes.comprobar("Ana Pérez", CLAVE_ANA).resultado, Resultado::correcta);
}

TEST_F(FirmantesTest, ThreeWrongPasswordsLockTheSignerForFifteenMinutes) {
  firmantes.dar_de_alta("Ana Pérez", CLAVE_ANA);
  auto c = firmantes.comprobar("Ana Pérez", "mal-1");
  EXPECT_EQ(c.resultado, Resultado::incorrecta);
  EXPECT_EQ(c.intentos_restantes, 2);
  EXPECT_EQ(firmantes.comprobar("Ana Pérez", "mal-2").intentos_restantes, 1);
  // Taken before the third wrong password, because the lock is counted from that attempt: 15 * 60
  // = 900 seconds later.
  const std::int64_t ahora = carpeta.reloj()->wall_seconds();
  c = firmantes.comprobar("Ana Pérez", "mal-3");
  EXPECT_EQ(c.resultado, Resultado::bloqueado);
  EXPECT_TRUE(c.bloqueo_nuevo);
  EXPECT_EQ(c.hasta, ahora + 15 * 60);
  EXPECT_TRUE(contiene(Firmantes::texto(c, "Ana Pérez"), "firma bloqueada hasta el"));

  // Locked, the right password is refused too; another signer is not.
  carpeta.reloj()->advance(14 * 60 + 59);
  // 899 of the 900 seconds have gone, one short of the end.
  c = firmantes.comprobar("Ana Pérez", CLAVE_ANA);
  EXPECT_EQ(c.resultado, Resultado::bloqueado);
  // Only the attempt that sets the lock reports it as new; later ones just meet it.
  EXPECT_FALSE(c.bloqueo_nuevo);
  firmantes.dar_de_alta("Luis Gil", CLAVE_LUIS);
  EXPECT_EQ(firmantes.comprobar("Luis Gil", CLAVE_LUIS).resultado, Resultado::correcta);
  // Another program's view of the same table holds the lock as well.
  EXPECT_EQ(Firmantes(carpeta.bd(), carpeta.reloj()).comprobar("Ana Pérez", CLAVE_ANA).resultado, Resultado::bloqueado);

  // Second 900 is the lock's end itself and already counts as unlocked.
  carpeta.reloj()->advance(1);
  // Once it has run out, the count starts again.
  c = firmantes.comprobar("Ana Pérez", "mal-4");
  EXPECT_EQ(c.resultado, Resultado::incorrecta);
  EXPECT_EQ(c.intentos_restantes, 2);
  EXPECT_EQ(firmantes.comprobar("Ana Pérez", CLAVE_ANA).resultado, Resultado::correcta);
  // A right password clears the wrong ones before it.
  EXPECT_EQ(firmantes.comprobar("Ana Pérez", "mal-5").intentos_restantes, 2);
}

// ---- signing reports ------------------------------------------------------------------

class FirmaInforme : public ::testing::Test {
 protected:
  // A start-up record and one day of samples every ten minutes, 144 in all, at 4.5 °C except for
  // sample 70, which is 9 °C at 11:40 and so above the limit of 8 °C.
  void SetUp() override {
    test::ensure_qt_application();
    const std::int64_t dia = parse_local_time("12/03/2025 00:00:00", "%d/%m/%Y %H:%M:%S").value();
    std::vector<test::Fila> filas = {{0, dia - 600, test::crudo(5), std::nullopt}};
    for (std::int64_t i = 0; i < 144; ++i) {
      filas.push_back({i + 1, dia + i * 600, test::crudo(i == 70 ? 9 : 4.5), std::nullopt});
    }
    mac = carpeta.guardar("Cámara 1", TIPO_DISPOSITIVO_TEMPERATURA, filas, test::crudo(8), test::crudo(2));
    // Midnight two days after the reported day begins, so the period is over. It must be set
    // before the report is generated, since that time is written into it.
    carpeta.reloj()->set_wall(dia + 2 * 86400);
    periodo = *PeriodoInforme::de({2025, 3, 12}, {2025, 3, 12});
    // Last, because it needs the stored logger, the period and the clock.
    original = generar();
  }

  std::filesystem::path generar() {
    const auto ruta = carpeta.salida() / servicio.nombre_fichero(carpeta.store(), mac, periodo);
    EXPECT_TRUE(servicio.generar(carpeta.store(), mac, periodo, ruta));
    return ruta;
  }

  ServicioInformes::Firma firma(const std::filesystem::path& origen, const char* nombre, const char* clave,
                                const char* significado, const char* motivo) const {
    return {origen, std::nullopt, nombre, clave, significado, motivo};
  }

  // The service is initialized from the folder, so the folder has to stay declared first.
  test::CarpetaInforme carpeta;
  ServicioInformes servicio = carpeta.servicio();
  Mac mac;
  PeriodoInforme periodo;
  std::filesystem::path original;
};

TEST_F(FirmaInforme, SigningTwiceWritesTwoNewFilesEachCarryingEveryEarlierSignature) {
  const std::int64_t t1 = carpeta.reloj()->wall_seconds();
  // Nobody has registered a signer here: the first signature under a name also sets that name's
  // password.
  const auto v1 = servicio.firmar(firma(original, "Ana Pérez", CLAVE_ANA, "Revisado", "Revisión mensual"));
  EXPECT_EQ(v1.ruta.filename(), "Cámara 1 - 2025-03-12 a 2025-03-12 - firma 1.pdf");
  EXPECT_EQ(v1.firmas, 1);
  // An hour apart, so that a signature shown with the other one's time would be noticed.
  carpeta.reloj()->advance(3600);
  const std::int64_t t2 = carpeta.reloj()->wall_seconds();
  // Signs the first signed file, not the original; that is how the second file comes to hold both
  // signatures.
  const auto v2 = servicio.firmar(firma(v1.ruta, "Luis Gil", CLAVE_LUIS, "Aprobado", "Conforme"));
  EXPECT_EQ(v2.ruta.filename(), "Cámara 1 - 2025-03-12 a 2025-03-12 - firma 2.pdf");

  // Each version, checked: the file says since when it is unchanged.
  const std::string generado = timestamp_to_string(t1);
  // The clock has not moved between the set-up and the first signature, so t1 is the generation
  // time as well.
  EXPECT_EQ(servicio.comprobar(original), "Informe sin cambios desde su generación el " + generado);
  EXPECT_EQ(servicio.comprobar(v1.ruta),
            "Informe sin cambios desde la firma de Ana Pérez (Revisado) el " + timestamp_to_string(t1));
  EXPECT_EQ(servicio.comprobar(v2.ruta),
            "Informe sin cambios desde la firma de Luis Gil (Aprobado) el " + timestamp_to_string(t2));

  const std::string texto0 = compacto(test::texto_pdf(original));
  const std::string texto2 = compacto(test::texto_pdf(v2.ruta));
  EXPECT_TRUE(contiene(texto0, "Firmas\nSin firmas."));
  EXPECT_TRUE(contiene(texto2, "Ana Pérez " + timestamp_to_string(t1) + " Revisado Revisión mensual")) << texto2;
  EXPECT_TRUE(contiene(texto2, "Luis Gil " + timestamp_to_string(t2) + " Aprobado Conforme"));
  // What was signed is what was generated: the same content, to its generation time.
  const auto firmas = texto2.find("Firmas\n");
  ASSERT_NE(firmas, std::string::npos);
  // Compared only up to the first page number, since what follows it, such as the page total and
  // the signatures, may differ between the two files.
  EXPECT_TRUE(contiene(texto0, texto2.substr(0, texto2.find("Página 1 de"))));

  // The trail has who, what it means and why, and both files' digests.
  const auto entrada = carpeta.auditoria()->ultima(accion_auditoria::FIRMA_INFORME);
  // The latest signing entry is the second one, so its origin is the first signed file's digest
  // and its result the second's.
  ASSERT_TRUE(entrada);
  EXPECT_EQ(entrada->motivo, "Conforme");
  // The address {25, 3, 17, 10, 0, 1} written with two digits for each part.
  EXPECT_EQ(entrada->dispositivo, "250317100001");
  for (const std::string& parte : std::vector<std::string>{"\"firmante\":\"Luis Gil\"", "\"significado\":\"Aprobado\"",
                                  "\"origen\":\"" + a_hex(v1.sha256) + "\"", "\"sha256\":\"" + a_hex(v2.sha256) + "\""}) {
    EXPECT_TRUE(contiene(entrada->detalle, parte)) << parte << " in " << entrada->detalle;
  }
}

TEST_F(FirmaInforme, OneByteChangedIsAnUnknownReportThatCannotBeSigned) {
  const auto v1 = servicio.firmar(firma(original, "Ana Pérez", CLAVE_ANA, "Revisado", ""));
  for (const auto& ruta : {original, v1.ruta}) {
    std::string bytes = test::file_bytes(ruta);
    // Flips the lowest bit of the middle byte, so the content surely differs while the length
    // stays the same.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    const auto cambiado = carpeta.salida() / ("cambiado " + ruta.filename().string());
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // they are checked.
    std::ofstream(cambiado, std::ios::binary) << bytes;
    EXPECT_EQ(servicio.comprobar(cambiado), std::nullopt) << ruta;
    try {
      servicio.firmar(firma(cambiado, "Ana Pérez", CLAVE_ANA, "Aprobado", ""));
      ADD_FAILURE() << "signed a changed file";
    } catch (const RechazoInforme& e) {
      EXPECT_TRUE(contiene(e.what(), std::string(TEXTO_INFORME_DESCONOCIDO))) << e.what();
    }
  }
}

TEST_F(FirmaInforme, ARegeneratedReportStartsUnsigned) {
  servicio.firmar(firma(original, "Ana Pérez", CLAVE_ANA, "Revisado", ""));
  // Moves the clock so that the new report's generation time cannot be mistaken for the first
  // one's.
  carpeta.reloj()->advance(60);
  const auto otra = generar();
  EXPECT_TRUE(contiene(compacto(test::texto_pdf(otra)), "Firmas\nSin firmas."));
  EXPECT_EQ(servicio.comprobar(otra),
            "Informe sin cambios desde su generación el " + timestamp_to_string(carpeta.reloj()->wall_seconds()));
}

TEST_F(FirmaInforme, AWrongPasswordOrMeaningWritesNothingAndTheThirdWrongOneLocksTheSigner) {
  // Sets the password that the wrong ones below are measured against, and leaves a signed file
  // that the count after it includes.
  servicio.firmar(firma(original, "Ana Pérez", CLAVE_ANA, "Revisado", ""));
  const auto antes = std::distance(std::filesystem::directory_iterator(carpeta.salida()), {});
  // Gives the refusal's text, or "firmado" if the signature went through. An exception of another
  // type is not caught and fails the test.
  const auto rechazo = [&](const ServicioInformes::Firma& f) {
    try {
      servicio.firmar(f);
    } catch (const RechazoInforme& e) {
      return std::string(e.what());
    }
    return std::string("firmado");
  };
  // The password is right here, so only the meaning can be the reason for the refusal.
  EXPECT_TRUE(contiene(rechazo(firma(original, "Ana Pérez", CLAVE_ANA, "Leído", "")), "Revisado, Aprobado o Verificado"));
  EXPECT_TRUE(contiene(rechazo(firma(original, "Ana Pérez", "mal", "Aprobado", "")), "2 intentos más"));
  EXPECT_TRUE(contiene(rechazo(firma(original, "Ana Pérez", "mal", "Aprobado", "")), "1 intento más"));
  EXPECT_TRUE(contiene(rechazo(firma(original, "Ana Pérez", "mal", "Aprobado", "")), "firma bloqueada"));
  // The right password does not help while the lock lasts.
  EXPECT_TRUE(contiene(rechazo(firma(original, "Ana Pérez", CLAVE_ANA, "Aprobado", "")), "firma bloqueada"));
  // Five refusals, and still the same number of files in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(carpeta.salida()), {}), antes);
  const auto bloqueo = carpeta.auditoria()->ultima(accion_auditoria::FIRMANTE_BLOQUEADO);
  ASSERT_TRUE(bloqueo);
  EXPECT_TRUE(contiene(bloqueo->detalle, "\"firmante\":\"Ana Pérez\""));
  // The full 900 seconds from the third wrong password, after which the right one signs again.
  carpeta.reloj()->advance(15 * 60);
  EXPECT_EQ(rechazo(firma(original, "Ana Pérez", CLAVE_ANA, "Aprobado", "")), "firmado");
}

}  // namespace
}  // namespace tarnel
