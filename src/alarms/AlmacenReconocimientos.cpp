/*
 * Keeps a numbered SQLite row for each excursion, with up to two views of it: the live one from
 * the check-ins and the one a row of the record gives. The numbering methods first look for a
 * number that fits, insert one only when there is none, and then fill in the view, all in one
 * transaction. `vigente` marks the numbers still held; a number that is released or forgotten
 * keeps its row, so its acknowledgement can still be read. Readers that return whole excursions
 * decode them with leer_fila, inside leyendo. crear_tablas has to run before the writers, which do
 * not check for the tables.
 */
#include "alarms/AlmacenReconocimientos.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "storage/conexion_bd.h"
#include "storage/transaccion_bd.h"
#include "storage/valores_bd.h"

namespace tarnel {

namespace {

// No reference to the device rows, as the alarm tables: the close-time
// snapshot rewrites those, and a deleted device's answers stay.
constexpr const char* ESQUEMA = R"sql(
CREATE TABLE IF NOT EXISTS excursiones_numeradas (
  numero INTEGER PRIMARY KEY AUTOINCREMENT,
  mac INTEGER NOT NULL,
  clase TEXT NOT NULL,
  vivo_inicio INTEGER,
  vivo_fin INTEGER,
  vivo_extremo INTEGER,
  fila INTEGER,
  registro_inicio INTEGER,
  registro_fin INTEGER,
  registro_extremo INTEGER,
  umbral INTEGER,
  vigente INTEGER NOT NULL DEFAULT 1,
  primer_aviso INTEGER,
  texto_aviso TEXT NOT NULL DEFAULT '',
  escalado INTEGER
);
CREATE INDEX IF NOT EXISTS idx_excursiones_numeradas_mac ON excursiones_numeradas(mac, clase);
CREATE TABLE IF NOT EXISTS reconocimientos (
  numero INTEGER PRIMARY KEY REFERENCES excursiones_numeradas(numero),
  hora INTEGER NOT NULL,
  nombre TEXT NOT NULL,
  comentario TEXT NOT NULL,
  origen TEXT NOT NULL,
  usuario TEXT NOT NULL
);
)sql";

// leer_fila reads these columns by position, so a change in their order or count must be made
// there too. The LEFT JOIN keeps excursions nobody has acknowledged, with columns 15 to 19 null.
constexpr const char* COLUMNAS =
    "SELECT n.numero, n.mac, n.clase, n.vivo_inicio, n.vivo_fin, n.vivo_extremo, n.fila, n.registro_inicio, "
    "n.registro_fin, n.registro_extremo, n.umbral, n.vigente, n.primer_aviso, n.texto_aviso, n.escalado, "
    "r.hora, r.nombre, r.comentario, r.origen, r.usuario "
    "FROM excursiones_numeradas n LEFT JOIN reconocimientos r ON r.numero = n.numero ";

// Stands in for the end of an excursion that is still open, so that it compares as later than any
// real time.
constexpr std::int64_t SIN_FIN = std::numeric_limits<std::int64_t>::max();

// Both ends count as inside: 100 to 200 and 200 to 300 overlap, since 100 <= 300 and 200 <= 200.
// An open stretch from 250 does not overlap 100 to 200, because 250 <= 200 fails.
bool se_solapan(const TramoExcursion& a, const TramoExcursion& b) {
  return a.inicio <= b.fin.value_or(SIN_FIN) && b.inicio <= a.fin.value_or(SIN_FIN);
}

// Reads start, end and extreme from three consecutive columns. A null start means the row lacks
// this view altogether, while a null end with a start means an excursion that is still open.
std::optional<TramoExcursion> tramo_de(const SQLite::Statement& s, int inicio) {
  const auto desde = columna_opcional(s, inicio);
  if (!desde) {
    return std::nullopt;
  }
  return TramoExcursion{*desde, columna_opcional(s, inicio + 1), columna_opcional(s, inicio + 2).value_or(0)};
}

// The row at the statement's current step, selected with COLUMNAS; none for a class a later version wrote.
std::optional<ExcursionNumerada> leer_fila(const SQLite::Statement& s) {
  const auto clase = clase_excursion_desde_nombre(s.getColumn(2).getString());
  if (!clase) {
    return std::nullopt;
  }
  ExcursionNumerada e;
  e.numero = s.getColumn(0).getInt64();
  e.mac = Mac::from_long(static_cast<std::uint64_t>(s.getColumn(1).getInt64()));
  e.clase = *clase;
  e.en_vivo = tramo_de(s, 3);
  e.fila = columna_opcional(s, 6);
  e.registro = tramo_de(s, 7);
  e.umbral = columna_opcional(s, 10);
  e.vigente = s.getColumn(11).getInt() != 0;
  e.primer_aviso = columna_opcional(s, 12);
  e.texto_aviso = s.getColumn(13).getString();
  e.escalado = columna_opcional(s, 14);
  // `hora` is NOT NULL in its table, so a null here can only mean that the join found no
  // acknowledgement.
  if (!s.getColumn(15).isNull()) {
    // Any stored origin other than "telegram" reads back as ventana.
    e.reconocimiento = Reconocimiento{s.getColumn(15).getInt64(), s.getColumn(16).getString(),
                                      s.getColumn(17).getString(),
                                      s.getColumn(18).getString() == "telegram" ? OrigenReconocimiento::telegram
                                                                                : OrigenReconocimiento::ventana,
                                      s.getColumn(19).getString()};
  }
  return e;
}

// Runs COLUMNAS with the given condition, which may hold one placeholder at most, bound to
// `parametro`. Rows leer_fila cannot decode are left out of the result.
std::vector<ExcursionNumerada> leer(SQLite::Database& bd, const std::string& condicion,
                                    const std::optional<std::int64_t>& parametro) {
  std::vector<ExcursionNumerada> filas;
  SQLite::Statement s(bd, std::string(COLUMNAS) + condicion);
  if (parametro) {
    s.bind(1, *parametro);
  }
  while (s.executeStep()) {
    if (auto e = leer_fila(s)) {
      filas.push_back(std::move(*e));
    }
  }
  // The order depends on tramo(), which is worked out from the decoded row and is no column, so
  // the sort happens here and not in SQL.
  std::stable_sort(filas.begin(), filas.end(), [](const ExcursionNumerada& a, const ExcursionNumerada& b) {
    return a.tramo().inicio < b.tramo().inicio;
  });
  return filas;
}

// What a reader finds: nothing in a database without the tables.
template <typename Lectura>
auto leyendo(const std::filesystem::path& ruta, Lectura&& lectura) -> decltype(lectura(std::declval<SQLite::Database&>())) {
  SQLite::Database bd = abrir_solo_lectura(ruta);
  // Both tables are checked because COLUMNAS joins them. The empty result takes the type the
  // reading returns: an empty vector or an empty optional.
  if (!bd.tableExists("excursiones_numeradas") || !bd.tableExists("reconocimientos")) {
    return {};
  }
  return lectura(bd);
}

// Leaves the record's view alone. The threshold is only filled in when the row has none: with 1024
// stored, a live update carrying 1100 leaves 1024.
void escribir_vivo(SQLite::Database& bd, std::int64_t numero, const TramoExcursion& t,
                   const std::optional<std::int64_t>& umbral) {
  SQLite::Statement s(bd,
                      "UPDATE excursiones_numeradas SET vivo_inicio = ?, vivo_fin = ?, vivo_extremo = ?, "
                      "umbral = COALESCE(umbral, ?) WHERE numero = ?");
  s.bind(1, t.inicio);
  bind_opcional(s, 2, t.fin);
  s.bind(3, t.extremo);
  bind_opcional(s, 4, umbral);
  s.bind(5, numero);
  s.exec();
}

// Leaves the live view alone. Here the record's threshold wins, the reverse of escribir_vivo: 1100
// replaces a stored 1024, and only a row without a threshold leaves the 1024 in place.
void escribir_registro(SQLite::Database& bd, std::int64_t numero, const FilaNumerable& f) {
  SQLite::Statement s(bd,
                      "UPDATE excursiones_numeradas SET fila = ?, registro_inicio = ?, registro_fin = ?, "
                      "registro_extremo = ?, umbral = COALESCE(?, umbral) WHERE numero = ?");
  s.bind(1, f.fila);
  s.bind(2, f.tramo.inicio);
  bind_opcional(s, 3, f.tramo.fin);
  s.bind(4, f.tramo.extremo);
  bind_opcional(s, 5, f.umbral);
  s.bind(6, numero);
  s.exec();
}

// The new row has neither view yet, so the caller must write one in the same transaction. The last
// rowid is the number because `numero` is the table's INTEGER PRIMARY KEY, and it must be read
// before the connection inserts anything else.
std::int64_t insertar(SQLite::Database& bd, const Mac& mac, ClaseExcursion clase) {
  SQLite::Statement s(bd, "INSERT INTO excursiones_numeradas (mac, clase) VALUES (?, ?)");
  s.bind(1, clave_bd(mac));
  s.bind(2, std::string(nombre_clase_excursion(clase)));
  s.exec();
  return bd.getLastInsertRowid();
}

// The record no longer holds the row: a live view stays, and may be taken by another row.
void soltar_fila(SQLite::Database& bd, const ExcursionNumerada& e) {
  SQLite::Statement s(bd,
                      "UPDATE excursiones_numeradas SET fila = NULL, registro_inicio = NULL, registro_fin = NULL, "
                      "registro_extremo = NULL, vigente = ? WHERE numero = ?");
  // Without a live view nothing holds the number any more, so it stops being in force; the row
  // itself stays for its message and acknowledgement.
  s.bind(1, e.en_vivo ? 1 : 0);
  s.bind(2, e.numero);
  s.exec();
}

// The device's numbered excursions of one class, oldest number first; with
// `filas`, only those of these rows and those no row took yet.
std::vector<ExcursionNumerada> de_clase(SQLite::Database& bd, const Mac& mac, ClaseExcursion clase,
                                        std::optional<std::span<const FilaNumerable>> filas = std::nullopt) {
  // leer binds a single value, which the device takes, so the class name goes into the text; it
  // comes from the enum, not from input.
  std::string condicion = "WHERE n.mac = ? AND n.vigente = 1 AND n.clase = '" +
                          std::string(nombre_clase_excursion(clase)) + "'";
  // Rows 7 and 9 give "AND (n.fila IS NULL OR n.fila IN (7,9))". An empty list leaves only the
  // null test, as "IN ()" would add nothing.
  if (filas) {
    std::string lista;
    for (const FilaNumerable& f : *filas) {
      lista += (lista.empty() ? "" : ",") + std::to_string(f.fila);
    }
    condicion += " AND (n.fila IS NULL" + (lista.empty() ? std::string() : " OR n.fila IN (" + lista + ")") + ")";
  }
  std::vector<ExcursionNumerada> todas = leer(bd, condicion, clave_bd(mac));
  // leer returns them by start; numerar_registro takes the first match it finds, so this order is
  // what makes the lowest number win.
  std::sort(todas.begin(), todas.end(),
            [](const ExcursionNumerada& a, const ExcursionNumerada& b) { return a.numero < b.numero; });
  return todas;
}

// The live excursion's own numbered row, else the record's row it is part of
// (a download brought it before the check-ins saw it) that has no live view yet.
std::optional<ExcursionNumerada> de_la_viva_en(SQLite::Database& bd, const Mac& mac, ClaseExcursion clase,
                                               const TramoExcursion& tramo) {
  // The ordering term is 0 for a row with a live view and 1 for one without, so an exact match on
  // the live start comes before a row of the record that merely overlaps. For a live excursion
  // open since 500, a record row from 450 to 600 matches: 600 >= 500, and 450 is below the open
  // end.
  SQLite::Statement s(bd, std::string(COLUMNAS) +
                              "WHERE n.mac = ? AND n.clase = ? AND n.vigente = 1 AND (n.vivo_inicio = ? OR "
                              "(n.vivo_inicio IS NULL AND n.registro_inicio IS NOT NULL AND "
                              "(n.registro_fin IS NULL OR n.registro_fin >= ?) AND n.registro_inicio <= ?)) "
                              "ORDER BY n.vivo_inicio IS NULL, n.numero");
  s.bind(1, clave_bd(mac));
  s.bind(2, std::string(nombre_clase_excursion(clase)));
  s.bind(3, tramo.inicio);
  s.bind(4, tramo.inicio);
  s.bind(5, tramo.fin.value_or(SIN_FIN));
  while (s.executeStep()) {
    if (auto e = leer_fila(s)) {
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace

void AlmacenReconocimientos::crear_tablas() const {
  // Tables that exist already are left exactly as they are, so this can run at each start, but a
  // column added to ESQUEMA would not reach them.
  en_transaccion(_ruta, [](SQLite::Database& bd) { bd.exec(ESQUEMA); });
}

std::int64_t AlmacenReconocimientos::numerar_en_vivo(const Mac& mac, ClaseExcursion clase, const TramoExcursion& tramo,
                                                     std::optional<std::int64_t> umbral) const {
  std::int64_t numero = 0;
  // A first call with start 500 finds nothing, inserts a number and stores 500 as its live start;
  // a later call with start 500 and end 800 finds that number and only updates the view. When the
  // match is a row of the record, the live view is added beside the record's.
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    const auto propia = de_la_viva_en(bd, mac, clase, tramo);
    numero = propia ? propia->numero : insertar(bd, mac, clase);
    escribir_vivo(bd, numero, tramo, umbral);
  });
  return numero;
}

std::optional<ExcursionNumerada> AlmacenReconocimientos::de_la_viva(const Mac& mac, ClaseExcursion clase,
                                                                    const TramoExcursion& tramo) const {
  return leyendo(_ruta, [&](SQLite::Database& bd) { return de_la_viva_en(bd, mac, clase, tramo); });
}

std::optional<std::int64_t> AlmacenReconocimientos::numero_en_vivo(const Mac& mac, ClaseExcursion clase,
                                                                   std::int64_t inicio) const {
  // Matches the exact live start only; de_la_viva also accepts a row of the record that overlaps.
  return leyendo(_ruta, [&](SQLite::Database& bd) -> std::optional<std::int64_t> {
    SQLite::Statement s(bd,
                        "SELECT numero FROM excursiones_numeradas WHERE mac = ? AND clase = ? AND vivo_inicio = ? "
                        "AND vigente = 1 ORDER BY numero LIMIT 1");
    s.bind(1, clave_bd(mac));
    s.bind(2, std::string(nombre_clase_excursion(clase)));
    s.bind(3, inicio);
    if (!s.executeStep()) {
      return std::nullopt;
    }
    return s.getColumn(0).getInt64();
  });
}

std::map<std::int64_t, std::int64_t> AlmacenReconocimientos::numerar_registro(const Mac& mac, ClaseExcursion clase,
                                                                              std::span<const FilaNumerable> filas,
                                                                              bool todas) const {
  std::map<std::int64_t, std::int64_t> numeros;
  // An empty list with `todas` must go on: it says the record holds no rows of this class, so the
  // numbered ones have to be released below.
  if (filas.empty() && !todas) {
    return numeros;
  }
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // A block of a download brings a few rows: only those and the live ones are looked at.
    auto existentes = todas ? de_clase(bd, mac, clase) : de_clase(bd, mac, clase, filas);
    std::set<std::int64_t> tomadas;
    for (const FilaNumerable& f : filas) {
      auto propia = std::find_if(existentes.begin(), existentes.end(),
                                 [&](const ExcursionNumerada& e) { return e.fila == f.fila; });
      // A row id the record gave again to another excursion: the old number lets it go.
      if (propia != existentes.end() && propia->registro && !se_solapan(*propia->registro, f.tramo)) {
        // Row 7 numbered as 100 to 200 that now comes as 900 to 950 is another excursion, since
        // 900 <= 200 fails. The copy in memory is cleared as well: if it has a live view, this row
        // or a later one may take it, and the last pass skips it.
        soltar_fila(bd, *propia);
        propia->fila.reset();
        propia->registro.reset();
        propia = existentes.end();
      }
      // Reached by a row never numbered or one just let go. Only live excursions without a row are
      // candidates.
      if (propia == existentes.end()) {
        propia = std::find_if(existentes.begin(), existentes.end(), [&](const ExcursionNumerada& e) {
          return !e.fila && e.en_vivo && se_solapan(*e.en_vivo, f.tramo);
        });
      }
      std::int64_t numero = 0;
      if (propia != existentes.end()) {
        numero = propia->numero;
        // Marks the number as taken for the rest of the loop. With one live excursion open since
        // 100, row 7 (100 to 200) takes its number and row 8 (300 to 400), which overlaps it too,
        // gets a new one.
        propia->fila = f.fila;
        propia->registro = f.tramo;
      } else {
        numero = insertar(bd, mac, clase);
      }
      escribir_registro(bd, numero, f);
      numeros[f.fila] = numero;
      tomadas.insert(f.fila);
    }
    if (todas) {
      // Numbers inserted in this call are not in `existentes`, and need not be, as their rows were
      // among those given.
      for (const ExcursionNumerada& e : existentes) {
        if (e.fila && !tomadas.contains(*e.fila)) {
          soltar_fila(bd, e);
        }
      }
    }
  });
  return numeros;
}

