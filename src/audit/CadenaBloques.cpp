/*
 * Keeps a hash chain per device over its stored samples: each link's hash takes in a range of
 * samples and the hash of the link before it. preparar creates the tables and seals samples
 * already stored; empezar gives a tracker for one write operation. The tracker hears of ranges and
 * samples as they are written, terminar turns them into new links, and confirmada then hands the
 * new chain heads to estados_ for the next operation. Links are only added here: rewriting a range
 * puts a further link over it, and a deletion is a link of its own.
 */
#include "audit/CadenaBloques.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "audit/DetalleAuditoria.h"
#include "audit/esquema_auditoria.h"
#include "audit/muestras_cadena.h"
#include "audit/resumen_hex.h"
#include "storage/metadatos_bd.h"

namespace tarnel {

namespace {

// Its presence in the metadata tells preparar that the samples stored earlier are sealed; under
// another name they would be sealed a second time.
constexpr const char* CLAVE_VERSION_CADENA = "cadena_version";

// Splits ascending samples into groups of at most MUESTRAS_POR_ENLACE.
template <typename F>
void por_grupos(std::span<const MuestraRecibida> muestras, F&& f) {
  // The last group takes what is left: two full groups plus three samples give three calls, the
  // last with 3. An empty span gives none.
  for (std::size_t i = 0; i < muestras.size(); i += MUESTRAS_POR_ENLACE) {
    f(muestras.subspan(i, std::min(MUESTRAS_POR_ENLACE, muestras.size() - i)));
  }
}

// Ascending by position; of several writes to one position the last counts.
std::vector<MuestraRecibida> ordenadas(std::vector<MuestraRecibida> escritas) {
  // A download writes its block in order, once per position.
  if (std::adjacent_find(escritas.begin(), escritas.end(), [](const MuestraRecibida& a, const MuestraRecibida& b) {
        // Using >= sends equal positions to the sort below as well, since a repeated position has
        // to be merged even when the order is right.
        return a.posicion >= b.posicion;
      }) == escritas.end()) {
    return escritas;
  }
  // Stability keeps writes to one position in the order they came, so the last of them is the
  // newest: 5a, 3, 5b sorts to 3, 5a, 5b and ends as 3, 5b.
  std::stable_sort(escritas.begin(), escritas.end(),
                   [](const MuestraRecibida& a, const MuestraRecibida& b) { return a.posicion < b.posicion; });
  std::vector<MuestraRecibida> out;
  out.reserve(escritas.size());
  for (auto& m : escritas) {
    if (!out.empty() && out.back().posicion == m.posicion) {
      out.back() = m;
    } else {
      out.push_back(m);
    }
  }
  return out;
}

// The statement must select COLUMNAS_ENLACE and have its parameters bound. Rows keep the query's
// order; the callers ask for ascending id, the order of the chain.
std::vector<EnlaceBloque> leer_enlaces(SQLite::Statement& s) {
  std::vector<EnlaceBloque> out;
  while (s.executeStep()) {
    out.push_back(leer_enlace(s));
  }
  return out;
}

// Gathers one write operation and adds its links at the end. It holds references to the database,
// the audit log and the owner's cache, so all three must outlive it.
class EscrituraCadena final : public SeguimientoEscritura {
 public:
  using Estados = std::map<std::uint64_t, CadenaBloques::EstadoCadena>;

  EscrituraCadena(SQLite::Database& bd, const RegistroAuditoria& registro, Estados& estados)
      : bd_(bd), registro_(registro), estados_(estados) {}

