/*
 * Checks that the chain of hashed sample blocks keeps up with what a store does to its samples:
 * downloads, rewrites, removals, new identities, imports, a failed write and a killed process. The
 * tests open a MapaStore through RegistroPrueba on a database in a temporary directory, put
 * devices in it and write blocks with descargar, which needs the device to be there already. The
 * outcome is read back from the file, as rows of cadena_bloques or as the first line of the
 * verification.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "audit/registro_prueba.h"
#include "audit/resumen_hex.h"
#include "foundations/time_texts.h"
#include "support/TempDir.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::mac_n;
using test::muestra;

// Time of position 0. Samples made from it lie 60 seconds apart, so position 10 falls at T + 600.
constexpr std::int64_t T = 1742216400;

// Builds the device in memory only; nothing reaches the database until a store takes it with put.
// The samples cover desde to desde + muestras - 1, so a count of 3 from 10 gives positions 10, 11
// and 12.
std::shared_ptr<Dispositivo> dispositivo(const Mac& mac, std::int64_t muestras = 0, std::int64_t desde = 0) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac;
  d->configuracion.nombre = "Sala " + mac.to_decimal_string();
  for (std::int64_t p = desde; p < desde + muestras; ++p) {
    d->datos_tree.agregar_dato(muestra(2816 + static_cast<std::int32_t>(p % 50), T + 60 * p, true), p);
  }
  return d;
}

class CadenaBloquesTest : public ::testing::Test {
 protected:
  CadenaBloquesTest() : prueba(dir / "tarnel.db") {}

  // A downloaded block as the engine stores it: into the tree, then written through.
  static void descargar(MapaStore& store, const Mac& mac, std::int64_t desde, std::int64_t cuantas,
                        std::int32_t base = 2816) {
    // The lock covers both the change to the tree and the write. Some callers already hold it on
    // the same thread, so this relies on bloquear being re-entrant.
    const auto lock = store.bloquear();
    auto d = store.obtener(mac);
    std::vector<std::int64_t> posiciones;
    for (std::int64_t p = desde; p < desde + cuantas; ++p) {
      d->datos_tree.agregar_dato(muestra(base + static_cast<std::int32_t>(p % 50), T + 60 * p, true), p);
      posiciones.push_back(p);
    }
    store.guardar_datos(*d, posiciones);
  }

  std::int64_t enlaces() const { return prueba.contar("SELECT COUNT(*) FROM cadena_bloques"); }
  // The block count is of blocks in force, which falls below enlaces() once a block has been
  // rewritten.
  std::string integro(std::int64_t muestras, std::int64_t bloques) const {
    return "Registro íntegro: " + std::to_string(muestras) + " muestras en " + std::to_string(bloques) + " bloques";
  }

  // Declared before prueba because the constructor takes the database path from it. It is also
  // destroyed later, so the directory outlives what uses the file.
  test::TempDir dir;
  test::RegistroPrueba prueba;
};

TEST_F(CadenaBloquesTest, EachDownloadedBlockAppendsOneLinkAfterTheLastOne) {
  const auto store = prueba.abrir();
  store->put(mac_n(1), dispositivo(mac_n(1)));
  descargar(*store, mac_n(1), 0, 234);
  descargar(*store, mac_n(1), 234, 234);
  EXPECT_EQ(enlaces(), 2);
  EXPECT_THAT(prueba.primera_linea(), StartsWith(integro(468, 2)));
  SQLite::Database bd(prueba.registro->ruta_bd(), SQLite::OPEN_READONLY);
  SQLite::Statement s(bd, "SELECT desde, hasta, muestras, anterior, hash FROM cadena_bloques ORDER BY id");
  ASSERT_TRUE(s.executeStep());
  EXPECT_EQ(s.getColumn(0).getInt64(), 0);
  EXPECT_EQ(s.getColumn(1).getInt64(), 233);
  EXPECT_EQ(s.getColumn(2).getInt64(), 234);
  // Nothing comes before this link, so it carries the zero digest. The next one must carry this
  // link's hash, which is what ties the two together.
  EXPECT_EQ(s.getColumn(3).getString(), a_hex(RESUMEN_CERO));
  const std::string primero = s.getColumn(4).getString();
  ASSERT_TRUE(s.executeStep());
  EXPECT_EQ(s.getColumn(0).getInt64(), 234);
  EXPECT_EQ(s.getColumn(3).getString(), primero);
}

// What a store write may do to samples already in the chain.
TEST_F(CadenaBloquesTest, RewritesAppendALinkOnlyWhenReceivedValuesChange) {
  struct Caso {
    const char* nombre;
    std::function<void(MapaStore&, Dispositivo&)> reescribir;
    std::int64_t enlaces_nuevos;
  };
  // Every case starts from links 0-233 and 234-467. Writing 100-149 again with equal values adds
  // nothing, and 200-299 touches both links, which gives 2. In 400-499, positions 400-467 change
  // the second link and 468-499 are new, again 2.
  const std::vector<Caso> casos = {
      {"la misma pagina otra vez",
       [](MapaStore& store, Dispositivo&) { descargar(store, mac_n(1), 100, 50); }, 0},
      {"solo una hora calculada",
       [](MapaStore& store, Dispositivo& d) {
         // The first write takes the received time away from position 10 and the second puts back
         // T + 60 * 10. Each one changes what was received, so each appends a link.
         d.datos_tree.agregar_dato(muestra(2816 + 10, -1, false), 10);
         store.guardar_datos(d, std::vector<std::int64_t>{10});
         d.datos_tree.agregar_dato(muestra(2816 + 10, T + 600, true), 10);
         store.guardar_datos(d, std::vector<std::int64_t>{10});
       },
       2},
      {"una correccion", [](MapaStore& store, Dispositivo&) { descargar(store, mac_n(1), 10, 1, 3000); }, 1},
      {"un bloque que pisa dos", [](MapaStore& store, Dispositivo&) { descargar(store, mac_n(1), 200, 100, 3000); },
       2},
      {"dentro y fuera", [](MapaStore& store, Dispositivo&) { descargar(store, mac_n(1), 400, 100, 3000); }, 2},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    test::TempDir carpeta;
    test::RegistroPrueba registro(carpeta / "tarnel.db");
    const auto store = registro.abrir();
    store->put(mac_n(1), dispositivo(mac_n(1)));
    descargar(*store, mac_n(1), 0, 234);
    descargar(*store, mac_n(1), 234, 234);
    const auto antes = registro.contar("SELECT COUNT(*) FROM cadena_bloques");
    {
      // Held around the whole case because one of them edits the tree directly instead of going
      // through descargar.
      const auto lock = store->bloquear();
      caso.reescribir(*store, *store->obtener(mac_n(1)));
    }
    EXPECT_EQ(registro.contar("SELECT COUNT(*) FROM cadena_bloques") - antes, caso.enlaces_nuevos);
    EXPECT_THAT(registro.primera_linea(), StartsWith("Registro íntegro"));
  }
}

TEST_F(CadenaBloquesTest, ACorrectionReplacesItsLinkOverTheSameRange) {
  const auto store = prueba.abrir();
  store->put(mac_n(1), dispositivo(mac_n(1)));
  descargar(*store, mac_n(1), 0, 234);
  descargar(*store, mac_n(1), 10, 1, 3000);
  // Position 10 lies in block 0-233, so the correction appends a second row for that range and the
  // first row stays in the table. Verification still counts one block.
  EXPECT_EQ(prueba.contar("SELECT COUNT(*) FROM cadena_bloques WHERE desde = 0 AND hasta = 233"), 2);
  EXPECT_THAT(prueba.primera_linea(), StartsWith(integro(234, 1)));
}

// Everything the program does to a store leaves a chain that verifies.
TEST_F(CadenaBloquesTest, EveryStoreOperationKeepsTheChainVerifying) {
  struct Caso {
    const char* nombre;
    std::function<void(MapaStore&)> operacion;
    // Samples expected in the database afterwards. The start is 300 for the first device plus 50
    // for the second, so removing the first leaves 50.
    std::int64_t muestras;
  };
  // eliminar_datos deletes the stored rows but not the tree in memory, so a guardar after it
  // writes the 300 samples back and the total returns to 350. After a second put with 5 samples,
  // guardar leaves 5 + 50 = 55.
  const std::vector<Caso> casos = {
      {"eliminar", [](MapaStore& s) { s.remove(mac_n(1)); }, 50},
      {"borrar las muestras guardadas", [](MapaStore& s) { s.eliminar_datos(*s.obtener(mac_n(1))); }, 50},
      {"borrar y cerrar",
       [](MapaStore& s) {
         s.eliminar_datos(*s.obtener(mac_n(1)));
         s.guardar();
       },
       350},
      {"reidentificar", [](MapaStore& s) { s.reasignar_mac(mac_n(1), mac_n(3)); }, 350},
      {"reidentificar y volver",
       [](MapaStore& s) {
         s.reasignar_mac(mac_n(1), mac_n(3));
         s.reasignar_mac(mac_n(3), mac_n(1));
       },
       350},
      // The rows of the earlier object stay until the close rewrites the device.
      {"vincular de nuevo con menos muestras", [](MapaStore& s) { s.put(mac_n(1), dispositivo(mac_n(1), 5)); }, 350},
      {"vincular de nuevo y cerrar",
       [](MapaStore& s) {
         s.put(mac_n(1), dispositivo(mac_n(1), 5));
         s.guardar();
       },
       55},
      {"instantanea completa", [](MapaStore& s) { s.guardar_completo(); }, 350},
      {"cierre sin cambios", [](MapaStore& s) { s.guardar(); }, 350},
      {"cierre con cambios en memoria",
       [](MapaStore& s) {
         const auto lock = s.bloquear();
         auto d = s.obtener(mac_n(2));
         // Position 3 exists and is replaced, while 900 is new: 350 + 1 = 351. Neither goes
         // through guardar_datos, so the close itself has to store and chain them.
         d->datos_tree.agregar_dato(muestra(2600, T, true), 3);
         d->datos_tree.agregar_dato(muestra(2600, T, true), 900);
         d->datos_tree.interpolar_timestamps_por_bloques();
         s.guardar();
       },
       351},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    test::TempDir carpeta;
    test::RegistroPrueba registro(carpeta / "tarnel.db");
    const auto store = registro.abrir();
    store->put(mac_n(1), dispositivo(mac_n(1), 300));
    store->put(mac_n(2), dispositivo(mac_n(2)));
    descargar(*store, mac_n(2), 0, 50);
    caso.operacion(*store);
    // The cut at 30 bytes falls inside the word "muestras", before the block count, so the 0
    // passed here is never compared. The next check makes sure of the whole word.
    EXPECT_THAT(registro.primera_linea(), StartsWith(integro(caso.muestras, 0).substr(0, 30)));
    EXPECT_THAT(registro.primera_linea(), HasSubstr(std::to_string(caso.muestras) + " muestras"));
    // And so does the next load and close.
    const auto otra = registro.abrir();
    otra->guardar();
    EXPECT_THAT(registro.primera_linea(), StartsWith("Registro íntegro"));
  }
}

TEST_F(CadenaBloquesTest, ALegacyMapImportedIsChained) {
  // The map must be on disk before abrir, which imports it. The temporary stream closes at the end
  // of this statement, so the text is written out by then.
  std::ofstream(dir / "mapa_python.json") << R"({"version": 1, "dispositivos": {"1099512742681": {
    "configuracion": {"mac": "250317000001", "nombre": "Sala"},
    "datos_tree": [[0, {"temperatura": 2816, "timestamp": 1742216400, "timestamp_real": true}],
                   [1, {"temperatura": 2817, "temperatura_float": 99.0, "timestamp": 1742216460, "timestamp_real": true}]]}}})";
  const auto store = prueba.abrir();
  ASSERT_TRUE(store->mapa_importado());
  EXPECT_EQ(store->mapa_importado()->muestras, 2u);
  EXPECT_THAT(prueba.primera_linea(), StartsWith(integro(2, 1)));
  // Its stored numbers are not those of the raw values: kept as they came, unchecked.
  EXPECT_EQ(prueba.contar("SELECT derivadas FROM cadena_bloques"), 0);
}

TEST_F(CadenaBloquesTest, ADatabaseFromBeforeTheChainIsSealedOncePerDevice) {
  {
    // A store made directly, without seguir_muestras, writes samples but no links. The scope
    // closes it before the database is opened with a chain.
    MapaStore anterior(prueba.registro->ruta_bd());
    anterior.cargar();
    anterior.put(mac_n(1), dispositivo(mac_n(1), 5000));
    anterior.put(mac_n(2), dispositivo(mac_n(2), 3, 10));
  }
  EXPECT_EQ(prueba.primera_linea(),
            "la base de datos no tiene cadena todavía: Tarnel la sella la próxima vez que la abra");
  prueba.abrir();
  // Long records in links of at most 4096 samples, so that a correction rewrites little.
  EXPECT_EQ(prueba.contar("SELECT COUNT(*) FROM cadena_bloques WHERE nota = 'Registro anterior a la cadena: 5000 "
                          "muestras'"),
            2);
  EXPECT_EQ(prueba.contar("SELECT COUNT(*) FROM cadena_bloques WHERE nota = 'Registro anterior a la cadena: 3 "
                          "muestras'"),
            1);
  // Entries are made per device and not per link: two entries stand for three links.
  const auto entradas = prueba.registro->leer();
  ASSERT_EQ(entradas.size(), 2u);
  EXPECT_EQ(entradas[0].accion, "cadena_iniciada");
  EXPECT_EQ(entradas[0].dispositivo, mac_n(1).to_decimal_string());
  EXPECT_THAT(entradas[0].detalle, HasSubstr("\"texto\":\"Registro anterior a la cadena: 5000 muestras\""));
  // The 5000 samples split into 4096 + 904, and the other device's 3 need one link more, so 5003
  // samples lie in 3 blocks.
  EXPECT_THAT(prueba.primera_linea(), StartsWith(integro(5003, 3)));
  // Once only.
  prueba.abrir();
  EXPECT_EQ(prueba.registro->leer().size(), 2u);
  EXPECT_EQ(enlaces(), 3);
}

TEST_F(CadenaBloquesTest, AFailedWriteLeavesNoLink) {
  const auto store = prueba.abrir();
  store->put(mac_n(1), dispositivo(mac_n(1)));
  descargar(*store, mac_n(1), 0, 10);
  // Fails in the middle of block 10-19. In SQLite, ABORT undoes only the statement that raised it,
  // so positions 10 to 14 disappear only if the whole block is one transaction that gets rolled
  // back.
  prueba.editar("CREATE TRIGGER falla BEFORE INSERT ON muestras WHEN NEW.posicion = 15 "
                "BEGIN SELECT RAISE(ABORT, 'escritura rechazada'); END;");
  EXPECT_THROW(descargar(*store, mac_n(1), 10, 10), std::exception);
  EXPECT_EQ(enlaces(), 1);
  prueba.editar("DROP TRIGGER falla");
  EXPECT_THAT(prueba.primera_linea(), StartsWith(integro(10, 1)));
}

// A block found altered when the program rewrites it stays on record.
TEST_F(CadenaBloquesTest, RewritingAnAlteredBlockNotesTheBreak) {
  const auto store = prueba.abrir();
  store->put(mac_n(1), dispositivo(mac_n(1)));
  descargar(*store, mac_n(1), 0, 100);
  // Changes position 20 in the file without touching its link, so the hash of block 0-99 no longer
  // fits its rows.
  prueba.editar("UPDATE muestras SET temperatura_raw = 4000, temperatura = 31.3 WHERE posicion = 20");
  // The correction is to position 50, but both positions share block 0-99. The new link hashes the
  // altered row as well, so without a check of the old link first, the change at 20 would be taken
  // in unnoticed.
  descargar(*store, mac_n(1), 50, 1, 3000);
  const auto rotas = prueba.registro->leer();
  ASSERT_EQ(rotas.size(), 1u);
  EXPECT_EQ(rotas[0].accion, "cadena_rota");
  EXPECT_THAT(prueba.primera_linea(),
              HasSubstr("anota una rotura de la cadena de " + mac_n(1).to_decimal_string() +
                        ": el bloque 0-99 no coincidía con sus muestras guardadas antes de reescribirse"));
}

// The link commits with the block or not at all: a process killed at any
// moment of a download leaves a record that verifies.
TEST_F(CadenaBloquesTest, AProcessKilledWhileStoringLeavesAChainThatVerifies) {
  {
    // Closed again before the fork, since an open SQLite connection must not be carried into a
    // child process.
    const auto store = prueba.abrir();
    store->put(mac_n(1), dispositivo(mac_n(1)));
  }
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    // Never back into the test runner: only the kill ends it.
    try {
      const auto store = prueba.abrir();
      // Positions only grow, so no block is written twice and links and blocks in force stay equal
      // in number. The last check of the test depends on that.
      for (std::int64_t p = 0;; p += 50) {
        descargar(*store, mac_n(1), p, 50);
      }
    } catch (const std::exception& e) {
      // Leaves the error text where the parent can read it; it is printed if the child ended by
      // itself and not by the signal.
      std::ofstream(dir / "hijo.txt") << e.what();
    }
    ::_exit(1);
  }
  // Waits until some blocks are committed, so the kill lands while the child is still storing. If
  // the child fails early, this gives up after 60 seconds.
  EXPECT_TRUE(test::eventually([&] { return enlaces() >= 20; }, std::chrono::seconds(60)));
  ::kill(hijo, SIGKILL);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  EXPECT_TRUE(WIFSIGNALED(estado)) << test::file_bytes(dir / "hijo.txt");
  const auto lineas = prueba.verificar();
  EXPECT_THAT(lineas.front(), StartsWith("Registro íntegro"));
  EXPECT_THAT(lineas.front(), HasSubstr(std::to_string(enlaces()) + " bloques"));
}

}  // namespace
}  // namespace tarnel