void AlmacenReconocimientos::anotar_aviso(std::int64_t numero, std::int64_t hora, const std::string& texto) const {
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // Time and text are set together under one condition, so they belong to the same message. An
    // unknown number changes nothing and is not reported.
    SQLite::Statement s(bd,
                        "UPDATE excursiones_numeradas SET primer_aviso = ?, texto_aviso = ? "
                        "WHERE numero = ? AND primer_aviso IS NULL");
    s.bind(1, hora);
    s.bind(2, texto);
    s.bind(3, numero);
    s.exec();
  });
}

std::optional<std::int64_t> AlmacenReconocimientos::numero_de_fila(const Mac& mac, ClaseExcursion clase,
                                                                   std::int64_t fila) const {
  return leyendo(_ruta, [&](SQLite::Database& bd) -> std::optional<std::int64_t> {
    SQLite::Statement s(bd,
                        "SELECT numero FROM excursiones_numeradas WHERE mac = ? AND clase = ? AND fila = ? "
                        "AND vigente = 1");
    s.bind(1, clave_bd(mac));
    s.bind(2, std::string(nombre_clase_excursion(clase)));
    s.bind(3, fila);
    if (!s.executeStep()) {
      return std::nullopt;
    }
    return s.getColumn(0).getInt64();
  });
}