  // Looks up the links that a coming write to desde..hasta, both ends included, may touch. After a
  // deletion this is skipped, because tras_borrado reads the links itself.
  void antes_de_escribir(std::uint64_t mac, std::int64_t desde, std::int64_t hasta) override {
    Dispositivo& d = dispositivo(mac);
    if (d.borradas) {
      return;
    }
    for (const auto& [a, b] : d.consultados) {
      if (desde >= a && hasta <= b) {
        return;
      }
    }
    // With 500 as the highest covered position, a range from 501 on can't meet a link, while one
    // from 500 on needs the query. The range is recorded in both cases, since un_rango relies on
    // it.
    if (!d.hasta_maximo || desde > *d.hasta_maximo) {
      // Past every link in force (a download's new block): nothing to look up.
      d.consultados.emplace_back(desde, hasta);
      return;
    }
    // Two ranges overlap when each starts no later than the other ends. Links up to the last reset
    // no longer count, and a negative `desde` marks a reset.
    SQLite::Statement s(bd_, std::string("SELECT ") + COLUMNAS_ENLACE +
                                 " FROM cadena_bloques WHERE mac = ? AND id > ? AND desde >= 0 AND hasta >= ? AND "
                                 "desde <= ? ORDER BY id");
    s.bind(1, static_cast<std::int64_t>(mac));
    s.bind(2, d.ultimo_borrado);
    s.bind(3, desde);
    s.bind(4, hasta);
    bool nuevos = false;
    for (auto& e : leer_enlaces(s)) {
      // emplace stands to the left of || so that it runs for each link, even once `nuevos` is
      // true.
      nuevos = d.conocidos.emplace(e.id, std::move(e)).second || nuevos;
    }
    d.consultados.emplace_back(desde, hasta);
    if (nuevos) {
      // Whatever overlaps a known link later is known too (it contains it),
      // so the links in force among the known ones are those in force.
      std::vector<EnlaceBloque> en_orden;
      // The map is keyed by id, so this copy is in chain order, which decides which of two
      // overlapping links came later.
      en_orden.reserve(d.conocidos.size());
      for (const auto& [id, e] : d.conocidos) {
        en_orden.push_back(e);
      }
      d.vigentes = enlaces_vigentes(en_orden).vigentes;
    }
  }

  void escrita(std::uint64_t mac, std::int64_t posicion, const DatoT& dato) override {
    Dispositivo& d = dispositivo(mac);
    if (!d.borradas) {
      // Consecutive samples mostly fall in the same range, so the last match is tried before
      // searching. At first the list is empty and the size test sends the sample to the search.
      if (d.ultimo_consultado >= d.consultados.size() || posicion < d.consultados[d.ultimo_consultado].first ||
          posicion > d.consultados[d.ultimo_consultado].second) {
        d.ultimo_consultado = consultado(d, posicion);
        if (d.ultimo_consultado >= d.consultados.size()) {
          // A sample outside the announced ranges gets a lookup of its own. No recorded range held
          // it, so the call appends one and the last index is the right one.
          antes_de_escribir(mac, posicion, posicion);
          d.ultimo_consultado = d.consultados.size() - 1;
        }
      }
      if (const EnlaceBloque* e = vigente(d, posicion)) {
        comprobar_antes(d, *e);
      }
    }
    // Samples are gathered after a deletion too; tras_borrado compares them with the old links.
    d.escritas.push_back(MuestraRecibida::de(posicion, dato));
  }

  // What was written before the deletion is gone with it and needs no link; samples arriving
  // afterwards are gathered anew.
  void borradas(std::uint64_t mac) override {
    Dispositivo& d = dispositivo(mac);
    d.borradas = true;
    d.escritas.clear();
  }

  // The flag also reaches devices not seen yet: dispositivo starts them as deleted.
  void todas_borradas() override {
    todas_ = true;
    for (auto& [mac, d] : dispositivos_) {
      d.borradas = true;
      d.escritas.clear();
    }
  }

  // Must follow terminar, which moves the heads. Until this runs, estados_ holds the values from
  // before the operation, so an abandoned one leaves the cache as it was.
  void confirmada() override {
    for (const auto& [mac, d] : dispositivos_) {
      estados_[mac] = CadenaBloques::EstadoCadena{d.ultimo_borrado, d.cabeza, d.vivo, d.hasta_maximo};
    }
  }

  void terminar() override {
    if (todas_) {
      // Devices this operation never touched lost their samples too. Loading each one that has
      // links makes the loop below close its chain.
      SQLite::Statement s(bd_, "SELECT DISTINCT mac FROM cadena_bloques");
      while (s.executeStep()) {
        dispositivo(static_cast<std::uint64_t>(s.getColumn(0).getInt64()));
      }
    }
    for (auto& [mac, d] : dispositivos_) {
      if (d.borradas) {
        tras_borrado(mac, d);
      } else {
        tras_escrituras(mac, d);
      }
    }
  }

