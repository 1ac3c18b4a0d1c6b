/*
 * Checks what verification says about an intact record and about altered ones, and what seals and
 * signatures add to it. The fixture builds one known history of samples, audit entries, a key and
 * two seals, and the expected texts rely on its exact ids and block ranges. Tests then edit the
 * database directly, verify it with or without the key or a head from the log, and compare whole
 * lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audit/DetalleAuditoria.h"
#include "audit/Sellador.h"
#include "audit/registro_prueba.h"
#include "audit/resumen_hex.h"
#include "foundations/time_texts.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::mac_n;
using test::muestra;

constexpr std::int64_t T = 1742216400;

// A 32-byte key that depends only on the seed: 7 is this computer's key in the fixture, and
// another seed gives a different key.
std::vector<std::uint8_t> clave(std::uint8_t semilla) { return std::vector<std::uint8_t>(32, semilla); }

// An installation with two loggers, a few audit entries, a key and two seals.
class VerificacionTest : public ::testing::Test {
 protected:
  VerificacionTest() : prueba(dir / "tarnel.db") {
    store = prueba.abrir();
    const auto& r = prueba.registro;
    r->anotar("inicio", std::nullopt, "");  // 1
    // Registered before the first seal, because verification looks for the key in the trail and
    // expects its signature on the seals that follow.
    sellador().registrar_clave();            // 2
    for (std::uint8_t n : {1, 2}) {
      auto d = std::make_shared<Dispositivo>();
      d->configuracion.mac = mac_n(n);
      store->put(mac_n(n), d);
    }
    // These three calls make links 0-99 and 100-199 for the first device and 0-49 for the second:
    // 250 samples in 3 blocks.
    descargar(mac_n(1), 0, 100);
    descargar(mac_n(1), 100, 100);
    descargar(mac_n(2), 0, 50);
    r->anotar("nombre", mac_n(1), DetalleAuditoria().cambio("nombre", "Sala", "Cámara").json(), "etiqueta nueva");  // 3
    // Kept because a later test cuts the trail after this entry: the head from here must still be
    // found, the one from ultimo_sello must not.
    primer_sello = *sellador().sellar();  // 4
    r->anotar("umbrales", mac_n(2), "");  // 5
    ultimo_sello = *sellador().sellar();  // 6
  }

  // Gives a fresh sealer on the same trail each time; the defaults sign with the key registered in
  // the constructor.
  Sellador sellador(Sellador::Firma firma = Sellador::Firma::con_clave, std::uint8_t semilla = 7) const {
    return {prueba.registro, firma, clave(semilla)};
  }

  void descargar(const Mac& mac, std::int64_t desde, std::int64_t cuantas) {
    const auto lock = store->bloquear();
    auto d = store->obtener(mac);
    std::vector<std::int64_t> posiciones;
    for (std::int64_t p = desde; p < desde + cuantas; ++p) {
      // The raw value grows with the position, so no two samples of a device are alike and
      // swapping two of them changes the data.
      d->datos_tree.agregar_dato(muestra(2816 + static_cast<std::int32_t>(p), T + 60 * p, true), p);
      posiciones.push_back(p);
    }
    store->guardar_datos(*d, posiciones);
  }

  // Someone with the file and the program, but not the key: the chain made again over altered samples.
  void rehacer_sin_la_clave(bool copiar_entrada_de_la_clave, Sellador::Firma firma) {
    // With cadena_version gone as well, the next opening takes the database for one from before
    // the chain and seals the altered samples anew. The result is consistent in itself, so only
    // the key can tell it apart.
    prueba.editar("UPDATE muestras SET temperatura_raw = 2000, temperatura = 15.6 WHERE posicion = 5; "
                  "DELETE FROM cadena_bloques; DELETE FROM auditoria; "
                  "DELETE FROM metadatos WHERE clave = 'cadena_version';");
    // The old store is closed before abrir makes the next one on the same file.
    store.reset();
    store = prueba.abrir();
    if (copiar_entrada_de_la_clave) {
      // Puts the entry of the expected key back, so that the check for a registered key passes and
      // the signature on the seal has to decide.
      prueba.registro->anotar("clave_sellado", std::nullopt, detalle_clave(clave(7)));
    }
    sellador(firma, 9).sellar();
  }

  // Takes the date from the clock as it stands now. It matches the stored one only because no test
  // here moves the clock after the fixture is built.
  std::string bloque(std::int64_t desde, std::int64_t hasta) const {
    return "el bloque " + std::to_string(desde) + "-" + std::to_string(hasta) + " guardado el " +
           timestamp_to_string(prueba.reloj->wall_seconds());
  }
  std::string sello(std::int64_t id) const {
    return "el sello " + std::to_string(id) + " del " + timestamp_to_string(prueba.reloj->wall_seconds());
  }

  test::TempDir dir;
  test::RegistroPrueba prueba;
  std::unique_ptr<MapaStore> store;
  CabezasSelladas primer_sello;
  CabezasSelladas ultimo_sello;
};

TEST_F(VerificacionTest, AnUntouchedRecordIsIntactAndSignedUpToItsLastSeal) {
  OpcionesVerificacion con_clave;
  con_clave.clave = clave(7);
  // Exactly these two lines, in this order: the state of the chains, then how far the signatures
  // reach. The six entries are the ones numbered in the constructor.
  EXPECT_THAT(prueba.verificar(con_clave),
              ElementsAre("Registro íntegro: 250 muestras en 3 bloques, 6 entradas de auditoría; cabeza " +
                              hex_corto(ultimo_sello.auditoria),
                          "Cabezas firmadas con la clave de este equipo hasta " + sello(6)));
  // Without the key the chains are checked all the same; the signatures are not.
  EXPECT_THAT(prueba.verificar(), ElementsAre(StartsWith("Registro íntegro: 250 muestras"),
                                              "Cabezas sin verificar: no hay clave de sellado"));
}

TEST_F(VerificacionTest, EachTamperingIsFoundAndNamed) {
  const std::string m1 = mac_n(1).to_decimal_string();
  struct Caso {
    const char* nombre;
    std::function<void()> alterar;
    // The only line expected. Several edits name a position without a mac and so hit both devices,
    // yet just the fault in the first device is reported.
    std::string fallo;
  };
  // A deleted link is noticed at its successor: with 0-99 gone, 100-199 points to a block that is
  // not there. In the records made again, abrir notes the two devices as entries 1 and 2 and the
  // copied key is 3, so the seal is number 4.
  const std::vector<Caso> casos = {
      {"una temperatura cambiada",
       [&] { prueba.editar("UPDATE muestras SET temperatura_raw = 4000, temperatura = 31.3 WHERE posicion = 5"); },
       "muestra 5 de " + m1 + ": no coincide con " + bloque(0, 99)},
      {"solo el numero en grados",
       [&] { prueba.editar("UPDATE muestras SET temperatura = 40.0 WHERE posicion = 5 AND mac = " +
                           std::to_string(mac_n(1).to_long())); },
       "muestra 5 de " + m1 + ": su temperatura o humedad guardada no es la de sus valores recibidos (" +
           bloque(0, 99) + ")"},
      {"una muestra borrada", [&] { prueba.editar("DELETE FROM muestras WHERE posicion = 7"); },
       "muestra 7 de " + m1 + ": falta en " + bloque(0, 99)},
      {"una muestra añadida",
       [&] {
         // Copies a genuine row to position 500, past the last link at 199. Its values are
         // consistent, so only its place outside every block gives it away.
         prueba.editar("INSERT INTO muestras SELECT mac, 500, temperatura_raw, temperatura, humedad_raw, humedad, "
                       "tiene_humedad, timestamp_raw, timestamp_real, timestamp_calculado, marca_periodo FROM muestras "
                       "WHERE posicion = 0 AND mac = " +
                       std::to_string(mac_n(1).to_long()));
       },
       "muestra 500 de " + m1 + ": no está en ningún bloque de la cadena"},
      {"dos muestras intercambiadas",
       [&] {
         // Moves one row through the spare position -3, so that the two never stand at the same
         // position during the exchange.
         prueba.editar("UPDATE muestras SET posicion = -3 WHERE posicion = 3; "
                       "UPDATE muestras SET posicion = 3 WHERE posicion = 4; "
                       "UPDATE muestras SET posicion = 4 WHERE posicion = -3;");
       },
       "muestra 3 de " + m1 + ": no coincide con " + bloque(0, 99)},
      {"una entrada de auditoria cambiada", [&] { prueba.editar("UPDATE auditoria SET motivo = 'otro' WHERE id = 3"); },
       "la entrada de auditoría 3 no coincide con su hash"},
      {"una entrada de auditoria borrada", [&] { prueba.editar("DELETE FROM auditoria WHERE id = 3"); },
       "falta la entrada de auditoría 3"},
      {"un eslabon de la cadena borrado", [&] { prueba.editar("DELETE FROM cadena_bloques WHERE id = 1"); },
       "la cadena de " + m1 + " está rota en " + bloque(100, 199) + ": no sigue al bloque anterior"},
      {"rehecha sin la clave", [&] { rehacer_sin_la_clave(false, Sellador::Firma::con_clave); },
       "la clave de sellado de este equipo no figura en el registro de auditoría"},
      {"rehecha con otra clave", [&] { rehacer_sin_la_clave(true, Sellador::Firma::con_clave); },
       sello(4) + " no lleva la firma de la clave de este equipo"},
      {"rehecha sin firmar", [&] { rehacer_sin_la_clave(true, Sellador::Firma::sin_almacen); },
       sello(4) + " no lleva la firma de la clave de este equipo"},
  };
  OpcionesVerificacion con_clave;
  con_clave.clave = clave(7);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    test::TempDir copia;
    // Copies the whole directory, not just the database file, so that files SQLite may keep beside
    // it are restored together with it.
    std::filesystem::copy(dir.path(), copia.path(), std::filesystem::copy_options::recursive |
                                                        std::filesystem::copy_options::overwrite_existing);
    caso.alterar();
    EXPECT_THAT(prueba.verificar(con_clave), ElementsAre(caso.fallo));
    // Back to the untouched record for the next case.
    store.reset();
    // The store was closed just above, so no connection is left on files that are about to be
    // deleted and replaced.
    std::filesystem::remove_all(dir.path());
    std::filesystem::copy(copia.path(), dir.path(), std::filesystem::copy_options::recursive);
    store = prueba.abrir();
  }
}

TEST_F(VerificacionTest, AHeadFromTheLogProvesNothingAfterItWasCutOff) {
  // The short form of the head, as the log line carries it; verification accepts it as well as the
  // full hash.
  const std::string logueada = hex_corto(ultimo_sello.auditoria);
  const auto con = [](std::string cabeza) {
    OpcionesVerificacion o;
    o.cabeza = std::move(cabeza);
    return o;
  };
  EXPECT_THAT(prueba.verificar(con(logueada))[1],
              "La cabeza pedida está en la cadena: entrada de auditoría 6 (sello del " +
                  timestamp_to_string(prueba.reloj->wall_seconds()) + ")");
  // The combined head of the devices can be looked up too and leads to the seal that holds it. The
  // substr(3) drops "el " from the text, leaving "sello 4 del ...".
  EXPECT_THAT(prueba.verificar(con(a_hex(primer_sello.dispositivos)))[1],
              "La cabeza pedida está en la cadena: cabezas de los dispositivos del " + sello(4).substr(3));
  // The last entries gone: what is left is a consistent chain, but not the head that was logged.
  prueba.editar("DELETE FROM auditoria WHERE id >= 5");
  EXPECT_THAT(prueba.primera_linea(), StartsWith("Registro íntegro"));
  // Entry 6 held this head and is gone, so the lookup fails although the remaining entries 1 to 4
  // chain correctly. That failure is then the whole answer.
  EXPECT_THAT(prueba.verificar(con(logueada)), ElementsAre("la cabeza " + logueada + " no está en la cadena"));
  std::string mayusculas = hex_corto(primer_sello.auditoria);
  for (char& c : mayusculas) {
    // The cast to unsigned char is needed because toupper is undefined for negative values. Entry
    // 4 survived the cut, so its head is still found, here in capitals.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  EXPECT_THAT(prueba.verificar(con(mayusculas))[1], HasSubstr("entrada de auditoría 4"));
}

TEST_F(VerificacionTest, SealsMadeBeforeTheKeyExistedNeedNoSignature) {
  test::TempDir otra;
  test::RegistroPrueba nueva(otra / "tarnel.db");
  nueva.abrir();
  // Uses a database of its own, since the fixture already registered a key ahead of its seals.
  Sellador(nueva.registro, Sellador::Firma::sin_almacen).sellar();  // 1
  Sellador con(nueva.registro, Sellador::Firma::con_clave, clave(3));
  con.registrar_clave();  // 2
  OpcionesVerificacion o;
  o.clave = clave(3);
  // Seal 1 is unsigned but older than the key's entry, so it is no fault; the second line just
  // says that no signed seal exists yet.
  EXPECT_THAT(nueva.verificar(o),
              ElementsAre(StartsWith("Registro íntegro"), "Ningún sello firmado con la clave de este equipo todavía"));
  con.sellar();  // 3
  EXPECT_THAT(nueva.verificar(o)[1], StartsWith("Cabezas firmadas con la clave de este equipo hasta el sello 3"));
  // A key that cannot be read makes no seal rather than an unsigned one.
  EXPECT_FALSE(Sellador(nueva.registro, Sellador::Firma::inaccesible).sellar());
  // Still the unsigned seal, the key and the signed seal: the sealer without access to its key
  // wrote no entry.
  EXPECT_EQ(nueva.registro->leer().size(), 3u);
}

TEST_F(VerificacionTest, ASealHoldsEveryDeviceHeadAndTheirCombinedHash) {
  const auto contenido = leer_detalle_sello(prueba.registro->ultima("sello")->detalle);
  ASSERT_TRUE(contenido);
  ASSERT_EQ(contenido->dispositivos.size(), 2u);
  EXPECT_EQ(contenido->combinado, ultimo_sello.dispositivos);
  // The combined hash can be worked out again from the device heads listed in the seal, so the two
  // parts of its detail confirm each other.
  EXPECT_EQ(combinar_cabezas(contenido->dispositivos), contenido->combinado);
  EXPECT_EQ(linea_cabezas(ultimo_sello.auditoria, ultimo_sello.dispositivos),
            "Cabeza de la cadena | auditoria=" + a_hex(ultimo_sello.auditoria).substr(0, 12) +
                " | dispositivos=" + a_hex(ultimo_sello.dispositivos).substr(0, 12));
  // A head that moves after the seal leaves the seal as it was and the record intact.
  descargar(mac_n(2), 50, 10);
  // 250 + 10 samples. The second device's head has moved on from the sealed one, which
  // verification accepts because the chain only grew.
  EXPECT_THAT(prueba.primera_linea(), StartsWith("Registro íntegro: 260 muestras"));
}

}  // namespace
}  // namespace tarnel