bool AlmacenReconocimientos::anotar_escalado(std::int64_t numero, std::int64_t hora, const Ademas& ademas) const {
  bool anotado = false;
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // The test and the write are one statement, and the count of changed rows tells whether this
    // call was the one that escalated. An unknown number also gives false.
    SQLite::Statement s(bd, "UPDATE excursiones_numeradas SET escalado = ? WHERE numero = ? AND escalado IS NULL");
    s.bind(1, hora);
    s.bind(2, numero);
    anotado = s.exec() > 0;
    // Runs before the transaction ends and only if the row changed, so a repeated call adds no
    // second entry.
    if (anotado && ademas) {
      ademas(bd);
    }
  });
  return anotado;
}

bool AlmacenReconocimientos::reconocer(std::int64_t numero, const Reconocimiento& r, const Ademas& ademas) const {
  bool nuevo = false;
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // Selecting through EXISTS turns an unknown number into zero rows inserted, and the conflict
    // clause keeps the first answer. `vigente` is not tested, so a number no longer held can still
    // be acknowledged.
    SQLite::Statement s(bd,
                        "INSERT INTO reconocimientos (numero, hora, nombre, comentario, origen, usuario) "
                        "SELECT ?, ?, ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM excursiones_numeradas WHERE numero = ?) "
                        "ON CONFLICT(numero) DO NOTHING");
    s.bind(1, numero);
    s.bind(2, r.hora);
    s.bind(3, r.nombre);
    s.bind(4, r.comentario);
    s.bind(5, std::string(nombre_origen_reconocimiento(r.origen)));
    s.bind(6, r.usuario);
    s.bind(7, numero);
    nuevo = s.exec() > 0;
    if (nuevo && ademas) {
      ademas(bd);
    }
  });
  return nuevo;
}