 private:
  // The state of a link before the operation: its stored samples and whether they still gave its
  // hash.
  struct Comprobacion {
    bool intacto = true;
    std::vector<MuestraRecibida> previas;
  };
  struct Dispositivo {
    std::int64_t ultimo_borrado = 0;
    Resumen cabeza = RESUMEN_CERO;
    bool vivo = false;  // links after the last reset
    std::optional<std::int64_t> hasta_maximo;  // of the links after the last reset
    std::vector<std::pair<std::int64_t, std::int64_t>> consultados;
    std::size_t ultimo_consultado = 0;
    std::map<std::int64_t, EnlaceBloque> conocidos;
    std::vector<EnlaceBloque> vigentes;  // ascending range
    std::map<std::int64_t, Comprobacion> comprobados;
    bool borradas = false;
    std::vector<MuestraRecibida> escritas;
  };

  // Finds the device or loads its chain's end, from the cache if an earlier operation left it
  // there, otherwise with three queries. References into the map stay valid as further devices are
  // added.
  Dispositivo& dispositivo(std::uint64_t mac) {
    const auto it = dispositivos_.find(mac);
    if (it != dispositivos_.end()) {
      return it->second;
    }
    Dispositivo d;
    d.borradas = todas_;
    if (const auto conocido = estados_.find(mac); conocido != estados_.end()) {
      d.ultimo_borrado = conocido->second.ultimo_borrado;
      d.cabeza = conocido->second.cabeza;
      d.vivo = conocido->second.vivo;
      d.hasta_maximo = conocido->second.hasta_maximo;
      return dispositivos_.emplace(mac, std::move(d)).first->second;
    }
    SQLite::Statement cabeza(bd_, "SELECT desde, hash FROM cadena_bloques WHERE mac = ? ORDER BY id DESC LIMIT 1");
    cabeza.bind(1, static_cast<std::int64_t>(mac));
    if (cabeza.executeStep()) {
      d.vivo = cabeza.getColumn(0).getInt64() >= 0;
      d.cabeza = resumen_desde_hex(cabeza.getColumn(1).getString()).value_or(RESUMEN_CERO);
    }
    SQLite::Statement borrado(bd_, "SELECT MAX(id) FROM cadena_bloques WHERE mac = ? AND desde < 0");
    borrado.bind(1, static_cast<std::int64_t>(mac));
    // MAX yields a row even when nothing matches, with a null in it, so the row alone does not
    // prove there was a reset.
    if (borrado.executeStep() && !borrado.getColumn(0).isNull()) {
      d.ultimo_borrado = borrado.getColumn(0).getInt64();
    }
    SQLite::Statement maximo(bd_, "SELECT MAX(hasta) FROM cadena_bloques WHERE mac = ? AND id > ? AND desde >= 0");
    maximo.bind(1, static_cast<std::int64_t>(mac));
    maximo.bind(2, d.ultimo_borrado);
    if (maximo.executeStep() && !maximo.getColumn(0).isNull()) {
      d.hasta_maximo = maximo.getColumn(0).getInt64();
    }
    return dispositivos_.emplace(mac, std::move(d)).first->second;
  }

  // The list's size as result means that no recorded range holds the position.
  static std::size_t consultado(const Dispositivo& d, std::int64_t posicion) {
    for (std::size_t i = 0; i < d.consultados.size(); ++i) {
      if (posicion >= d.consultados[i].first && posicion <= d.consultados[i].second) {
        return i;
      }
    }
    return d.consultados.size();
  }

  // Needs links in ascending, separate ranges. With 0-99 and 200-299, position 150 finds 200-299
  // as the first link starting later, steps back to 0-99, and gives null as that does not contain
  // it. The pointer is good only until `vigentes` is rebuilt.
  static const EnlaceBloque* vigente(const Dispositivo& d, std::int64_t posicion) {
    const auto it = std::upper_bound(d.vigentes.begin(), d.vigentes.end(), posicion,
                                     [](std::int64_t p, const EnlaceBloque& e) { return p < e.desde; });
    if (it == d.vigentes.begin()) {
      return nullptr;
    }
    const EnlaceBloque& e = *std::prev(it);
    return e.contiene(posicion) ? &e : nullptr;
  }

