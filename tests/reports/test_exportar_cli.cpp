/*
 * Runs the exporter as a separate process against a real data folder and checks exit code, both
 * output streams and the files it leaves. The fixture stores two devices through MapaStore, and a
 * test may add devices, thresholds, acknowledgements or a sealed chain before launching the
 * program. Results are read back with LectorXlsx, as raw bytes, or through the stores and the
 * audit record. Exit code 0 means success, 1 a failure with the data, the destination or the
 * verification, and 2 a misuse of the options. Stores opened by a test are closed in an inner
 * block before the program starts, so that it finds the folder as a finished session would leave
 * it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <SQLiteCpp/Database.h>

#include "LectorXlsx.h"
#include "alarms/AlmacenAlarmas.h"
#include "alarms/AlmacenReconocimientos.h"
#include "alarms/HistorialUmbrales.h"
#include "audit/CadenaBloques.h"
#include "audit/DetalleAuditoria.h"
#include "audit/RegistroAuditoria.h"
#include "audit/Sellador.h"
#include "audit/resumen_fichero.h"
#include "audit/resumen_hex.h"
#include "muestras_prueba.h"
#include "storage/MapaStore.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"
#include "support/build_tree.h"

namespace tarnel {
namespace {

// Samples are placed at whole minutes around this instant. Local times expected in the output,
// such as 10:00:00 here or 10:05 for T0 + 5 * MIN, assume that time zone.
constexpr std::int64_t T0 = 1740992400;  // 03/03/2025 10:00:00 in Madrid
constexpr std::int64_t MIN = 60;

// Outcome of one run. The code stays at -1 when there was no normal exit, a value no expectation
// accepts, so a crash cannot pass for an expected error.
struct Ejecucion {
  int codigo = -1;
  std::string salida;
  std::string errores;
};

// Quotes a text for the POSIX shell. Nothing is special inside single quotes except the quote
// itself, which is written by closing, adding an escaped quote and reopening: a'b becomes
// 'a'\''b'. Spaces, « and an empty argument go through unchanged as one word.
std::string entre_comillas(const std::string& texto) {
  std::string out = "'";
  for (const char c : texto) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// Splits on line feeds. A final line feed adds no empty element, so "a\nb\n" gives two lines and
// an empty text gives none; a carriage return would stay in the line.
std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> out;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);) {
    out.push_back(l);
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so every test starts from its own temporary
// folder holding the same two devices, and changes made by one are not seen by another.
class ExportarCli : public ::testing::Test {
 protected:
  // Camara 1 keeps the name and the identifier 250317100001 that the test helper gives it. The
  // store is local, so it is closed before the test body runs the program.
  void SetUp() override {
    std::filesystem::create_directories(datos());
    MapaStore store(datos() / "tarnel.db");
    store.cargar();
    // Raw temperatures are in 1/128 °C and humidities in hundredths: 2560 is 20.0 °C and 5025 is
    // 50.25 %. Other tests expect these very values in the sheets.
    guardar(store, test::dispositivo_prueba(TIPO_DISPOSITIVO_TEMP_HUM, false,
                                            {{0, 2560, T0 - MIN, true, 5000}, {1, 2560, T0, true, 5025}}));
    // Position 128 is the damaged one: 9000 would be 70.3 °C, and its time, T0 + 50 min, is later
    // than that of position 129. The export rebuilds it between 2560 (20 °C) and 2816 (22 °C),
    // hence the 21.0ºC expected elsewhere.
    Dispositivo otro = test::dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, true,
                                                {{126, 2560, T0 - MIN}, {127, 2560, T0}, {128, 9000, T0 + 50 * MIN},
                                                 {129, 2816, T0 + 2 * MIN}},
                                                std::string("Otro"));
    // Each pair of decimal digits of the identifier is one byte, so this is 250317100002. It has
    // to differ from the first device's, since the store files devices by it.
    otro.configuracion.mac = Mac({25, 3, 17, 10, 0, 2});
    guardar(store, std::move(otro));
  }

  // Saves a device whole: the positions are gathered from its own tree, then the device goes into
  // the store's memory and its settings and samples are written. It takes the device by value
  // because the store shares ownership of the copy.
  static void guardar(MapaStore& store, Dispositivo device) {
    auto ptr = std::make_shared<Dispositivo>(std::move(device));
    std::vector<std::int64_t> posiciones;
    ptr->datos_tree.tree().for_each([&](std::int64_t p, const DatoT&) {
      posiciones.push_back(p);
      return true;
    });
    store.put(ptr->get_mac(), ptr);
    store.guardar_dispositivo(*ptr);
    store.guardar_datos(*ptr, posiciones);
  }

  std::filesystem::path datos() const { return dir / "datos"; }
  std::filesystem::path destino() const { return dir / "destino"; }

  // Runs the program through the shell and waits for it. Both streams go to fixed files that the
  // next run overwrites, so their text is copied into the result before returning.
  Ejecucion ejecutar(const std::vector<std::string>& argumentos) const {
    std::string comando = entre_comillas(test::in_build_tree(TARNEL_EXPORTAR).string());
    for (const auto& a : argumentos) {
      // Each argument is quoted separately, so paths, names with spaces and deliberately wrong
      // values arrive exactly as the test wrote them.
      comando += " " + entre_comillas(a);
    }
    const auto salida = dir / "stdout";
    const auto errores = dir / "stderr";
    // Input comes from /dev/null, so a program that asked for something would read end of file at
    // once instead of hanging the tests.
    comando += " >" + entre_comillas(salida.string()) + " 2>" + entre_comillas(errores.string()) + " </dev/null";
    const int estado = std::system(comando.c_str());
    // std::system returns a wait status and not the exit code, so it has to be decoded;
    // WEXITSTATUS only has meaning when WIFEXITED is true.
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, test::file_bytes(salida), test::file_bytes(errores)};
  }

  // The destination is not created by the fixture, so successful exports also show that the
  // program creates it.
  std::vector<std::string> comunes() const {
    return {"--datos", datos().string(), "--carpeta", destino().string()};
  }

  test::TempDir dir;
};

TEST_F(ExportarCli, TodosLosDispositivosAExcel) {
  // With no --dispositivo every device is exported, and with no --formato the result is a
  // workbook. Standard output lists one written path per line, here in the order Camara 1, Otro.
  const auto r = ejecutar(comunes());
  EXPECT_EQ(r.codigo, 0) << r.errores;
  EXPECT_EQ(lineas(r.salida), (std::vector<std::string>{(destino() / "Camara 1 - 2025.xlsx").string(),
                                                         (destino() / "Otro - 2025.xlsx").string()}));
  EXPECT_EQ(test::LectorXlsx(destino() / "Camara 1 - 2025.xlsx").valor("Mes03", "I2"), "50.25%");
  // Without --depuracion the rebuilt sample is not marked.
  EXPECT_EQ(test::LectorXlsx(destino() / "Otro - 2025.xlsx").valor("Mes03", "F3"), "21.0ºC");
}

TEST_F(ExportarCli, UnDispositivoPorIdentificadorOPorNombre) {
  auto args = comunes();
  args.insert(args.end(), {"--dispositivo", "250317100001", "--formato", "csv"});
  const auto r = ejecutar(args);
  EXPECT_EQ(r.codigo, 0) << r.errores;
  EXPECT_EQ(lineas(r.salida), std::vector<std::string>{(destino() / "Camara 1 - datos.csv").string()});
  // Compares the whole file, so the UTF-8 byte order mark, the semicolons and the CRLF endings are
  // fixed too. Position 0 is stored but is not among the rows; the first one is position 1, at T0.
  EXPECT_EQ(test::file_bytes(destino() / "Camara 1 - datos.csv"),
            "\xEF\xBB\xBFPosicion;Fecha-Hora;Temperatura;Humedad;Timestamp real;Marca nuevo periodo\r\n"
            "1;03/03/2025 10:00:00;20.0ºC;50.25%;True;False\r\n");

  // Starts again from the common arguments, or the earlier --dispositivo and --formato would still
  // be there. Here the device is chosen by name, and --depuracion adds the mark to the same cell
  // that is plain without it.
  args = comunes();
  args.insert(args.end(), {"--dispositivo", "Otro", "--depuracion"});
  const auto n = ejecutar(args);
  EXPECT_EQ(n.codigo, 0) << n.errores;
  EXPECT_EQ(lineas(n.salida), std::vector<std::string>{(destino() / "Otro - 2025.xlsx").string()});
  EXPECT_EQ(test::LectorXlsx(destino() / "Otro - 2025.xlsx").valor("Mes03", "F3"), "21.0ºC [interpolada]");
}

// 31, 29.8, 31 °C against the 30 °C threshold: one excursion with the default 0.5 °C
// hysteresis, two once the device's own setting is 0.
TEST_F(ExportarCli, ElResumenUsaLaHisteresisDelDispositivo) {
  Dispositivo sala = test::dispositivo_prueba(
      TIPO_DISPOSITIVO_TEMPERATURA, false,
      {{0, 2816, T0 - MIN}, {1, 3968, T0}, {2, 3814, T0 + MIN}, {3, 3968, T0 + 2 * MIN}, {4, 2816, T0 + 3 * MIN}},
      std::string("Sala"));
  // A third identifier keeps this device apart from the two of the fixture, and --dispositivo then
  // limits the export to it.
  sala.configuracion.mac = Mac({25, 3, 17, 10, 0, 3});
  {
    MapaStore store(datos() / "tarnel.db");
    store.cargar();
    guardar(store, std::move(sala));
  }
  const std::vector<std::string> args = {"--datos", datos().string(), "--carpeta", destino().string(),
                                         "--dispositivo", "250317100003"};
  ASSERT_EQ(ejecutar(args).codigo, 0);
  // With 0.5 °C of hysteresis an excursion over 30 °C ends only once the reading falls to about
  // 29.5 °C. The 29.8 °C sample does not get there, so both 31 °C samples belong to one excursion.
  EXPECT_EQ(test::LectorXlsx(destino() / "Sala - 2025.xlsx").valor("Resumen", "I5"), "1");

  const AlmacenAlarmas alarmas(datos() / "tarnel.db");
  alarmas.crear_tablas();
  // The 0.0 is the hysteresis. The 29.8 °C sample now closes the first excursion and the next 31
  // °C opens a second. The same command is run again and replaces the workbook, so only this
  // setting can explain the change from 1 to 2.
  alarmas.guardar_ajustes(Mac({25, 3, 17, 10, 0, 3}), {0, 60, 0.0});
  ASSERT_EQ(ejecutar(args).codigo, 0);
  EXPECT_EQ(test::LectorXlsx(destino() / "Sala - 2025.xlsx").valor("Resumen", "I5"), "2");
}

// The folder's threshold history judges each sample by the limits of its time.
TEST_F(ExportarCli, ElResumenSigueElHistorialDeUmbrales) {
  Dispositivo sala = test::dispositivo_prueba(
      TIPO_DISPOSITIVO_TEMPERATURA, false,
      {{0, 2816, T0 - MIN}, {1, 3968, T0}, {2, 2816, T0 + MIN}, {3, 3968, T0 + 2 * MIN}, {4, 2816, T0 + 3 * MIN}},
      std::string("Sala"));
  const Mac mac({25, 3, 17, 10, 0, 3});
  sala.configuracion.mac = mac;
  {
    MapaStore store(datos() / "tarnel.db");
    store.cargar();
    guardar(store, std::move(sala));
  }
  const HistorialUmbrales historial(datos() / "tarnel.db");
  // The first limit, 3840 or 30 °C, holds from time 0, so it covers the samples before the change.
  historial.registrar(mac, {0, 3840, 0, {}});
  historial.registrar(mac, {T0 + 2 * MIN, 4096, 0, {}});  // 32 °C from the second 31 °C on
  ASSERT_EQ(ejecutar({"--datos", datos().string(), "--carpeta", destino().string(), "--dispositivo", "250317100003"})
                .codigo,
            0);
  const test::LectorXlsx x(destino() / "Sala - 2025.xlsx");
  // The 31 °C at T0 is over the 30 °C then in force, while the same reading two minutes later is
  // under 32 °C. A single limit for the whole series would give two excursions with 30 °C or none
  // with 32 °C, so only 1 proves that the history was followed.
  EXPECT_EQ(x.valor("Resumen", "I5"), "1");
  EXPECT_NE(x.valor("Resumen", "L5").find("; desde "), std::string::npos) << x.valor("Resumen", "L5");
}

// What the program numbered and someone acknowledged is in the workbook the
// exporter writes from the same folder.
TEST_F(ExportarCli, ElResumenDiceQuienReconocioCadaExcursion) {
  Dispositivo sala = test::dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                                              {{0, 2816, T0 - MIN}, {1, 3968, T0}, {2, 2816, T0 + MIN}},
                                              std::string("Sala"));
  const Mac mac({25, 3, 17, 10, 0, 3});
  sala.configuracion.mac = mac;
  {
    MapaStore store(datos() / "tarnel.db");
    store.cargar();
    guardar(store, std::move(sala));
  }
  const AlmacenReconocimientos reconocimientos(datos() / "tarnel.db");
  reconocimientos.crear_tablas();
  // Describes by hand the excursion the exporter will find in the samples above: from T0 to T0 +
  // MIN, peak 3968 (31 °C), threshold 3840 (30 °C). These have to agree with the samples for the
  // number and the acknowledgement to appear on its row.
  const std::vector<FilaNumerable> filas = {{1, {T0, T0 + MIN, 3968}, 3840}};
  const std::int64_t numero = reconocimientos.numerar_registro(mac, ClaseExcursion::alta, filas, true).at(1);
  // The acknowledgement refers to the number just assigned, so numbering has to come first. Its
  // time, T0 + 5 * MIN, is the 10:05 expected in the sheet.
  ASSERT_TRUE(reconocimientos.reconocer(
      numero, {T0 + 5 * MIN, "Ana Pérez", "Producto a la cámara 2", OrigenReconocimiento::ventana, "ana"}));
  const auto r =
      ejecutar({"--datos", datos().string(), "--carpeta", destino().string(), "--dispositivo", "250317100003"});
  ASSERT_EQ(r.codigo, 0) << r.errores;
  const test::LectorXlsx x(destino() / "Sala - 2025.xlsx");
  EXPECT_EQ(x.valor("Resumen", "D8"), "alta");
  EXPECT_EQ(x.valor("Resumen", "J8"), std::to_string(numero));
  EXPECT_EQ(x.valor("Resumen", "K8"), "Reconocida por Ana Pérez el 03/03/2025 10:05: Producto a la cámara 2");
}

// Failures found after the options were accepted: code 1 and a message starting with "Error: " on
// standard error.
TEST_F(ExportarCli, Errores) {
  auto args = comunes();
  args.insert(args.end(), {"--dispositivo", "Nadie"});
  const auto r = ejecutar(args);
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(r.errores, "Error: no hay ningun dispositivo «Nadie»\n");

  const auto vacia = ejecutar({"--datos", (dir / "no-existe").string(), "--carpeta", destino().string()});
  EXPECT_EQ(vacia.codigo, 1);
  EXPECT_NE(vacia.errores.find("Error: no hay datos de Tarnel"), std::string::npos) << vacia.errores;
  // Opening a SQLite database for writing can create it, so a mistyped folder must be refused
  // before that happens.
  EXPECT_FALSE(std::filesystem::exists(dir / "no-existe" / "tarnel.db"));

  // A destination that cannot be a folder.
  { std::ofstream(dir / "fichero") << "x"; }
  const auto destino_malo = ejecutar({"--datos", datos().string(), "--carpeta", (dir / "fichero").string()});
  EXPECT_EQ(destino_malo.codigo, 1);
  EXPECT_TRUE(destino_malo.errores.starts_with("Error: ")) << destino_malo.errores;
}

// Misuse of the options is told apart from a failed export by code 2. Each message is followed by
// the same hint about --help, and standard output stays empty so that a script reading paths from
// it gets none.
TEST_F(ExportarCli, ErroresDeUso) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> casos = {
      {{"--formato", "word"}, "Valor no válido para --formato: «word» (se admite excel, csv o pdf)\n"},
      {{"--desconocida"}, "Argumento no reconocido: --desconocida\n"},
      {{"sobrante"}, "Argumento no reconocido: sobrante\n"},
      {{"--datos"}, "Falta el valor de --datos\n"},
      {{"--guardar-contrasena", "telegram"},
       "Valor no válido para --guardar-contrasena: «telegram» (se admite mqtt o correo)\n"}};
  for (const auto& [caso, mensaje] : casos) {
    const auto r = ejecutar(caso);
    EXPECT_EQ(r.codigo, 2) << caso[0];
    EXPECT_EQ(r.errores, mensaje + "Ejecuta con --help para ver las opciones.\n") << caso[0];
    EXPECT_EQ(r.salida, "") << caso[0];
  }
  EXPECT_FALSE(std::filesystem::exists(destino()));
}

TEST_F(ExportarCli, LaAyudaEstaEnEspanol) {
  const auto r = ejecutar({"--help"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_TRUE(r.salida.starts_with("Exporta los datos de los registradores de Tarnel a Excel, CSV o informes PDF.\n"
                                   "Uso: tarnel-exportar [OPCIONES]\n\nOpciones:\n"))
      << r.salida;
  for (const char* texto : {"Muestra esta ayuda y termina", "--datos CARPETA", "--dispositivo MAC_O_NOMBRE",
                            "--formato excel|csv|pdf", "--desde AAAA-MM-DD", "--firmar FICHERO.pdf",
                            "--verificar-informe FICHERO.pdf", "--carpeta CARPETA", "--depuracion"}) {
    EXPECT_NE(r.salida.find(texto), std::string::npos) << texto;
  }
  // Every value in the help needs a name of its own, such as CARPETA; a generic TEXT would show an
  // option left with an untranslated placeholder.
  EXPECT_EQ(r.salida.find("TEXT"), std::string::npos) << r.salida;
  EXPECT_EQ(r.errores, "");
}

// Names of the entries directly inside a folder. They are sorted because directory_iterator gives
// no fixed order, and so can be compared with a literal list.
std::vector<std::string> ficheros(const std::filesystem::path& carpeta) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(carpeta)) {
    out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every table of a database but the audit record's, schema and rows, as text.
std::string sin_registro(const std::filesystem::path& ruta) {
  SQLite::Database bd(ruta, SQLite::OPEN_READONLY);
  std::vector<std::pair<std::string, std::string>> tablas;
  // Tables are sorted by name so that two calls on an unchanged database give the same text. The
  // two tables left out are the ones an export is allowed to add to.
  SQLite::Statement esquema(bd,
                            "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                            "('auditoria', 'cadena_bloques') ORDER BY name");
  while (esquema.executeStep()) {
    tablas.emplace_back(esquema.getColumn(0).getString(), esquema.getColumn(1).getString());
  }
  std::string out;
  for (const auto& [nombre, sql] : tablas) {
    out += sql + "\n";
    // A table name cannot be a bound parameter, so it is joined into the query between double
    // quotes. The names come from the database's own schema.
    SQLite::Statement filas(bd, "SELECT * FROM \"" + nombre + "\"");
    while (filas.executeStep()) {
      for (int c = 0; c < filas.getColumnCount(); ++c) {
        out += filas.getColumn(c).getString() + "|";
      }
      out += "\n";
    }
  }
  return out;
}

// The folder's database keeps what it held; each file written is noted in
// its audit trail with its path and SHA-256, as the window notes its own.
TEST_F(ExportarCli, SoloAnotaEnElRegistroLosFicherosQueEscribe) {
  // Taken before the first run, so the later comparison covers both exports together.
  const std::string antes = sin_registro(datos() / "tarnel.db");
  const auto libros = ejecutar(comunes());
  ASSERT_EQ(libros.codigo, 0) << libros.errores;
  auto args = comunes();
  args.insert(args.end(), {"--dispositivo", "Otro", "--formato", "csv"});
  const auto csv = ejecutar(args);
  ASSERT_EQ(csv.codigo, 0) << csv.errores;
  // Nothing left in a journal beside it: a copy of the file alone holds the notes.
  EXPECT_EQ(ficheros(datos()), std::vector<std::string>{"tarnel.db"});
  EXPECT_EQ(sin_registro(datos() / "tarnel.db"), antes);

  // Builds the expected note for one file. The path goes through ValorDetalle to get the same JSON
  // escaping as the record, and the hash is computed from the file on disk, so it matches only if
  // the file is still as it was when noted.
  const auto nota = [this](const std::string& mac, const char* formato, const char* fichero) {
    const auto ruta = destino() / fichero;
    return mac + " " + R"({"formato":")" + formato + R"(","ruta":)" + ValorDetalle(path_text(ruta)).texto() +
           R"(,"sha256":")" + a_hex(sha256_fichero(ruta)) + R"(","programa":"tarnel-exportar"})";
  };
  std::vector<std::string> notas;
  for (const auto& e : RegistroAuditoria(datos() / "tarnel.db").leer()) {
    EXPECT_EQ(e.accion, "exportacion");
    notas.push_back(e.dispositivo.value_or("-") + " " + e.detalle);
  }
  // Two workbooks from the first run and one CSV from the second: three notes, in the order of
  // writing, each under the identifier of its device.
  EXPECT_EQ(notas, (std::vector<std::string>{nota("250317100001", "xlsx", "Camara 1 - 2025.xlsx"),
                                             nota("250317100002", "xlsx", "Otro - 2025.xlsx"),
                                             nota("250317100002", "csv", "Otro - datos.csv")}));

  // Only a legacy map: read in memory, no database appears beside it.
  const auto solo_mapa = dir / "solo_mapa";
  std::filesystem::create_directories(solo_mapa);
  {
    // Makes the legacy map out of the fixture's own devices. It is written beside the database, so
    // it is then moved to a folder where it is the only file.
    MapaStore store(datos() / "tarnel.db");
    store.cargar_sin_escribir();
    store.exportar_json_desarrollo();
  }
  std::filesystem::rename(datos() / "mapa_python.json", solo_mapa / "mapa_python.json");
  const std::string mapa = test::file_bytes(solo_mapa / "mapa_python.json");
  const auto r = ejecutar({"--datos", solo_mapa.string(), "--carpeta", destino().string(), "--formato", "csv"});
  EXPECT_EQ(r.codigo, 0) << r.errores;
  EXPECT_EQ(lineas(r.salida), (std::vector<std::string>{(destino() / "Camara 1 - datos.csv").string(),
                                                         (destino() / "Otro - datos.csv").string()}));
  // The export has no database to note itself in, and must not create one. The map is also
  // compared byte by byte, since an import could have renamed or rewritten it.
  EXPECT_EQ(ficheros(solo_mapa), std::vector<std::string>{"mapa_python.json"});
  EXPECT_EQ(test::file_bytes(solo_mapa / "mapa_python.json"), mapa);
}

TEST_F(ExportarCli, UnMapaOUnaBaseIlegiblesTerminanConUno) {
  struct Caso {
    const char* fichero;
    std::string contenido;
    const char* en_error;
  };
  // Broken JSON, a device filed under "1" whose settings say 250317000001, and 6000 equal bytes
  // that lack the SQLite header. The last column is the part of the message that tells the causes
  // apart.
  const Caso casos[] = {
      {"mapa_python.json", "{roto", "No se pudo importar el mapa "},
      {"mapa_python.json", R"({"dispositivos": {"1": {"configuracion": {"mac": "250317000001"}}}})",
       "no coincide con el identificador"},
      {"tarnel.db", std::string(6000, '\x13'), "No se pudo leer la base de datos "},
  };
  for (const auto& caso : casos) {
    const auto carpeta = dir / "ilegible";
    // The folder is reused by all the cases, so it is emptied each time; otherwise the map of one
    // case would still be there beside the database of the next.
    std::filesystem::remove_all(carpeta);
    std::filesystem::create_directories(carpeta);
    std::ofstream(carpeta / caso.fichero, std::ios::binary) << caso.contenido;
    const auto r = ejecutar({"--datos", carpeta.string(), "--carpeta", destino().string()});
    EXPECT_EQ(r.codigo, 1) << caso.contenido;
    EXPECT_EQ(r.salida, "") << caso.contenido;
    EXPECT_TRUE(r.errores.starts_with("Error: ")) << r.errores;
    EXPECT_NE(r.errores.find(caso.en_error), std::string::npos) << r.errores;
    EXPECT_NE(r.errores.find((carpeta / caso.fichero).string()), std::string::npos) << r.errores;
    // The unreadable file may be the user's only copy, so it has to stay under its name with the
    // same bytes, and nothing new may appear next to it.
    EXPECT_EQ(ficheros(carpeta), std::vector<std::string>{caso.fichero});
    EXPECT_EQ(test::file_bytes(carpeta / caso.fichero), caso.contenido);
  }
}

TEST_F(ExportarCli, ElAlmacenSigueIgual) {
  ASSERT_EQ(ejecutar(comunes()).codigo, 0);
  MapaStore store(datos() / "tarnel.db");
  store.cargar();
  ASSERT_EQ(store.values().size(), 2u);
  const auto otro = store.obtener(Mac({25, 3, 17, 10, 0, 2}));
  ASSERT_TRUE(otro);
  // The repair lives only in the export: the stored sample keeps its raw value.
  EXPECT_EQ(otro->datos_tree.obtener(128)->temperatura, 9000);
}

// --verificar: the record of a data folder checked, nothing written.
TEST_F(ExportarCli, VerificarCompruebaElRegistroSinTocarlo) {
  const auto carpeta = dir / "cadena";
  std::filesystem::create_directories(carpeta);
  // The block is stored a while before the seal: a fault names the block's own time.
  const auto reloj = std::make_shared<test::ManualClock>(1000.0, T0 + 2 * MIN);
  const auto registro =
      std::make_shared<RegistroAuditoria>(carpeta / "tarnel.db", AutorAuditoria{"ana", "", "pc"}, reloj);
  std::optional<CabezasSelladas> sello;
  {
    MapaStore store(carpeta / "tarnel.db");
    // The chain has to be attached before the samples are saved, because blocks are made as the
    // store writes them. Both samples go in one save, which gives the single block 0-1.
    store.seguir_muestras(std::make_shared<CadenaBloques>(registro));
    store.cargar();
    guardar(store, test::dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {{0, 2560, T0}, {1, 2570, T0 + MIN}}));
    reloj->advance(90);
    // Sealed without a stored key, so the seal records the heads but there is nothing to verify
    // them with; the program reports that in its second line and still ends with 0. The seal is
    // the one audit entry it counts.
    sello = Sellador(registro, Sellador::Firma::sin_almacen).sellar();
  }
  const auto antes = test::file_bytes(carpeta / "tarnel.db");
  const auto r = ejecutar({"--verificar", "--datos", carpeta.string()});
  EXPECT_EQ(r.codigo, 0) << r.errores;
  EXPECT_EQ(lineas(r.salida),
            (std::vector<std::string>{"Registro íntegro: 2 muestras en 1 bloques, 1 entradas de auditoría; cabeza " +
                                          hex_corto(sello->auditoria),
                                      "Cabezas sin verificar: no hay clave de sellado en " + carpeta.string()}));
  // Compared byte by byte, which would also reveal an audit note or a schema change made by the
  // check itself.
  EXPECT_EQ(test::file_bytes(carpeta / "tarnel.db"), antes);
  EXPECT_FALSE(std::filesystem::exists(carpeta / "clave_auditoria.txt"));

  // A workbook exported from there prints the newest seal's heads, and seals nothing itself.
  const auto exportado = ejecutar({"--datos", carpeta.string(), "--carpeta", destino().string()});
  ASSERT_EQ(exportado.codigo, 0) << exportado.errores;
  const test::LectorXlsx libro(lineas(exportado.salida).at(0));
  std::vector<std::string> columna_a;
  for (const auto& [ref, celda] : libro.celdas("Resumen")) {
    if (ref.starts_with("A")) {
      columna_a.push_back(celda.valor);
    }
  }
  EXPECT_NE(std::find(columna_a.begin(), columna_a.end(), linea_cabezas(sello->auditoria, sello->dispositivos)),
            columna_a.end());
  // The export adds its note after the seal, so the newest entry is the export while the newest
  // seal keeps its number.
  EXPECT_EQ(registro->ultima()->accion, "exportacion");
  EXPECT_EQ(registro->ultima("sello")->id, sello->entrada);

  // --cabeza takes the short form of a head as printed, or all 64 digits. The devices' head is
  // still found after the export has added an entry to the audit record.
  const auto con_cabeza = ejecutar({"--verificar", "--datos", carpeta.string(), "--cabeza", hex_corto(sello->dispositivos)});
  EXPECT_EQ(con_cabeza.codigo, 0) << con_cabeza.errores;
  EXPECT_EQ(lineas(con_cabeza.salida).at(1),
            "La cabeza pedida está en la cadena: cabezas de los dispositivos del sello 1 del " +
                timestamp_to_string(registro->ultima("sello")->utc));

  // A well-formed head that is not in the chain is a result of the check and not a misuse, so it
  // gives code 1 and the message goes to standard output.
  const auto otra = ejecutar({"--verificar", "--datos", carpeta.string(), "--cabeza", "0123456789ab"});
  EXPECT_EQ(otra.codigo, 1);
  EXPECT_EQ(otra.salida, "la cabeza 0123456789ab no está en la cadena\n");

  {
    SQLite::Database bd(carpeta / "tarnel.db", SQLite::OPEN_READWRITE);
    // Changes the row behind the store's back, so its block is not rewritten. Both columns are
    // changed to agree, 2600 / 128 being 20.3, so the values look plausible and only the block
    // gives the change away.
    bd.exec("UPDATE muestras SET temperatura_raw = 2600, temperatura = 20.3 WHERE posicion = 1");
  }
  const auto alterado = ejecutar({"--verificar", "--datos", carpeta.string()});
  EXPECT_EQ(alterado.codigo, 1);
  EXPECT_EQ(alterado.salida, "muestra 1 de 250317100001: no coincide con el bloque 0-1 guardado el " +
                                 timestamp_to_string(T0 + 2 * MIN) + "\n");
}

TEST_F(ExportarCli, VerificarSinBaseDeDatosOConUnaCabezaMalEscrita) {
  struct Caso {
    std::vector<std::string> argumentos;
    int codigo;
    std::string error;
  };
  // A missing database is a failure, code 1; a badly written head is misuse, code 2. "12345" has
  // the wrong length, "0123456789xz" has twelve characters but not all hexadecimal, and the last
  // head is well formed but lacks --verificar.
  const std::vector<Caso> casos = {
      {{"--verificar", "--datos", (dir / "nada").string()}, 1,
       "Error: no hay base de datos de Tarnel en «" + (dir / "nada").string() + "»\n"},
      {{"--verificar", "--datos", datos().string(), "--cabeza", "12345"}, 2,
       "Valor no válido para --cabeza: «12345» (se esperan 12 o 64 cifras hexadecimales)\n"},
      {{"--verificar", "--datos", datos().string(), "--cabeza", "0123456789xz"}, 2,
       "Valor no válido para --cabeza: «0123456789xz» (se esperan 12 o 64 cifras hexadecimales)\n"},
      {{"--datos", datos().string(), "--cabeza", "0123456789ab"}, 2, "--cabeza solo sirve con --verificar\n"},
  };
  for (const auto& caso : casos) {
    const auto r = ejecutar(caso.argumentos);
    EXPECT_EQ(r.codigo, caso.codigo) << caso.error;
    // Only the beginning is compared, so that text after the message, such as the hint about
    // --help, does not matter.
    EXPECT_TRUE(r.errores.starts_with(caso.error)) << r.errores;
  }
  // A folder written by an earlier version, never opened since.
  const auto r = ejecutar({"--verificar", "--datos", datos().string()});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.salida, "la base de datos no tiene cadena todavía: Tarnel la sella la próxima vez que la abra\n");
}

}  // namespace
}  // namespace tarnel
