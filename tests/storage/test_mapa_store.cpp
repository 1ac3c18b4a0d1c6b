/*
 * Runs MapaStore on real files in temporary folders and judges the outcome from outside the store:
 * through separate SQLite connections, through the bytes of the JSON map, and through a second
 * store loaded from the same path, which stands for the next program start. The path under test
 * goes from a map or database on disk through cargar into shared device objects, and back by
 * single writes, by the close-time guardar or guardar_completo, and by the JSON export. Helpers at
 * the top build devices, dump tables and damage rows behind the store's back. Where the audit
 * chain takes part it is attached before cargar and verified after the changes. The last group
 * seeds folders and closes stores over them again and again, to compare what each close writes or
 * leaves alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "foundations/thread_names.h"
#include "audit/registro_prueba.h"
#include "support/muestras.h"
#include "storage/BdDanada.h"
#include "storage/MapaStore.h"
#include "storage/json_text.h"
#include "storage/record_dictionaries.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::mac_n;
using test::muestra;

// Base of the sample times: a built sample at position p is stamped T + 60 * p, so interpolated
// times can be worked out by hand. The map text of the earlier version repeats the same number as
// a literal, so the two must change together.
constexpr std::int64_t T = 1742216400;

// Builds the device in memory only; nothing is stored until a put. Positions run from 0 to
// muestras - 1, and each sample has its own temperature (2816 + p) and time, so a lost or swapped
// row shows up in a comparison.
std::shared_ptr<Dispositivo> dispositivo(const Mac& mac, std::optional<std::string> nombre = std::nullopt,
                                         std::int64_t muestras = 0) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac;
  d->configuracion.nombre = std::move(nombre);
  for (std::int64_t p = 0; p < muestras; ++p) {
    d->datos_tree.agregar_dato(muestra(2816 + static_cast<std::int32_t>(p), T + 60 * p, true), p);
  }
  return d;
}

// Replaces whatever the file held. Binary mode keeps the text byte for byte, which the later
// file_bytes comparisons rely on, and the temporary stream closes at the end of the statement, so
// the file is complete before the next line reads it.
void escribir_fichero(const std::filesystem::path& ruta, const std::string& texto) {
  std::ofstream(ruta, std::ios::binary) << texto;
}

// Every row of the device and sample tables as text, to compare database states.
std::vector<std::string> volcado(const std::filesystem::path& bd_ruta) {
  SQLite::Database bd(bd_ruta, SQLite::OPEN_READONLY);
  std::vector<std::string> filas;
  // Both queries are ordered, because SQLite promises no row order otherwise and two equal
  // databases could give different dumps.
  SQLite::Statement d(bd, "SELECT mac, datos_json FROM dispositivos ORDER BY mac");
  while (d.executeStep()) {
    filas.push_back(d.getColumn(0).getString() + " " + d.getColumn(1).getString());
  }
  // SELECT * takes in every column, so a column added to the samples joins the comparison without
  // a change here.
  SQLite::Statement m(bd, "SELECT * FROM muestras ORDER BY mac, posicion");
  while (m.executeStep()) {
    std::string fila;
    for (int i = 0; i < m.getColumnCount(); ++i) {
      // NULL gets a text of its own; read as a string it would be empty and could not be told from
      // an empty value.
      fila += (m.getColumn(i).isNull() ? std::string("NULL") : m.getColumn(i).getString()) + "|";
    }
    filas.push_back(fila);
  }
  return filas;
}

// Returns the first column of the first row as an integer. The connection is a fresh one, so it
// sees what the store has committed and nothing still pending.
std::int64_t contar(const std::filesystem::path& bd_ruta, const std::string& sql) {
  SQLite::Database bd(bd_ruta, SQLite::OPEN_READONLY);
  return bd.execAndGet(sql).getInt64();
}

// Changes the database behind the store's back. Without OPEN_CREATE a wrong path throws instead of
// leaving a new empty database, and exec accepts several statements separated by semicolons, which
// some callers use.
void ejecutar(const std::filesystem::path& bd_ruta, const std::string& sql) {
  SQLite::Database bd(bd_ruta, SQLite::OPEN_READWRITE);
  bd.exec(sql);
}

// Keeps the order it is given, so ElementsAre on the result checks the order of values() as well
// as its content.
std::vector<std::string> nombres(const std::vector<MapaStore::DispositivoPtr>& dispositivos) {
  std::vector<std::string> out;
  for (const auto& d : dispositivos) {
    out.push_back(d->configuracion.get_nombre());
  }
  return out;
}

// The audit chain over the samples, as the program attaches it: after every
// flow below it must still verify.
void encadenar(MapaStore& store) {
  // The audit record is opened on the store's own database path, so the chain and the samples it
  // covers live in the same file.
  store.seguir_muestras(
      std::make_shared<CadenaBloques>(std::make_shared<RegistroAuditoria>(store.ruta_bd(), test::autor_prueba())));
}

void cadena_integra(const std::filesystem::path& bd_ruta) {
  // The assertion comes before the dereference because there may be no result at all. The failure
  // text is built only when the check fails, so fallo is read only when there is one. A failed
  // ASSERT here leaves this helper, not the calling test.
  const auto r = verificar_registro(bd_ruta);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->integro()) << *r->fallo;
}

// Gives each test a folder of its own. Calling abrir twice in one test loads a second store from
// the same file, which is how a restart is played.
class MapaStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path bd() const { return dir / "tarnel.db"; }
  std::filesystem::path json() const { return dir / "mapa_python.json"; }
  std::unique_ptr<MapaStore> abrir() {
    auto store = std::make_unique<MapaStore>(bd());
    // The chain has to be attached before cargar, so that the load already runs with it.
    encadenar(*store);
    store->cargar();
    return store;
  }
  // The member hides the free function of the same name, so the call must be qualified to reach
  // the one that takes a path.
  void cadena_integra() const { tarnel::cadena_integra(bd()); }

  test::TempDir dir;
};

// One count covers three tables and two indexes, so it reaches 5 only when all of them exist. The
// last check holds that a first start with nothing to import writes no JSON map.
TEST_F(MapaStoreTest, FirstStartCreatesTheSchemaInWalMode) {
  const auto store = abrir();
  EXPECT_TRUE(store->values().empty());
  EXPECT_EQ(store->obtener(), nullptr);
  EXPECT_EQ(contar(bd(),
                   "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'table' AND name IN "
                   "('dispositivos', 'muestras', 'metadatos')) OR (type = 'index' AND name IN "
                   "('idx_muestras_timestamp_raw', 'idx_muestras_timestamp_calculado'))"),
            5);
  SQLite::Database conexion(bd(), SQLite::OPEN_READONLY);
  EXPECT_EQ(conexion.execAndGet("SELECT valor FROM metadatos WHERE clave = 'schema_version'").getString(), "1");
  EXPECT_EQ(conexion.execAndGet("PRAGMA journal_mode").getString(), "wal");
  EXPECT_FALSE(std::filesystem::exists(json()));
}

// The extension decides which of the two files the path names, whatever its case: a .json path
// gives a database with the same stem, and another extension is taken as the database, with the
// map under its fixed name in the same folder. The stores are only constructed, so the folder need
// not exist.
TEST(MapaStoreUbicacion, JsonOrDatabasePath) {
  const MapaStore por_json(std::filesystem::path("/d/Mapa.JSON"));
  EXPECT_EQ(por_json.ruta_json(), "/d/Mapa.JSON");
  EXPECT_EQ(por_json.ruta_bd(), "/d/Mapa.db");
  const MapaStore por_bd(std::filesystem::path("/d/datos.sqlite"));
  EXPECT_EQ(por_bd.ruta_bd(), "/d/datos.sqlite");
  EXPECT_EQ(por_bd.ruta_json(), "/d/mapa_python.json");
}

// A map written by an earlier version: samples with "timestamp" only, NaN
// humidities, devices without "ultima_lectura_confirmada" or "orden_alta".
constexpr const char* MAPA_ANTERIOR = R"({
  "version": 1,
  "dispositivos": {
    "9917315482393": {
      "configuracion": {"mac": "250317140509", "nombre": "Sala", "tipo_dispositivo": 2},
      "ultima_temp": "-0.01ºC",
      "ultima_humedad": "",
      "datos_tree": [
        [0, {"temperatura": 2816, "timestamp": 1742216400, "timestamp_real": true, "humedad": 4567, "humedad_float": 45.67, "tiene_humedad_flag": true}],
        [1, {"temperatura": 2817, "timestamp": 1742216460, "timestamp_real": false, "humedad": 65535, "humedad_float": NaN}],
        [2, {"temperatura": 2818, "timestamp": 1742216520, "timestamp_real": true, "humedad": 4600, "humedad_float": 46.0, "tiene_humedad_flag": true}],
        [3, {"temperatura": 2819, "timestamp": 1742216580, "timestamp_real": true, "humedad": 65535, "humedad_float": NaN}]
      ]
    },
    "1099512742681": {
      "configuracion": {"mac": "250317000001", "nombre": "Tarnel 2"},
      "ultima_temp": "21.5ºC"
    }
  }
})";

TEST_F(MapaStoreTest, ImportsALegacyMapAndKeepsTheFile) {
  escribir_fichero(json(), MAPA_ANTERIOR);
  const auto store = abrir();

  // Default names are numbered first.
  EXPECT_THAT(nombres(store->values()), ElementsAre("Tarnel 2", "Sala"));
  // The map's key is this identifier read as a number with its first byte lowest: 25 + 3 * 2^8 +
  // 17 * 2^16 + 14 * 2^24 + 5 * 2^32 + 9 * 2^40 = 9917315482393. The keys of the other maps and
  // the mac columns follow the same rule.
  const auto sala = store->obtener(Mac({25, 3, 17, 14, 5, 9}));
  ASSERT_NE(sala, nullptr);
  EXPECT_EQ(sala->orden_alta, 2);
  EXPECT_EQ(store->obtener(mac_n(1))->orden_alta, 1);
  // The old map lacks this member, and an absent one has to read as true.
  EXPECT_TRUE(store->obtener(mac_n(1))->ultima_lectura_confirmada);
  ASSERT_EQ(sala->datos_tree.size(), 4u);
  // Earlier sample form: an untrusted time became the calculated one, then was interpolated.
  EXPECT_EQ(sala->datos_tree.obtener(1)->timestamp, -1);
  // Position 1 lies halfway between trusted samples at T and T + 120, so interpolation gives T +
  // 60, the same time the old map carried.
  EXPECT_EQ(sala->datos_tree.obtener(1)->timestamp_calculado, T + 60);
  EXPECT_TRUE(std::isnan(sala->datos_tree.obtener(3)->humedad_float));
  // -0.01ºC of an earlier version was no reading: rebuilt from the newest usable sample.
  EXPECT_EQ(sala->ultima_temp, temperature_to_string(2819));
  EXPECT_EQ(sala->ultima_humedad, "");

  EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM dispositivos"), 2);
  EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM muestras"), 4);
  // Positions 1 and 3 carried a NaN humidity, which is stored as NULL.
  EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM muestras WHERE humedad IS NULL"), 2);
  EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM muestras WHERE timestamp_calculado = 1742216460"), 1);
  EXPECT_EQ(test::file_bytes(json()), MAPA_ANTERIOR);

  // The next start reads the database and ignores the JSON map.
  escribir_fichero(json(), R"({"dispositivos": {"1": {"configuracion": {"mac": "000000000001"}}}})");
  const auto despues = abrir();
  EXPECT_THAT(nombres(despues->values()), ElementsAre("Tarnel 2", "Sala"));
  // Comparing the whole devices as JSON text covers every exported field at once and treats NaN as
  // equal to NaN, which a comparison of the numbers would not.
  EXPECT_EQ(to_json_compacto(dispositivo_to_dict(*despues->obtener(Mac({25, 3, 17, 14, 5, 9})))),
            to_json_compacto(dispositivo_to_dict(*sala)));
  cadena_integra();
}

// Lists the maps moved aside so far. The directory iterator gives no particular order, hence the
// sort.
std::vector<std::filesystem::path> no_importados(const std::filesystem::path& carpeta) {
  std::vector<std::filesystem::path> out;
  for (const auto& entrada : std::filesystem::directory_iterator(carpeta)) {
    if (entrada.path().filename().string().starts_with("mapa_python.no-importado-")) {
      out.push_back(entrada.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each case must leave no device in the database, name the cause, and keep the rejected text whole
// under a new name. The cases share one folder: the database and the new export are deleted after
// each, the files moved aside stay.
TEST_F(MapaStoreTest, AMapThatCannotBeImportedIsMovedAsideByteForByte) {
  const std::string sala = std::to_string(mac_n(1).to_long());
  struct Caso {
    std::string texto;
    std::vector<std::string> en_motivo;
  };
  // Each text is paired with the fragments that its reason must all contain. They go from text
  // that is no JSON down to a single bad sample in a sound device, where the position of the fault
  // is named: 2147483648 is 2^31, one more than a signed 32-bit integer holds.
  const std::vector<Caso> casos = {
      {"{no json", {"JSON no valido"}},
      {"[]", {"no es un objeto"}},
      {R"({"dispositivos": []})", {"\"dispositivos\""}},
      {R"({"dispositivos": {"abc": {}}})", {"\"abc\""}},
      {R"({"dispositivos": {"1": {"configuracion": 5}}})", {"configuracion"}},
      // One real sample among many: the whole history must survive.
      {R"({"dispositivos": {")" + sala +
           R"(": {"configuracion": {"mac": "250317000001"}, "datos_tree": [[0, {"timestamp_real": 1}], [1, {"timestamp_real": 7}]]}}})",
       {"datos_tree[1]", "timestamp_real"}},
      // Filed under one logger, recorded as another.
      {R"({"dispositivos": {")" + sala + R"(": {"configuracion": {"mac": "250317000002"}}}})",
       {"250317000001 (" + sala + ")", "250317000002 (" + std::to_string(mac_n(2).to_long()) + ")"}},
      {R"({"dispositivos": {")" + sala +
           R"(": {"configuracion": {"mac": "250317000001"}, "datos_tree": [[0, {}], [2147483648, {}]]}}})",
       {"datos_tree[1], posicion 2147483648"}},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& caso = casos[i];
    escribir_fichero(json(), caso.texto);
    const auto store = abrir();
    EXPECT_TRUE(store->values().empty()) << caso.texto;
    EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM dispositivos"), 0) << caso.texto;

    const auto& aviso = store->mapa_no_importado();
    ASSERT_TRUE(aviso) << caso.texto;
    ASSERT_TRUE(aviso->apartado) << caso.texto;
    EXPECT_EQ(aviso->original, json());
    EXPECT_FALSE(std::filesystem::exists(json())) << caso.texto;
    // Earlier ones of the same second are never replaced.
    const auto apartados = no_importados(dir.path());
    // The files moved aside add up, so after case i there must be i + 1; fewer would mean that one
    // replaced another.
    ASSERT_EQ(apartados.size(), i + 1) << caso.texto;
    EXPECT_EQ(test::file_bytes(*aviso->apartado), caso.texto);
    // The optional number at the end appears when two cases fall within the same second.
    EXPECT_THAT(aviso->apartado->filename().string(),
                ::testing::MatchesRegex(R"(mapa_python\.no-importado-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.json)"));
    EXPECT_THAT(aviso->motivo, HasSubstr(json().string())) << caso.texto;
    for (const auto& parte : caso.en_motivo) {
      EXPECT_THAT(aviso->motivo, HasSubstr(parte)) << caso.texto;
    }
    EXPECT_THAT(aviso->texto(), HasSubstr(aviso->motivo));
    EXPECT_THAT(aviso->texto(), HasSubstr(aviso->apartado->string()));

    // The close-time export now writes a new map and leaves the old one alone.
    store->exportar_json_desarrollo();
    EXPECT_EQ(test::file_bytes(*aviso->apartado), caso.texto);
    // Clears the fresh export and the database, so the next case again starts as a first run with
    // only its own map to import.
    std::filesystem::remove(json());
    std::filesystem::remove(bd());
  }
}

// A damaged database is refused untouched, in the user's words first; the map
// written at the last close is named when it could give the history back.
TEST_F(MapaStoreTest, ADamagedDatabaseIsRefusedSayingWhatTheMapBesideItHolds) {
  // The map a close wrote, dated at that close.
  const std::int64_t cierre = T + 86400;
  // A genuine export, made by a store in another folder, so the map has the form that a real close
  // writes.
  std::string mapa_valido;
  {
    test::TempDir otra;
    MapaStore store(otra / "tarnel.db");
    store.cargar();
    store.put(mac_n(1), dispositivo(mac_n(1), "Nevera", 3));
    mapa_valido = test::file_bytes(store.exportar_json_desarrollo());
  }
  struct Caso {
    const char* que;
    std::optional<std::string> mapa;
    bool nombra_mapa;
  };
  const std::vector<Caso> casos = {
      {"sin mapa", std::nullopt, false},
      {"mapa de un cierre", mapa_valido, true},
      {"mapa ilegible", std::string("{no json"), false},
      {"mapa sin dispositivos", std::string(R"({"dispositivos": {}})"), false},
  };
  // These bytes lack the header that every SQLite file starts with, so SQLite itself reports "file
  // is not a database".
  const std::string danada(6000, '\x13');
  for (const Caso& caso : casos) {
    escribir_fichero(bd(), danada);
    // Takes away the map of the case before, so a case without one really has none.
    std::filesystem::remove(json());
    if (caso.mapa) {
      escribir_fichero(json(), *caso.mapa);
      // The date in the message must come from the file's modification time: the samples in the
      // map end at T + 120, while the file is dated T + 86400.
      std::filesystem::last_write_time(
          json(), std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(cierre))));
    }
    // Built without abrir so that the object outlives the failed load and can still be asked about
    // the map afterwards.
    MapaStore store(bd());
    try {
      store.cargar();
      ADD_FAILURE() << caso.que << ": a damaged database was loaded";
    } catch (const BdDanada& e) {
      std::string esperado = "La base de datos está dañada: " + bd().string() + "\nfile is not a database";
      if (caso.nombra_mapa) {
        esperado += "\nEl fichero " + json().string() + " guarda el historial hasta el " +
                    timestamp_to_string(cierre) + ".";
      }
      EXPECT_EQ(e.what(), esperado) << caso.que;
    }
    EXPECT_EQ(test::file_bytes(bd()), danada) << caso.que;
    if (caso.mapa) {
      EXPECT_EQ(test::file_bytes(json()), *caso.mapa) << caso.que << ": the map is only read";
    }
    // A refused database is not an import, so even an unreadable map beside it is neither moved
    // nor reported as one that could not be imported.
    EXPECT_FALSE(store.mapa_no_importado()) << caso.que;
  }
}

// A missing or empty "dispositivos" holds nothing to rescue, so the map stays where it is and no
// notice is raised. A member of the wrong type, such as a list, does count as a failure in the
// cases above.
TEST_F(MapaStoreTest, AMapWithNoDeviceIsNoFailure) {
  for (const char* texto : {R"({"version": 2})", R"({"version": 2, "dispositivos": {}})"}) {
    escribir_fichero(json(), texto);
    const auto store = abrir();
    EXPECT_TRUE(store->values().empty()) << texto;
    EXPECT_FALSE(store->mapa_no_importado()) << texto;
    EXPECT_EQ(test::file_bytes(json()), texto);
  }
}

// The plain name is the first of its second, so numbering begins at 2: once a file holds the plain
// name, the same call with the same time gives the one ending in -2.
TEST(MapaNoImportadoNombre, TakesTheNextFreeNameOfTheSameSecond) {
  const test::TempDir dir;
  const auto mapa = dir / "mapa_python.json";
  const std::string sello = format_local_time(T, "%Y%m%d-%H%M%S").value();
  const auto primero = nombre_no_importado(mapa, T);
  EXPECT_EQ(primero, dir / ("mapa_python.no-importado-" + sello + ".json"));
  escribir_fichero(primero, "1");
  EXPECT_EQ(nombre_no_importado(mapa, T), dir / ("mapa_python.no-importado-" + sello + "-2.json"));
}

// The raw integers are the source of truth and the floats are derived from them. When a stored
// float is NaN or infinite, it must be computed again from the raw value: 4567 gives 45.67 whether
// the bad float came from the map or from the database.
TEST_F(MapaStoreTest, NonFiniteStoredFloatsAreDerivedAgain) {
  const std::string sala = std::to_string(mac_n(1).to_long());
  escribir_fichero(json(), R"({"dispositivos": {")" + sala +
                               R"(": {"configuracion": {"mac": "250317000001", "tipo_dispositivo": 2}, "datos_tree": [)"
                               R"([0, {"temperatura": 2900, "temperatura_float": NaN, "humedad": 4567, "humedad_float": Infinity, "tiene_humedad_flag": true}]]}}})");
  {
    const auto store = abrir();
    ASSERT_EQ(store->values().size(), 1u);
    SQLite::Database conexion(bd(), SQLite::OPEN_READONLY);
    SQLite::Statement fila(conexion, "SELECT temperatura, humedad FROM muestras");
    ASSERT_TRUE(fila.executeStep());
    EXPECT_EQ(fila.getColumn(0).getDouble(), temperature_to_float(2900));
    EXPECT_EQ(fila.getColumn(1).getDouble(), 45.67);
  }
  // A database row with infinities (SQLite keeps those; NaN cannot reach a NOT NULL column).
  ejecutar(bd(), "UPDATE muestras SET temperatura = -9e999, humedad = 9e999");
  const auto store = abrir();
  // The reference stays valid after the temporary pointer is gone because the store still holds
  // the device.
  const DatoT& d = *store->obtener(mac_n(1))->datos_tree.obtener(0);
  EXPECT_EQ(d.temperatura_float, temperature_to_float(2900));
  EXPECT_EQ(d.humedad_float, 45.67);
  EXPECT_EQ(d.get_humedad_string(), "45.67%");
}

TEST_F(MapaStoreTest, LoadSkipsOrphanSamplesAndRecomputesTimesAndReading) {
  {
    const auto store = abrir();
    auto d = dispositivo(mac_n(1));
    // Trusted times stand at positions 10 and 13, T and T + 30. The two samples between them are
    // 10 seconds apart, so the next load must give them T + 10 and T + 20.
    d->datos_tree.agregar_dato(muestra(2816, T, true), 10);
    d->datos_tree.agregar_dato(muestra(2817, -1, false), 11);
    d->datos_tree.agregar_dato(muestra(2818, -1, false), 12);
    d->datos_tree.agregar_dato(muestra(2819, T + 30, true), 13);
    store->put(mac_n(1), d);
  }
  // Foreign keys are switched off for this connection so that a sample without a device can be
  // inserted at all.
  ejecutar(bd(),
           "PRAGMA foreign_keys = OFF; INSERT INTO muestras VALUES (77, 0, 1, 0.0, 65535, NULL, 0, -1, 0, NULL, 0);");
  const auto store = abrir();
  ASSERT_EQ(store->values().size(), 1u);
  const auto d = store->obtener(mac_n(1));
  EXPECT_EQ(d->datos_tree.obtener(11)->timestamp_calculado, T + 10);
  EXPECT_EQ(d->datos_tree.obtener(12)->timestamp_calculado, T + 20);
  EXPECT_EQ(d->ultima_temp, temperature_to_string(2819));
  // 77 read as an identifier with its first byte lowest is 77 followed by five zeros. The orphan
  // must not bring such a device into being.
  EXPECT_FALSE(store->contiene(Mac({77, 0, 0, 0, 0, 0})));
}

class RegistroEscrituras : public MapaStoreTest {
 protected:
  // Triggers note every row write in order, so a test sees what an operation wrote.
  void registrar() {
    // The triggers live in the database, so they see writes made through any connection, and the
    // automatic key keeps their order. Deleted samples are not noted. Call this after the setup,
    // or its writes appear in the log too.
    ejecutar(bd(), R"sql(
      CREATE TABLE registro (n INTEGER PRIMARY KEY AUTOINCREMENT, que TEXT);
      CREATE TRIGGER r_di AFTER INSERT ON dispositivos BEGIN INSERT INTO registro (que) VALUES ('dispositivo ' || NEW.mac); END;
      CREATE TRIGGER r_du AFTER UPDATE ON dispositivos BEGIN INSERT INTO registro (que) VALUES ('dispositivo ' || NEW.mac); END;
      CREATE TRIGGER r_dd AFTER DELETE ON dispositivos BEGIN INSERT INTO registro (que) VALUES ('borrado ' || OLD.mac); END;
      CREATE TRIGGER r_mi AFTER INSERT ON muestras BEGIN INSERT INTO registro (que) VALUES ('muestra ' || NEW.posicion); END;
      CREATE TRIGGER r_mu AFTER UPDATE ON muestras BEGIN INSERT INTO registro (que) VALUES ('muestra ' || NEW.posicion); END;
    )sql");
  }
  std::vector<std::string> registro() {
    std::vector<std::string> out;
    SQLite::Database conexion(bd(), SQLite::OPEN_READWRITE);
    SQLite::Statement s(conexion, "SELECT que FROM registro ORDER BY n");
    while (s.executeStep()) {
      out.push_back(s.getColumn(0).getString());
    }
    // Emptying the log after reading makes each call return just what was written since the one
    // before.
    conexion.exec("DELETE FROM registro");
    return out;
  }
};

TEST_F(RegistroEscrituras, GuardarDatosWritesTheRowThenEachGivenSampleOnce) {
  const auto store = abrir();
  auto d = dispositivo(mac_n(1), "Sala", 3);
  store->put(mac_n(1), d);
  registrar();
  const std::string fila = "dispositivo " + std::to_string(mac_n(1).to_long());
  for (const std::int64_t p : {3, 5, 7}) {
    d->datos_tree.agregar_dato(muestra(3000, T + p * 60, true), p);
  }
  // Given out of order, with 5 twice and with 99, which the device does not have. The log must
  // show 3 and 5 once each, in ascending order and after the device row; 7 is in memory but not
  // named, so it stays unwritten.
  const std::int64_t posiciones[] = {5, 3, 5, 99};
  store->guardar_datos(*d, posiciones);
  EXPECT_THAT(registro(), ElementsAre(fila, "muestra 3", "muestra 5"));
  // An empty list still writes the device row.
  store->guardar_datos(*d, {});
  EXPECT_THAT(registro(), ElementsAre(fila));
  store->guardar_dispositivo(*d);
  EXPECT_THAT(registro(), ElementsAre(fila));
  SQLite::Database conexion(bd(), SQLite::OPEN_READONLY);
  EXPECT_EQ(conexion.execAndGet("SELECT group_concat(posicion, ',') FROM (SELECT posicion FROM muestras ORDER BY posicion)")
                .getString(),
            "0,1,2,3,5");
}

// Both calls name an identifier that the store does not have. They must return without an
// exception and without touching a row.
TEST_F(RegistroEscrituras, RemoveOfAnAbsentIdentifierDeletesNothing) {
  const auto store = abrir();
  store->put(mac_n(1), dispositivo(mac_n(1), "Sala", 2));
  registrar();
  store->remove(mac_n(9));
  store->reasignar_mac(mac_n(9), mac_n(8));
  EXPECT_TRUE(registro().empty());
  EXPECT_EQ(store->values().size(), 1u);
}

TEST_F(MapaStoreTest, RemoveCascadesAndStaysRemoved) {
  {
    const auto store = abrir();
    store->put(mac_n(1), dispositivo(mac_n(1), "Sala", 5));
    store->put(mac_n(2), dispositivo(mac_n(2), "Cocina", 3));
    store->remove(mac_n(1));
    EXPECT_FALSE(store->contiene(mac_n(1)));
    // Checks the samples and not just the device: the five of the removed logger go with it, the
    // three of the other stay.
    EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM muestras WHERE mac = " + std::to_string(mac_n(1).to_long())), 0);
    EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM muestras"), 3);
  }
  const auto store = abrir();
  EXPECT_THAT(nombres(store->values()), ElementsAre("Cocina"));
  cadena_integra();
}

TEST_F(MapaStoreTest, EliminarDatosClearsStoredSamplesOnly) {
  const auto store = abrir();
  auto d = dispositivo(mac_n(1), "Sala", 5);
  store->put(mac_n(1), d);
  // Changing the state first shows that eliminar_datos also writes the device row: the new value
  // comes back from a second store, while the five samples remain in memory.
  d->estado = "vaciado";
  store->eliminar_datos(*d);
  EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM muestras"), 0);
  EXPECT_EQ(d->datos_tree.size(), 5u);
  EXPECT_EQ(abrir()->obtener(mac_n(1))->estado, "vaciado");
  cadena_integra();
}

// A new registration gets the highest number plus one, not the count of devices plus one: after 1
// and an explicit 10, the third device gets 11. A refused put must leave the database and the map
// in memory as they were.
TEST_F(MapaStoreTest, PutNumbersRegistrationsAndRefusesWhatCannotBeStored) {
  const auto store = abrir();
  store->put(mac_n(1), dispositivo(mac_n(1), "A"));
  auto b = dispositivo(mac_n(2), "B");
  b->orden_alta = 10;
  store->put(mac_n(2), b);
  store->put(mac_n(3), dispositivo(mac_n(3), "C"));
  EXPECT_EQ(store->obtener(mac_n(1))->orden_alta, 1);
  EXPECT_EQ(store->obtener(mac_n(3))->orden_alta, 11);

  const auto antes = volcado(bd());
  // Under another identifier: its row and its samples would disagree.
  EXPECT_THROW(store->put(mac_n(4), dispositivo(mac_n(5), "D", 2)), std::runtime_error);
  // Also refused over an identifier already in use; the final checks show that the device
  // registered there was not replaced.
  EXPECT_THROW(store->put(mac_n(1), dispositivo(mac_n(5), "D", 2)), std::runtime_error);
  // A byte above 99 would be stored as a decimal text that reads back as another logger.
  const Mac ancha({25, 3, 17, 0, 0, 200});
  // Caught by hand because the text matters: the message shows the bytes in hexadecimal, where 200
  // is C8, since two decimal digits cannot hold it.
  try {
    store->put(ancha, dispositivo(ancha, "E", 2));
    ADD_FAILURE() << "accepted " << ancha.to_string();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("19 03 11 00 00 C8"));
  }
  EXPECT_EQ(volcado(bd()), antes);
  EXPECT_EQ(store->values().size(), 3u);
  EXPECT_EQ(store->obtener(mac_n(1))->configuracion.get_nombre(), "A");
}

TEST_F(MapaStoreTest, ValuesOrderNumberedFirstThenByIdentifier) {
  const auto store = abrir();
  for (const std::uint8_t n : {5, 9, 3, 7}) {
    store->put(mac_n(n), dispositivo(mac_n(n), "d" + std::to_string(n)));
  }
  // The numbers are changed on the shared objects after registration, so values() has to sort by
  // what the devices hold at the call. Numbers 1 and 2 put 7 and 9 first, and the two without a
  // number follow by identifier, 3 before 5. Without an argument, obtener gives the first of that
  // order.
  store->obtener(mac_n(9))->orden_alta = 2;
  store->obtener(mac_n(7))->orden_alta = 1;
  store->obtener(mac_n(5))->orden_alta.reset();
  store->obtener(mac_n(3))->orden_alta.reset();
  EXPECT_THAT(nombres(store->values()), ElementsAre("d7", "d9", "d3", "d5"));
  EXPECT_EQ(store->obtener()->configuracion.get_nombre(), "d7");
}

TEST_F(MapaStoreTest, NormalisationNumbersDefaultNamesFirst) {
  escribir_fichero(json(), R"({"dispositivos": {
    "1": {"configuracion": {"mac": "010000000000", "nombre": "Sala"}},
    "2": {"configuracion": {"mac": "020000000000", "nombre": "Tarnel 2"}},
    "3": {"configuracion": {"mac": "030000000000", "nombre": "  tarnel 1 "}},
    "4": {"configuracion": {"mac": "040000000000", "nombre": "Cuarto"}, "orden_alta": 4}}})");
  const auto store = abrir();
  // "Cuarto" already has 4, so the rest continue from 5. Default names come first, in the order of
  // the number in the name and regardless of case and surrounding spaces: "  tarnel 1 " gets 5,
  // "Tarnel 2" gets 6, and "Sala" comes last with 7.
  EXPECT_THAT(nombres(store->values()), ElementsAre("Cuarto", "  tarnel 1 ", "Tarnel 2", "Sala"));
  EXPECT_EQ(store->values()[1]->orden_alta, 5);
  EXPECT_EQ(store->values()[2]->orden_alta, 6);
  EXPECT_EQ(store->values()[3]->orden_alta, 7);
  // The import wrote the numbers at once.
  const auto recargado = abrir();
  EXPECT_EQ(recargado->values()[3]->orden_alta, 7);
}

// The next number is one above both the stored counter and the highest default name in use. With
// the counter at 7 and a device called "tarnel  9", it is 10.
TEST_F(MapaStoreTest, DefaultNamesAreNeverReused) {
  const auto store = abrir();
  EXPECT_EQ(store->siguiente_nombre_dispositivo(), "Tarnel 1");

  ejecutar(bd(), "UPDATE metadatos SET valor = '7' WHERE clave = 'ultimo_numero_dispositivo'");
  store->put(mac_n(1), dispositivo(mac_n(1), "Tarnel 3"));
  store->put(mac_n(2), dispositivo(mac_n(2), "tarnel  9"));
  store->put(mac_n(3), dispositivo(mac_n(3), "Sala"));
  const std::string nombre = store->siguiente_nombre_dispositivo();
  EXPECT_EQ(nombre, "Tarnel 10");
  store->put(mac_n(4), dispositivo(mac_n(4), nombre));
  store->remove(mac_n(4));
  // The device numbered 10 is gone by now, so only the stored counter can make a new store go on
  // to 11.
  EXPECT_EQ(abrir()->siguiente_nombre_dispositivo(), "Tarnel 11");

  // A counter that is not a number counts as absent, and is repaired.
  ejecutar(bd(), "UPDATE metadatos SET valor = 'x' WHERE clave = 'ultimo_numero_dispositivo'");
  // With the counter unreadable only the names in use are left, and the highest is 9, so 10 is
  // given again. No device is added before the next call, so its 11 shows that the counter was
  // written back.
  EXPECT_EQ(store->siguiente_nombre_dispositivo(), "Tarnel 10");
  EXPECT_EQ(store->siguiente_nombre_dispositivo(), "Tarnel 11");
}

TEST_F(MapaStoreTest, ReasignarMacMovesDeviceAndSamples) {
  {
    const auto store = abrir();
    store->put(mac_n(1), dispositivo(mac_n(1), "Sala", 3));
    // Rows left under the new identifier by no device in the map.
    ejecutar(bd(), "INSERT INTO dispositivos VALUES (" + std::to_string(mac_n(2).to_long()) +
                       ", '{}'); INSERT INTO muestras VALUES (" + std::to_string(mac_n(2).to_long()) +
                       ", 50, 1, 0.0, 65535, NULL, 0, -1, 0, NULL, 0);");
    // The stale rows under the new identifier must be cleared before the move. If they were merged
    // instead, the sample at position 50 would turn up in the reloaded device.
    store->reasignar_mac(mac_n(1), mac_n(2));
    EXPECT_FALSE(store->contiene(mac_n(1)));
    EXPECT_EQ(store->obtener(mac_n(2))->get_mac(), mac_n(2));
  }
  const auto store = abrir();
  ASSERT_EQ(store->values().size(), 1u);
  const auto d = store->obtener(mac_n(2));
  EXPECT_EQ(d->configuracion.get_nombre(), "Sala");
  EXPECT_EQ(d->datos_tree.size(), 3u);
  EXPECT_EQ(d->datos_tree.obtener(50), nullptr);
  cadena_integra();
}

// Both refusals have to come before anything changes: the target belongs to another device, or its
// last byte, 100, does not fit in two decimal digits. The database dump and the devices in memory
// are compared afterwards.
TEST_F(MapaStoreTest, ReasignarMacRefusesOccupiedOrUnstorableIdentifiers) {
  const auto store = abrir();
  store->put(mac_n(1), dispositivo(mac_n(1), "Sala", 3));
  store->put(mac_n(2), dispositivo(mac_n(2), "Cocina", 2));
  const auto antes = volcado(bd());
  try {
    store->reasignar_mac(mac_n(1), mac_n(2));
    ADD_FAILURE() << "moved onto an occupied identifier";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("250317000001"));
    EXPECT_THAT(e.what(), HasSubstr("250317000002"));
  }
  EXPECT_THROW(store->reasignar_mac(mac_n(1), Mac({25, 3, 17, 0, 0, 100})), std::runtime_error);
  EXPECT_EQ(volcado(bd()), antes);
  EXPECT_EQ(store->obtener(mac_n(1))->get_mac(), mac_n(1));
  EXPECT_EQ(store->obtener(mac_n(2))->configuracion.get_nombre(), "Cocina");
  EXPECT_EQ(store->values().size(), 2u);
}

// The snapshot is one transaction. The new name of the first device could be written without
// trouble, but the rejected sample of the second must undo it as well, so the dump equals the one
// taken before.
TEST_F(MapaStoreTest, FailingSnapshotLeavesTheDatabaseAsItWas) {
  const auto store = abrir();
  store->put(mac_n(1), dispositivo(mac_n(1), "Sala", 3));
  store->put(mac_n(2), dispositivo(mac_n(2), "Cocina", 2));
  const auto antes = volcado(bd());
  ejecutar(bd(),
           "CREATE TRIGGER falla BEFORE INSERT ON muestras WHEN NEW.posicion = 999 "
           "BEGIN SELECT RAISE(ABORT, 'escritura rechazada'); END;");
  store->obtener(mac_n(1))->configuracion.nombre = "Renombrada";
  store->obtener(mac_n(2))->datos_tree.agregar_dato(muestra(2900, T, true), 999);
  EXPECT_THROW(store->guardar(), std::exception);
  EXPECT_EQ(volcado(bd()), antes);
}

TEST_F(MapaStoreTest, SnapshotRewritesEverythingFromMemory) {
  const auto store = abrir();
  auto d = dispositivo(mac_n(1), "Sala", 3);
  store->put(mac_n(1), d);
  store->put(mac_n(2), dispositivo(mac_n(2), "Cocina", 2));
  d->datos_tree.agregar_dato(muestra(3000, T + 600, true, 5000), 10);
  d->set_ultima_temperatura("23.44ºC");
  // The full snapshot restores even rows deleted behind the store's back.
  ejecutar(bd(), "DELETE FROM muestras WHERE posicion = 0");
  store->guardar_completo();
  const auto recargado = abrir();
  EXPECT_EQ(to_json_compacto(dispositivo_to_dict(*recargado->obtener(mac_n(1)))),
            to_json_compacto(dispositivo_to_dict(*d)));
  cadena_integra();
  // A database lost while running is created again at close, with its chain.
  std::filesystem::remove(bd());
  store->guardar();
  // Sala's three samples plus the one added at position 10, and Cocina's two, all written from
  // memory into the new file.
  EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM muestras"), 6);
  cadena_integra();
}

// The broker-acknowledged marks live beside the devices without a foreign
// key: the close-time snapshot keeps them, the store moves them itself.
TEST_F(MapaStoreTest, PublishedMarksSurviveTheSnapshotAndFollowTheSamples) {
  const auto store = abrir();
  auto d = dispositivo(mac_n(1), "Sala", 0);
  store->put(mac_n(1), d);
  store->put(mac_n(2), dispositivo(mac_n(2), "Cocina", 0));
  store->put(mac_n(3), dispositivo(mac_n(3), "Nevera", 0));
  // Reads the mark of device n, or -2 when there is no row. COALESCE turns the empty subquery into
  // that value, which differs from every mark expected below.
  const auto marca = [&](int n) {
    return contar(bd(), "SELECT COALESCE((SELECT posicion FROM mqtt_publicadas WHERE mac = " +
                            std::to_string(mac_n(static_cast<std::uint8_t>(n)).to_long()) + "), -2)");
  };
  for (int n = 1; n <= 3; ++n) {
    // The marks point to position 99 although the devices have no samples yet.
    ejecutar(bd(), "INSERT INTO mqtt_publicadas VALUES (" +
                       std::to_string(mac_n(static_cast<std::uint8_t>(n)).to_long()) + ", 99)");
  }

  store->guardar();
  store->guardar_completo();
  EXPECT_EQ(marca(1), 99);
  // A device whose row went missing gets its samples rewritten whole at close.
  ejecutar(bd(), "DELETE FROM dispositivos WHERE mac = " + std::to_string(mac_n(1).to_long()));
  store->guardar();
  EXPECT_EQ(contar(bd(), "SELECT COUNT(*) FROM dispositivos"), 3);
  EXPECT_EQ(marca(1), 99);

  struct Caso {
    std::vector<std::int64_t> posiciones;
    std::int64_t esperada;
  };
  // Above the mark nothing moves; at or below it the mark drops under the lowest written.
  for (const auto& caso : std::vector<Caso>{{{100, 101}, 99}, {{120, 40, 41}, 39}, {{39}, 38}, {{}, 38}}) {
    for (const auto p : caso.posiciones) {
      d->datos_tree.agregar_dato(muestra(2816, T + p, true), p);
    }
    // The cases run in turn on one device, each from the mark that the last one left: 100 and 101
    // leave 99 alone, 40 as the lowest written lowers it to 39, 39 lowers it to 38, and an empty
    // list changes nothing.
    store->guardar_datos(*d, caso.posiciones);
    EXPECT_EQ(marca(1), caso.esperada) << caso.posiciones.size();
  }

  // Erasing the samples, removing the device and moving it to another identifier each drop the
  // mark. After the move neither the old nor the new identifier has one.
  store->eliminar_datos(*store->obtener(mac_n(2)));
  EXPECT_EQ(marca(2), -2);
  store->remove(mac_n(3));
  EXPECT_EQ(marca(3), -2);
  store->reasignar_mac(mac_n(1), mac_n(4));
  EXPECT_EQ(marca(1), -2);
  EXPECT_EQ(marca(4), -2);
}

TEST_F(MapaStoreTest, ObserversHearEachCommittedChange) {
  const auto store = abrir();
  std::vector<std::string> oidos;
  // Turns each event into "type identifier from previous", with a dash for what is absent. The
  // type is printed as its number, so reordering the enumerators would break the expected texts.
  store->observar([&](const CambioStore& c) {
    oidos.push_back(std::to_string(static_cast<int>(c.tipo)) + " " + c.mac.to_decimal_string() + " " +
                    (c.desde ? std::to_string(*c.desde) : "-") + " " +
                    (c.anterior ? c.anterior->to_decimal_string() : "-"));
  });
  auto d = dispositivo(mac_n(1), "Sala", 2);
  store->put(mac_n(1), d);
  store->guardar_dispositivo(*d);
  d->datos_tree.agregar_dato(muestra(2816, T + 600, true), 7);
  store->guardar_datos(*d, std::vector<std::int64_t>{9, 7});
  store->guardar_datos(*d, std::vector<std::int64_t>{});
  store->eliminar_datos(*d);
  store->reasignar_mac(mac_n(1), mac_n(2));
  store->remove(mac_n(2));
  store->remove(mac_n(2));
  cadena_integra();
  const std::string m1 = mac_n(1).to_decimal_string();
  const std::string m2 = mac_n(2).to_decimal_string();
  // Eight calls give seven events, since removing an absent device tells nobody anything. Writing
  // positions 9 and 7 reports from 7, the only one of the two the device has, and an empty list is
  // reported like a plain device write.
  EXPECT_THAT(oidos, ElementsAre("1 " + m1 + " - -", "0 " + m1 + " - -", "1 " + m1 + " 7 -", "0 " + m1 + " - -",
                                 "2 " + m1 + " - -", "4 " + m2 + " - " + m1, "3 " + m2 + " - -"));
}

// Each case spoils one row of the second device. The load must then throw a message naming the
// file, the logger and the detail, change nothing in the database, and leave the store empty,
// without even the sound first device.
TEST_F(MapaStoreTest, DamagedRowStopsTheLoadAndNamesIt) {
  {
    const auto store = abrir();
    store->put(mac_n(1), dispositivo(mac_n(1), "Sala", 2));
    store->put(mac_n(2), dispositivo(mac_n(2), "Cocina", 2));
  }
  struct Dano {
    const char* sql;
    const char* en_mensaje;
  };
  const std::string mac2 = std::to_string(mac_n(2).to_long());
  const Dano danos[] = {
      {"UPDATE dispositivos SET datos_json = '{roto' WHERE mac = ", "250317000002"},
      {"UPDATE dispositivos SET datos_json = '{\"configuracion\":5}' WHERE mac = ", "configuracion"},
      {"UPDATE muestras SET temperatura_raw = 'abc' WHERE posicion = 1 AND mac = ", "posicion 1"},
      // A row recording another logger would merge both at the next snapshot.
      {"UPDATE dispositivos SET datos_json = '{\"configuracion\":{\"mac\":\"250317000001\"}}' WHERE mac = ",
       "identificador 250317000001"},
      {"UPDATE muestras SET posicion = -1 WHERE posicion = 1 AND mac = ", "posicion -1"},
      {"UPDATE muestras SET posicion = 2147483648 WHERE posicion = 1 AND mac = ", "posicion 2147483648"},
  };
  for (const auto& dano : danos) {
    // The statements end in "mac = ", so the identifier is appended here. The dump is taken after
    // the damage, because the load must leave the damaged rows as they are.
    ejecutar(bd(), dano.sql + mac2);
    const auto antes = volcado(bd());
    MapaStore store(bd());
    try {
      store.cargar();
      ADD_FAILURE() << "loaded after " << dano.sql;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(bd().string())) << dano.sql;
      EXPECT_THAT(e.what(), HasSubstr("250317000002")) << dano.sql;
      EXPECT_THAT(e.what(), HasSubstr(dano.en_mensaje)) << dano.sql;
    }
    EXPECT_TRUE(store.values().empty());
    EXPECT_EQ(volcado(bd()), antes);
    // Repairs what any of the cases may have done, so the next one fails for its own reason alone.
    // The sample that was moved is found by its position being neither 0 nor 1, and is put back at
    // 1.
    ejecutar(bd(), "UPDATE dispositivos SET datos_json = '{\"configuracion\":{\"mac\":\"250317000002\"}}' WHERE mac = " +
                       mac2 + "; UPDATE muestras SET temperatura_raw = 1, posicion = 1 WHERE posicion NOT IN (0, 1) AND mac = " +
                       mac2 + "; UPDATE muestras SET temperatura_raw = 1 WHERE mac = " + mac2);
  }
}

// One thread adds samples to a device while the other registers, removes and lists devices.
// Exceptions are caught inside each thread, because one that escaped would end the process; the
// atomic flag carries the failure out.
TEST_F(MapaStoreTest, TwoThreadsShareTheStore) {
  const auto store = abrir();
  auto propio = dispositivo(mac_n(1), "Sala");
  store->put(mac_n(1), propio);
  constexpr int vueltas = 150;
  std::atomic<bool> fallo{false};
  auto muestras = start_named_thread("TarnelSerial-test", [&] {
    try {
      for (int i = 0; i < vueltas; ++i) {
        {
          // The other thread reads the trees of all devices, this one included, so both take the
          // store's lock around a tree. It is released before guardar_datos is called.
          const auto lock = store->bloquear();
          propio->datos_tree.agregar_dato(muestra(2816 + i, T + i, true), i);
        }
        const std::int64_t posicion[] = {i};
        store->guardar_datos(*propio, posicion);
      }
    } catch (...) {
      fallo = true;
    }
  });
  auto altas = start_named_thread("TarnelTest-altas", [&] {
    try {
      for (int i = 0; i < vueltas; ++i) {
        // Five identifiers take turns, and each visit adds an absent device or removes a present
        // one. In 150 rounds each is visited 30 times, an even number, so all five are gone at the
        // end.
        const Mac otro = mac_n(static_cast<std::uint8_t>(2 + i % 5));
        if (store->contiene(otro)) {
          store->remove(otro);
        } else {
          store->put(otro, dispositivo(otro, store->siguiente_nombre_dispositivo(), 2));
        }
        for (const auto& d : store->values()) {
          const auto lock = store->bloquear();
          (void)d->datos_tree.size();
        }
      }
    } catch (...) {
      fallo = true;
    }
  });
  // Both threads must have finished before the flag is read and the database is loaded again.
  muestras.join();
  altas.join();
  EXPECT_FALSE(fallo);
  const auto recargado = abrir();
  EXPECT_EQ(recargado->obtener(mac_n(1))->datos_tree.size(), static_cast<std::size_t>(vueltas));
  EXPECT_EQ(recargado->values().size(), store->values().size());
  cadena_integra();
}

TEST_F(MapaStoreTest, DevelopmentExportIndentedWithEverySample) {
  const auto store = abrir();
  auto d = dispositivo(mac_n(1), "Cámara ºC", 2);
  d->datos_tree.agregar_dato(muestra(2900, T + 120, true, 4567), 2);
  d->set_ultima_lectura(*d->datos_tree.obtener(2));
  store->put(mac_n(1), d);
  const auto ruta = store->exportar_json_desarrollo();
  EXPECT_EQ(ruta, json());
  const std::string texto = test::file_bytes(ruta);
  // Finding the text at position 0 with rfind is a prefix test: it fixes the first lines of the
  // export with their order and indentation.
  EXPECT_EQ(texto.rfind("{\n  \"version\": 2,\n  \"origen\": \"exportacion_desarrollo_desde_sqlite\",\n"
                        "  \"dispositivos\": {\n    \"" +
                            std::to_string(mac_n(1).to_long()) + "\": {\n      \"configuracion\": {\n",
                        0),
            0u);
  EXPECT_THAT(texto, HasSubstr("\"nombre\": \"Cámara ºC\""));
  EXPECT_THAT(texto, HasSubstr("\"humedad_float\": NaN,"));
  EXPECT_THAT(texto, HasSubstr("\"humedad_float\": 45.67,"));
  // NaN is written as a bare word, which strict JSON does not allow, so the text is read back with
  // the program's own parser.
  const auto documento = parse_json(texto);
  const auto& exportado = documento["dispositivos"][std::to_string(mac_n(1).to_long()).c_str()];
  EXPECT_EQ(to_json_compacto(exportado), to_json_compacto(dispositivo_to_dict(*d)));

  for (const auto& entrada : std::filesystem::directory_iterator(dir.path())) {
    // No file with this prefix may remain in the folder once the export is done. The map itself
    // does not match, as its name goes on with a dot instead of an underscore.
    EXPECT_EQ(entrada.path().filename().string().rfind("mapa_python_", 0), std::string::npos) << entrada.path();
  }

  // The export is the import source of a store without a database.
  test::TempDir otra;
  std::filesystem::copy_file(ruta, otra / "mapa_python.json");
  MapaStore importado(otra / "tarnel.db");
  importado.cargar();
  EXPECT_EQ(to_json_compacto(dispositivo_to_dict(*importado.obtener(mac_n(1)))),
            to_json_compacto(dispositivo_to_dict(*d)));
}

// The export writes each sample pair as text of its own; it must stay byte
// for byte the indented layout of the whole document.
TEST_F(MapaStoreTest, DevelopmentExportIsTheIndentedLayoutByteForByte) {
  const auto store = abrir();
  auto d = dispositivo(mac_n(1), "Sala \"norte\"", 0);
  // The samples are chosen to strain the number formatting: both ends of the 16-bit range,
  // infinity, NaN, very small and very large floats, and a negative position. The quotes in the
  // device name have to be escaped as well.
  DatoT raro = muestra(-32768, -2, false);
  raro.timestamp_marca_nuevo_periodo = true;
  raro.temperatura_float = -std::numeric_limits<double>::infinity();
  d->datos_tree.colocar_cargado(-3, raro);
  d->datos_tree.colocar_cargado(0, muestra(2816, T, true, 4567));
  DatoT calculado = muestra(32767, -1, false);
  // This is 2^53 + 1, which a double cannot hold; if the export passed it through one, the last
  // digit would change.
  calculado.timestamp_calculado = 9007199254740993;
  calculado.temperatura_float = 1e-7;
  calculado.humedad_float = 1e21;
  d->datos_tree.colocar_cargado(1, calculado);
  d->datos_tree.colocar_cargado(1099511627776, muestra(1, T + 60, true));
  store->put(mac_n(1), d);
  store->put(mac_n(2), dispositivo(mac_n(2), "Vacío"));
  store->put(mac_n(3), dispositivo(mac_n(3), std::nullopt, 3));

  // The expected text comes from one whole document formatted in a single pass, with members in
  // the order the export uses. A field added to the head of the export has to be added here too.
  rapidjson::Document esperado(rapidjson::kObjectType);
  auto& a = esperado.GetAllocator();
  esperado.AddMember("version", 2, a);
  esperado.AddMember("origen", "exportacion_desarrollo_desde_sqlite", a);
  rapidjson::Value todos(rapidjson::kObjectType);
  for (const std::uint8_t n : {1, 2, 3}) {
    rapidjson::Value clave(std::to_string(mac_n(n).to_long()).c_str(), a);
    // The value is copied with the outer document's allocator, because the temporary it comes from
    // is destroyed at the end of the statement.
    rapidjson::Value valor(dispositivo_to_dict(*store->obtener(mac_n(n))), a);
    todos.AddMember(clave, valor, a);
  }
  esperado.AddMember("dispositivos", todos, a);
  EXPECT_EQ(test::file_bytes(store->exportar_json_desarrollo()), to_json_indentado(esperado));
}

TEST_F(MapaStoreTest, EmptyStoreExportsAnEmptyObject) {
  const auto store = abrir();
  // An empty object stays on one line, with no break between its braces.
  EXPECT_THAT(test::file_bytes(store->exportar_json_desarrollo()), HasSubstr("\"dispositivos\": {}\n}"));
}

TEST_F(MapaStoreTest, FailedExportKeepsThePreviousMap) {
  const auto store = abrir();
  store->put(mac_n(1), dispositivo(mac_n(1), "Sala", 200));
  escribir_fichero(json(), "previo");
  // A file size limit makes the write fail for real, as a full disk would.
  rlimit antes{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error that the export can report.
  const auto senal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limitado = antes;
  // Only the soft limit is lowered, so the process can raise it back without special rights. 200
  // samples need more than these 8192 bytes, and the device was stored before the limit applied.
  limitado.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limitado), 0);
  EXPECT_THROW(store->exportar_json_desarrollo(), std::runtime_error);
  // The limit holds for the whole process, so it is lifted before anything else is written, and
  // only then does the signal get its old handler back.
  setrlimit(RLIMIT_FSIZE, &antes);
  std::signal(SIGXFSZ, senal);
  EXPECT_EQ(test::file_bytes(json()), "previo");
  for (const auto& entrada : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entrada.path().filename().string().rfind("mapa_python_", 0), std::string::npos) << entrada.path();
  }
}


// The close-time snapshot and the development export as a program's run leaves
// them: two folders seeded alike, changed alike in every way the program
// changes a store, then closed incrementally in one and in full in the other.
class CierreTest : public ::testing::Test {
 protected:
  static void sembrar(const std::filesystem::path& bd_ruta) {
    MapaStore store(bd_ruta);
    store.cargar();
    const std::vector<std::pair<const char*, std::int64_t>> semillas = {
        {"Sala", 300}, {"Cocina", 50}, {"Almacen", 20}, {"Pasillo", 10}, {"Garaje", 5}, {"Trastero", 3}};
    std::uint8_t n = 1;
    for (const auto& [nombre, muestras] : semillas) {
      auto d = dispositivo(mac_n(n), nombre, muestras);
      // Untrusted clocks, stored before any interpolation: a load computes their times.
      for (std::int64_t p = 10; p < std::min<std::int64_t>(muestras - 1, 20); ++p) {
        // Replaces trusted samples from position 10 on, up to 19 at most, and keeps the last
        // sample trusted so that there is a known time on both sides. Almacen, with 20 samples,
        // has 10 to 18 replaced; Pasillo, with 10, has none.
        d->datos_tree.agregar_dato(muestra(2700, -1, false), p);
      }
      store.put(mac_n(n), d);
      ++n;
    }
  }

  // Every change a run makes, written through or left in memory.
  static void cambiar(MapaStore& store, int ronda) {
    // Held for the whole round while store methods are called, so any locking inside them must
    // accept a thread that already holds it.
    const auto lock = store.bloquear();
    auto sala = store.obtener(mac_n(1));
    // A downloaded block, written through.
    std::vector<std::int64_t> bloque;
    for (std::int64_t p = 300 + 100 * ronda; p < 400 + 100 * ronda; ++p) {
      // Round 0 adds positions 300 to 399 and round 1 adds 400 to 499, so the second close again
      // has new rows to deal with.
      sala->datos_tree.agregar_dato(muestra(2900, T + 60 * p, true), p);
      bloque.push_back(p);
    }
    // A replaced sample, written through.
    sala->datos_tree.agregar_dato(muestra(3100 + ronda, T + 300, true), 5);
    // The new sample at 5 has the time the old one had, T + 300 = T + 60 * 5, so it differs in its
    // temperature alone.
    bloque.push_back(5);
    store.guardar_datos(*sala, bloque);
    // Calculated times an export's interpolation changed.
    sala->datos_tree.interpolar_timestamps_por_bloques({9, 21});
    // The live reading of a packet, never written.
    sala->set_ultima_lectura(DatoT::actual(2950 + ronda));

    // These changes work once only: device 2 becomes 7, 6 disappears and 8 is new. The second
    // round builds on them and leaves its changes in memory for the close to find.
    if (ronda == 0) {
      // Samples of a block whose write failed.
      auto cocina = store.obtener(mac_n(2));
      for (std::int64_t p = 50; p < 60; ++p) {
        cocina->datos_tree.agregar_dato(muestra(2600, T + 60 * p, true, 4100), p);
      }
      // A replaced sample never written.
      store.obtener(mac_n(3))->datos_tree.agregar_dato(muestra(2500, T, true), 2);
      // Stored samples erased; memory keeps them.
      store.eliminar_datos(*store.obtener(mac_n(4)));
      // Renamed by the user.
      auto garaje = store.obtener(mac_n(5));
      garaje->configuracion.nombre = "Garaje norte";
      store.guardar_dispositivo(*garaje);
      store.remove(mac_n(6));
      // Device 2 moves while ten of its samples exist in memory alone, so they have to reach the
      // database under identifier 7.
      store.reasignar_mac(mac_n(2), mac_n(7));
      // Paired again after an erase: another object with fewer samples.
      store.put(mac_n(3), dispositivo(mac_n(3), "Almacen", 3));
      // A new logger, one of its rows lost as by a failed write, then more samples.
      auto nuevo = dispositivo(mac_n(8), "Tarnel 8", 4);
      store.put(mac_n(8), nuevo);
      ejecutar(store.ruta_bd(), "DELETE FROM dispositivos WHERE mac = " + std::to_string(mac_n(8).to_long()));
      nuevo->datos_tree.agregar_dato(muestra(2800, T + 600, true), 10);
    } else {
      store.obtener(mac_n(7))->configuracion.nombre = "Cocina vieja";
      store.obtener(mac_n(8))->datos_tree.agregar_dato(muestra(2810, T + 660, true), 11);
    }
  }

  // One folder is closed with guardar and the other with guardar_completo. Tests that need a
  // single store use the first alone.
  test::TempDir incremental;
  test::TempDir completo;
};

TEST_F(CierreTest, IncrementalCloseLeavesTheRowsOfAFullSnapshot) {
  sembrar(incremental / "tarnel.db");
  sembrar(completo / "tarnel.db");
  MapaStore a(incremental / "tarnel.db");
  MapaStore b(completo / "tarnel.db");
  // Seeded without the chain: the first chained load seals what is there.
  encadenar(a);
  encadenar(b);
  a.cargar();
  b.cargar();
  for (int ronda = 0; ronda < 2; ++ronda) {
    cambiar(a, ronda);
    cambiar(b, ronda);
    a.guardar();
    b.guardar_completo();
    const auto filas = volcado(completo / "tarnel.db");
    // Sala alone has 400 samples after the first round, so this keeps two dumps that are both
    // nearly empty from passing as equal.
    ASSERT_GT(filas.size(), 400u);
    // The incremental close must end with the same rows as the full rewrite. The second round
    // starts from stores that have already closed once, so what a store remembers of its earlier
    // writes is put to the test too.
    EXPECT_EQ(volcado(incremental / "tarnel.db"), filas) << "ronda " << ronda;
    cadena_integra(incremental / "tarnel.db");
    cadena_integra(completo / "tarnel.db");
  }
}

TEST_F(CierreTest, CloseWithNothingChangedWritesNothing) {
  const auto ruta = incremental / "tarnel.db";
  sembrar(ruta);
  {
    MapaStore store(ruta);
    store.cargar();
    store.guardar();  // the calculated times the load interpolated
  }
  for (const char* tabla : {"dispositivos", "muestras"}) {
    for (const char* accion : {"INSERT", "UPDATE", "DELETE"}) {
      // Each trigger rejects any row written to its table, even one with unchanged values. The
      // close therefore has to find out that nothing differs before it writes.
      ejecutar(ruta, std::string("CREATE TRIGGER sin_") + accion + "_" + tabla + " BEFORE " + accion + " ON " +
                         tabla + " BEGIN SELECT RAISE(ABORT, 'escritura'); END;");
    }
  }
  MapaStore store(ruta);
  store.cargar();
  EXPECT_NO_THROW(store.guardar());
}

// The inode is compared along with the text because an export replaced by a new file with the same
// content would otherwise go unnoticed.
struct Identidad {
  ino_t inodo;
  std::string texto;
  bool operator==(const Identidad&) const = default;
};

Identidad identidad(const std::filesystem::path& ruta) {
  struct stat st {};
  EXPECT_EQ(::stat(ruta.c_str(), &st), 0) << ruta;
  return {st.st_ino, test::file_bytes(ruta)};
}

// Closes as a run does: the database is brought up to date first, and the map is exported after
// it.
void cerrar(MapaStore& store) {
  store.guardar();
  store.exportar_json_desarrollo();
}

TEST_F(CierreTest, ExportLeftAsItIsWhileNothingChanges) {
  const auto ruta = incremental / "tarnel.db";
  sembrar(ruta);
  {
    MapaStore store(ruta);
    store.cargar();
    cerrar(store);
  }
  const auto escrito = identidad(incremental / "mapa_python.json");
  for (int vez = 0; vez < 2; ++vez) {
    // A new store in each round remembers nothing of the earlier close, so whether the map is
    // still current must be told from what is on disk.
    MapaStore store(ruta);
    store.cargar();
    cerrar(store);
    EXPECT_EQ(identidad(incremental / "mapa_python.json"), escrito) << vez;
  }
}

TEST_F(CierreTest, ExportRewrittenWhenTheFileIsNotTheOneWritten) {
  const auto ruta = incremental / "tarnel.db";
  const auto mapa = incremental / "mapa_python.json";
  sembrar(ruta);
  {
    MapaStore store(ruta);
    store.cargar();
    cerrar(store);
  }
  const std::string exportado = test::file_bytes(mapa);
  // Three ways for the map to differ from what the last close wrote: another size, the same size
  // with another time, and no file at all. Each close puts the exported text back, so the next
  // case starts from it.
  const std::vector<std::pair<const char*, std::function<void()>>> cambios = {
      {"edited by hand", [&] { escribir_fichero(mapa, exportado + "\n"); }},
      {"same size, touched",
       [&] {
         std::string texto = exportado;
         texto[texto.find("Sala")] = 'X';
         escribir_fichero(mapa, texto);
         // Moves the time on by three seconds explicitly, so the difference does not depend on how
         // fast the test runs or how finely the file system records times.
         std::filesystem::last_write_time(mapa, std::filesystem::last_write_time(mapa) + std::chrono::seconds(3));
       }},
      {"deleted", [&] { std::filesystem::remove(mapa); }},
  };
  for (const auto& [caso, cambio] : cambios) {
    cambio();
    MapaStore store(ruta);
    store.cargar();
    cerrar(store);
    EXPECT_EQ(test::file_bytes(mapa), exportado) << caso;
  }
}

TEST_F(CierreTest, ExportRewrittenAfterOnlyANameChanged) {
  const auto ruta = incremental / "tarnel.db";
  const auto mapa = incremental / "mapa_python.json";
  sembrar(ruta);
  {
    MapaStore store(ruta);
    store.cargar();
    cerrar(store);
  }
  // When the name is written through, the row is already up to date at the close, so guardar
  // finding nothing to write must not be taken as a reason to keep the old map. The form is part
  // of the name, so the text of the first round cannot satisfy the second.
  const std::vector<std::pair<const char*, bool>> formas = {{"written through", true}, {"in memory", false}};
  for (const auto& [forma, escrito] : formas) {
    const std::string nombre = std::string("Sala ") + forma;
    MapaStore store(ruta);
    store.cargar();
    const auto sala = store.obtener(mac_n(1));
    sala->configuracion.nombre = nombre;
    if (escrito) {
      store.guardar_dispositivo(*sala);
    }
    cerrar(store);
    EXPECT_THAT(test::file_bytes(mapa), HasSubstr("\"nombre\": \"" + nombre + "\"")) << forma;
  }
}

TEST_F(CierreTest, ExportRewrittenAfterARunThatEndedWithoutClosing) {
  const auto ruta = incremental / "tarnel.db";
  const auto mapa = incremental / "mapa_python.json";
  sembrar(ruta);
  {
    MapaStore store(ruta);
    store.cargar();
    cerrar(store);
  }
  {
    // Blocks written through, then the process dies before its close.
    MapaStore store(ruta);
    store.cargar();
    const auto lock = store.bloquear();
    auto cocina = store.obtener(mac_n(2));
    cocina->datos_tree.agregar_dato(muestra(2600, T + 60 * 50, true, 4100), 50);
    // The block reaches the database, but neither guardar nor the export runs, so the map on disk
    // is now older than the rows.
    store.guardar_datos(*cocina, std::vector<std::int64_t>{50});
  }
  // This run changes nothing itself, yet its close has to notice that the map lags behind the
  // database.
  MapaStore store(ruta);
  store.cargar();
  cerrar(store);
  const auto documento = parse_json(test::file_bytes(mapa));
  // The 50 seeded samples and the one at position 50.
  EXPECT_EQ(documento["dispositivos"][std::to_string(mac_n(2).to_long()).c_str()]["datos_tree"].Size(), 51u);
}

}  // namespace
}  // namespace tarnel