  // What the link's range holds before this operation writes into it.
  void comprobar_antes(Dispositivo& d, const EnlaceBloque& e) {
    // Once per link, at its first sample: a later read could pick up samples this same operation
    // has stored.
    if (d.comprobados.contains(e.id)) {
      return;
    }
    Comprobacion c;
    c.previas = leer_muestras(bd_, e.mac, e.desde, e.hasta);
    // The hash is computed again from the stored samples and the link's own predecessor; a
    // difference means they no longer match what was sealed.
    c.intacto = huella_de(e.anterior, e.mac, e.desde, e.hasta, c.previas).hash == e.hash;
    d.comprobados.emplace(e.id, std::move(c));
  }

  // Adds a link after the current head and moves the head to it, so calls must come in the order
  // the chain is to have.
  void anadir(std::uint64_t mac, Dispositivo& d, std::int64_t desde, std::int64_t hasta,
              std::span<const MuestraRecibida> muestras) {
    EnlaceBloque e;
    e.mac = mac;
    e.desde = desde;
    e.hasta = hasta;
    e.guardado = registro_.ahora();
    e.anterior = d.cabeza;
    auto h = huella_de(e.anterior, mac, desde, hasta, muestras);
    e.hash = h.hash;
    e.muestras = h.muestras;
    e.derivadas = h.derivadas;
    e.huellas = std::move(h.huellas);
    // Has to come before e.id is read below for a reset.
    insertar_enlace(bd_, e);
    d.cabeza = e.hash;
    d.vivo = !e.es_borrado();
    if (e.es_borrado()) {
      d.ultimo_borrado = e.id;
      d.hasta_maximo.reset();
    } else {
      // Rewriting an older range must not lower the maximum: with 500 known, a new link over
      // 100-199 leaves 500.
      d.hasta_maximo = std::max(d.hasta_maximo.value_or(hasta), hasta);
    }
  }

  // A reset is a link over -1..-1 without samples. It is left out when the chain is empty or
  // already ends in one, so repeated deletions add nothing.
  void reiniciar(std::uint64_t mac, Dispositivo& d) {
    if (d.vivo) {
      anadir(mac, d, -1, -1, {});
    }
  }

  // Walks samples and links in force side by side, both ascending. With a link over 100-199 and
  // writes at 50, 150 and 250, 50 gets a new link, 150 leads to a rewrite of 100-199, and 250 is
  // chained after the loop.
  void tras_escrituras(std::uint64_t mac, Dispositivo& d) {
    const std::vector<MuestraRecibida> w = ordenadas(std::move(d.escritas));
    if (w.empty()) {
      return;
    }
    std::vector<MuestraRecibida> libres;  // at positions no link in force covers
    std::size_t i = 0;
    // anadir leaves `vigentes` untouched, so the loop and `e` stay valid while links are added.
    for (const EnlaceBloque& e : d.vigentes) {
      for (; i < w.size() && w[i].posicion < e.desde; ++i) {
        libres.push_back(w[i]);
      }
      // Runs of free samples never reach across a link in force.
      encadenar_libres(mac, d, libres);
      std::vector<MuestraRecibida> dentro;
      for (; i < w.size() && w[i].posicion <= e.hasta; ++i) {
        dentro.push_back(w[i]);
      }
      if (!dentro.empty()) {
        reescribir(mac, d, e, dentro);
      }
    }
    libres.insert(libres.end(), w.begin() + static_cast<std::ptrdiff_t>(i), w.end());
    encadenar_libres(mac, d, libres);
  }

  // Only inside a range that was looked up are all the links it overlaps
  // known: a run of free samples is cut where no such range holds both of
  // two neighbours, so that no link it does not know of lies inside it.
  void encadenar_libres(std::uint64_t mac, Dispositivo& d, std::vector<MuestraRecibida>& libres) {
    std::size_t inicio = 0;
    // Running one step past the last sample closes the final run. For an empty list the loop does
    // not start.
    for (std::size_t i = 1; i <= libres.size(); ++i) {
      if (i < libres.size() && un_rango(d, libres[i - 1].posicion, libres[i].posicion)) {
        continue;
      }
      por_grupos(std::span<const MuestraRecibida>(libres).subspan(inicio, i - inicio),
                 [&](std::span<const MuestraRecibida> grupo) {
        anadir(mac, d, grupo.front().posicion, grupo.back().posicion, grupo);
      });
      inicio = i;
    }
    // The caller goes on filling the same vector for the next gap.
    libres.clear();
  }