void AlmacenReconocimientos::olvidar(const Mac& mac) const {
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // Unlike soltar_fila, this retires numbers with a live view too, so an excursion still going
    // on gets a new number at its next check-in. Clearing `fila` keeps the new record's row ids
    // from matching old numbers, while the stored times stay.
    SQLite::Statement s(bd, "UPDATE excursiones_numeradas SET vigente = 0, fila = NULL WHERE mac = ?");
    s.bind(1, clave_bd(mac));
    s.exec();
  });
}

std::optional<ExcursionNumerada> AlmacenReconocimientos::excursion(std::int64_t numero) const {
  return leyendo(_ruta, [&](SQLite::Database& bd) -> std::optional<ExcursionNumerada> {
    // No test of `vigente`: a number someone was told of is found even after the record let it go.
    auto filas = leer(bd, "WHERE n.numero = ?", numero);
    if (filas.empty()) {
      return std::nullopt;
    }
    return std::move(filas.front());
  });
}

std::vector<ExcursionNumerada> AlmacenReconocimientos::excursiones(const Mac& mac) const {
  return leyendo(_ruta, [&](SQLite::Database& bd) {
    return leer(bd, "WHERE n.mac = ? AND (n.vigente = 1 OR r.numero IS NOT NULL)", clave_bd(mac));
  });
}