  // One single range must hold both positions: with 10-19 and 20-29 looked up separately, 19 and
  // 20 are cut apart though they are neighbours.
  static bool un_rango(const Dispositivo& d, std::int64_t a, std::int64_t b) {
    return std::any_of(d.consultados.begin(), d.consultados.end(),
                       [&](const auto& r) { return a >= r.first && b <= r.second; });
  }

  // `nuevas` (ascending) written inside the link in force `e`.
  void reescribir(std::uint64_t mac, Dispositivo& d, const EnlaceBloque& e, const std::vector<MuestraRecibida>& nuevas) {
    // escrita made this entry when it noted the first sample inside the link.
    const Comprobacion& antes = d.comprobados.at(e.id);
    // Merges both ascending lists, the new sample winning at a shared position: 1, 2, 4 with new 2
    // and 3 gives 1, new 2, 3, 4.
    std::vector<MuestraRecibida> juntas;
    juntas.reserve(antes.previas.size() + nuevas.size());
    bool cambia = false;
    std::size_t j = 0;
    for (const auto& previa : antes.previas) {
      for (; j < nuevas.size() && nuevas[j].posicion < previa.posicion; ++j) {
        juntas.push_back(nuevas[j]);
        cambia = true;  // a position the link had no sample at
      }
      if (j < nuevas.size() && nuevas[j].posicion == previa.posicion) {
        cambia = cambia || !nuevas[j].mismos_valores(previa) || nuevas[j].derivada != previa.derivada;
        juntas.push_back(nuevas[j++]);
      } else {
        juntas.push_back(previa);
      }
    }
    for (; j < nuevas.size(); ++j) {
      juntas.push_back(nuevas[j]);
      cambia = true;
    }
    // Writing the same samples again, as a repeated download does, adds no link.
    if (!cambia) {
      return;
    }
    // Noted before the new link goes in: that one is computed over the samples as they are now, so
    // afterwards the mismatch would no longer show in the link in force.
    if (!antes.intacto) {
      const Mac m = mac_de_clave(mac);
      registro_.anotar_en(bd_, accion_auditoria::CADENA_ROTA, m,
                          DetalleAuditoria()
                              .con("texto", "el bloque " + std::to_string(e.desde) + "-" + std::to_string(e.hasta) +
                                                " no coincidía con sus muestras guardadas antes de reescribirse")
                              .con("bloque", e.id)
                              .con("desde", e.desde)
                              .con("hasta", e.hasta)
                              .json());
    }
    // The new link takes the old one's whole range, not just the rewritten positions, so it
    // replaces it entirely.
    anadir(mac, d, e.desde, e.hasta, juntas);
  }

  // A deletion with nothing written after it ends the chain with a reset. If samples came back,
  // they are first compared with the links from before the deletion, and only a difference brings
  // a reset and new links.
  void tras_borrado(std::uint64_t mac, Dispositivo& d) {
    const std::vector<MuestraRecibida> w = ordenadas(std::move(d.escritas));
    if (w.empty()) {
      reiniciar(mac, d);
      return;
    }
    // Written again after the deletion: the same samples as the links in
    // force hold need nothing.
    SQLite::Statement s(bd_, std::string("SELECT ") + COLUMNAS_ENLACE +
                                 " FROM cadena_bloques WHERE mac = ? AND id > ? ORDER BY id");
    s.bind(1, static_cast<std::int64_t>(mac));
    s.bind(2, d.ultimo_borrado);
    const auto vigentes = enlaces_vigentes(leer_enlaces(s)).vigentes;
    if (coinciden(vigentes, w)) {
      return;
    }
    // The reset goes first: links up to it stop counting, so the new ones start from a clear
    // range.
    reiniciar(mac, d);
    por_grupos(w, [&](std::span<const MuestraRecibida> grupo) {
      anadir(mac, d, grupo.front().posicion, grupo.back().posicion, grupo);
    });
  }

  // Computes each link's hash from the samples written again, using the link's own predecessor. A
  // sample missing, added or changed within a link alters the hash.
  static bool coinciden(const std::vector<EnlaceBloque>& vigentes, const std::vector<MuestraRecibida>& w) {
    std::size_t i = 0;
    for (const EnlaceBloque& e : vigentes) {
      std::vector<MuestraRecibida> dentro;
      if (i < w.size() && w[i].posicion < e.desde) {
        return false;  // a sample outside every link
      }
      for (; i < w.size() && w[i].posicion <= e.hasta; ++i) {
        dentro.push_back(w[i]);
      }
      if (huella_de(e.anterior, e.mac, e.desde, e.hasta, dentro).hash != e.hash) {
        return false;
      }
    }
    // Samples left past the last link count as a difference: a link over 0-9 with samples 0 to 9
    // and 12 stops at 10 of 11.
    return i == w.size();
  }

  SQLite::Database& bd_;
  const RegistroAuditoria& registro_;
  Estados& estados_;
  std::map<std::uint64_t, Dispositivo> dispositivos_;
  bool todas_ = false;
};

}  // namespace

std::string texto_registro_anterior(std::int64_t muestras) {
  return "Registro anterior a la cadena: " + std::to_string(muestras) + " muestras";
}

CadenaBloques::CadenaBloques(std::shared_ptr<const RegistroAuditoria> registro) : registro_(std::move(registro)) {}

void CadenaBloques::preparar(SQLite::Database& bd) {
  // A load reads the table afresh.
  estados_.clear();
  crear_tablas_auditoria(bd);
  // The sealing below runs once per database; later loads stop here.
  if (leer_metadato(bd, CLAVE_VERSION_CADENA)) {
    return;
  }
  // Samples stored before there was a chain: one seal per device.
  std::vector<std::uint64_t> macs;
  {
    SQLite::Statement s(bd, "SELECT DISTINCT mac FROM muestras ORDER BY mac");
    while (s.executeStep()) {
      macs.push_back(static_cast<std::uint64_t>(s.getColumn(0).getInt64()));
    }
  }
  for (const std::uint64_t mac : macs) {
    const auto muestras = leer_muestras(bd, mac, 0, std::numeric_limits<std::int64_t>::max());
    const std::string nota = texto_registro_anterior(static_cast<std::int64_t>(muestras.size()));
    Resumen cabeza = RESUMEN_CERO;
    std::int64_t primero = 0;
    std::int64_t bloques = 0;
    por_grupos(muestras, [&](std::span<const MuestraRecibida> grupo) {
      EnlaceBloque e;
      e.mac = mac;
      e.desde = grupo.front().posicion;
      e.hasta = grupo.back().posicion;
      e.guardado = registro_->ahora();
      // Each group continues from the one before; the first starts from the zero digest.
      e.anterior = cabeza;
      auto h = huella_de(cabeza, mac, e.desde, e.hasta, grupo);
      e.hash = h.hash;
      e.muestras = h.muestras;
      e.derivadas = h.derivadas;
      e.huellas = std::move(h.huellas);
      e.nota = nota;
      insertar_enlace(bd, e);
      cabeza = e.hash;
      // 0 means no link yet, so only the first group's id is kept for the audit entry.
      primero = primero == 0 ? e.id : primero;
      ++bloques;
    });
    registro_->anotar_en(bd, accion_auditoria::CADENA_INICIADA, mac_de_clave(mac),
                         DetalleAuditoria()
                             .con("texto", nota)
                             .con("muestras", static_cast<std::int64_t>(muestras.size()))
                             .con("bloques", bloques)
                             .con("primer_bloque", primero)
                             .con("cabeza", a_hex(cabeza))
                             .json());
  }
  // Written after the last device, so a run that fails earlier leaves no mark that the sealing is
  // done.
  escribir_metadato(bd, CLAVE_VERSION_CADENA, "1");
}

// The tracker keeps references to this object's log and cache, so it must not outlive the
// CadenaBloques.
std::unique_ptr<SeguimientoEscritura> CadenaBloques::empezar(SQLite::Database& bd) {
  return std::make_unique<EscrituraCadena>(bd, *registro_, estados_);
}

}  // namespace tarnel