std::vector<ExcursionNumerada> AlmacenReconocimientos::pendientes() const {
  return leyendo(_ruta, [&](SQLite::Database& bd) {
    // The SQL only narrows down what is read, and pendiente() has the last word. If pendiente()
    // came to accept a case these conditions leave out, they would have to be widened too.
    auto filas = leer(bd,
                      "WHERE n.vigente = 1 AND r.numero IS NULL AND (n.primer_aviso IS NOT NULL OR "
                      "(n.vivo_inicio IS NOT NULL AND n.vivo_fin IS NULL) OR "
                      "(n.registro_inicio IS NOT NULL AND n.registro_fin IS NULL))",
                      std::nullopt);
    std::erase_if(filas, [](const ExcursionNumerada& e) { return !e.pendiente(); });
    return filas;
  });
}

std::vector<ExcursionNumerada> AlmacenReconocimientos::por_escalar() const {
  return leyendo(_ruta, [&](SQLite::Database& bd) {
    return leer(bd,
                "WHERE n.vigente = 1 AND r.numero IS NULL AND n.primer_aviso IS NOT NULL AND n.escalado IS NULL",
                std::nullopt);
  });
}

std::vector<ExcursionNumerada> AlmacenReconocimientos::reconocidas(const Mac& mac, std::int64_t desde,
                                                                   std::int64_t hasta) const {
  return leyendo(_ruta, [&](SQLite::Database& bd) {
    auto filas = leer(bd, "WHERE n.mac = ? AND r.numero IS NOT NULL", clave_bd(mac));
    std::erase_if(filas, [&](const ExcursionNumerada& e) {
      // With `desde` 1000 and `hasta` 2000, an excursion ending at 1000 stays, one ending at 999
      // or starting at 2000 goes, and an open one from 500 stays.
      const TramoExcursion t = e.tramo();
      return t.inicio >= hasta || t.fin.value_or(SIN_FIN) < desde;
    });
    return filas;
  });
}

}  // namespace tarnel
