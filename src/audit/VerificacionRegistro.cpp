/*
 * Recomputes the record from its stored rows and stops at the first fault. The audit entries are
 * read first and kept in memory. Next come the device links and the samples they cover, then the
 * seals, the head asked for and the breaks already noted. The later steps work on what the earlier
 * ones loaded, so their order matters. Cancelling gives no result at all, whereas a fault gives a
 * result that carries its text.
 */
#include "audit/VerificacionRegistro.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "audit/EnlaceBloque.h"
#include "audit/EntradaAuditoria.h"
#include "audit/RegistroAuditoria.h"
#include "audit/Sello.h"
#include "audit/muestras_cadena.h"
#include "audit/resumen_hex.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

// Cancellation is polled when the row count is a multiple of this: before the first row, then
// after 4096, 8192 and so on.
constexpr std::int64_t CADA_CUANTAS_FILAS = 4096;

// The same text keys the map of heads compared with each seal's devices, so changing its form
// would make stored seals mismatch.
std::string identificador(std::uint64_t mac) { return mac_de_clave(mac).to_decimal_string(); }

std::string describir(const EnlaceBloque& e) {
  if (e.es_borrado()) {
    return "el borrado de sus muestras guardado el " + timestamp_to_string(e.guardado);
  }
  return "el bloque " + std::to_string(e.desde) + "-" + std::to_string(e.hasta) + " guardado el " +
         timestamp_to_string(e.guardado);
}

// Takes the "texto" member when the detail is a JSON object that has it as a string; otherwise it
// gives the detail back whole, so a malformed one still shows in the message.
std::string texto_de(const std::string& detalle) {
  rapidjson::Document doc;
  doc.Parse(detalle.c_str(), detalle.size());
  if (!doc.HasParseError() && doc.IsObject()) {
    const auto it = doc.FindMember("texto");
    if (it != doc.MemberEnd() && it->value.IsString()) {
      return {it->value.GetString(), it->value.GetStringLength()};
    }
  }
  return detalle;
}

// Holds the state of one run. A step reports a fault through fallar and still returns true, since
// false is kept for cancellation. Call ejecutar once and then resultado, which moves the result
// out.
class Verificacion {
 public:
  Verificacion(SQLite::Database& bd, const OpcionesVerificacion& opciones) : bd_(bd), o_(opciones) {}

  // False when cancelled.
  bool ejecutar() {
    // Once a fault is set, each r_.fallo test skips the step beside it and the chain still yields
    // true, so the caller receives the fault and does not take it for a cancellation.
    return auditoria() && (r_.fallo || cadenas()) && (r_.fallo || sellos()) && (r_.fallo || cabeza_pedida()) &&
           (r_.fallo || roturas_anotadas());
  }

  ResultadoVerificacion resultado() { return std::move(r_); }

 private:
  bool cancelado() const { return o_.cancelado && o_.cancelado(); }

  void fallar(std::string texto) {
    // The first fault is kept and later ones are dropped, since they may only follow from it.
    if (!r_.fallo) {
      r_.fallo = std::move(texto);
    }
  }

  // Ids must run 1, 2, 3 without gaps: after 1 and 2, an id of 4 is reported as entry 3 missing.
  // Entries removed from the end leave no gap here; a head noted elsewhere and passed in o_.cabeza
  // can show their absence.
  bool auditoria() {
    if (!bd_.tableExists("auditoria")) {
      return true;
    }
    SQLite::Statement s(bd_, std::string("SELECT ") + COLUMNAS_ENTRADA + " FROM auditoria ORDER BY id");
    Resumen anterior = RESUMEN_CERO;
    std::int64_t esperada = 1;
    while (s.executeStep()) {
      if (r_.entradas % CADA_CUANTAS_FILAS == 0 && cancelado()) {
        return false;
      }
      const std::int64_t id = s.getColumn(0).getInt64();
      if (id != esperada) {
        fallar("falta la entrada de auditoría " + std::to_string(esperada));
        return true;
      }
      EntradaAuditoria e;
      try {
        e = leer_entrada(s);
      } catch (const std::runtime_error&) {
        fallar("la entrada de auditoría " + std::to_string(id) + " tiene un hash ilegible");
        return true;
      }
      // Checked before the entry's own hash, so an entry whose link does not fit is reported as
      // out of sequence even when its content would match.
      if (e.anterior != anterior) {
        fallar("la entrada de auditoría " + std::to_string(id) + " no sigue a la anterior");
        return true;
      }
      // The hash is recomputed from the fields just read, so an edited column shows up here even
      // though the links between entries still agree.
      if (huella_entrada(e) != e.hash) {
        fallar("la entrada de auditoría " + std::to_string(id) + " no coincide con su hash");
        return true;
      }
      anterior = e.hash;
      ++esperada;
      ++r_.entradas;
      entradas_.push_back(std::move(e));
    }
    // Set only after a full pass. With an empty table it is RESUMEN_CERO, the value the first
    // entry must name as its predecessor.
    r_.cabeza = anterior;
    return true;
  }

  // Loads every link, checks that each device's links follow one another, and works out which are
  // in force. The hashes of those in force are recomputed later in comprobar, when their samples
  // are at hand.
  bool cadenas() {
    if (!bd_.tableExists("cadena_bloques")) {
      return filas_sin_cadena();
    }
    {
      // Ordering by id within a device gives the order in which the chain is followed, and the
      // ascending ids that the binary search in cabezas_en needs.
      SQLite::Statement s(bd_, std::string("SELECT ") + COLUMNAS_ENLACE + " FROM cadena_bloques ORDER BY mac, id");
      while (s.executeStep()) {
        // SQLite integers are signed, so the cast brings back the unsigned value used as key in
        // the maps.
        const auto mac = static_cast<std::uint64_t>(s.getColumn(1).getInt64());
        try {
          enlaces_[mac].push_back(leer_enlace(s));
        } catch (const std::runtime_error&) {
          fallar("la cadena de " + identificador(mac) + " está rota: el bloque " +
                 std::to_string(s.getColumn(0).getInt64()) + " tiene un hash ilegible");
          return true;
        }
      }
    }
    for (const auto& [mac, enlaces] : enlaces_) {
      Resumen anterior = RESUMEN_CERO;
      for (const auto& e : enlaces) {
        if (e.anterior != anterior) {
          fallar("la cadena de " + identificador(mac) + " está rota en " + describir(e) +
                 ": no sigue al bloque anterior");
          return true;
        }
        anterior = e.hash;
      }
      auto vigentes = enlaces_vigentes(enlaces);
      // Without a clean set of ranges a sample could not be assigned to a single link, so a
      // partial overlap ends the check before the samples are read.
      if (vigentes.solape_parcial) {
        fallar("la cadena de " + identificador(mac) + " está rota: " + describir(vigentes.solape_parcial->second) +
               " pisa en parte " + describir(vigentes.solape_parcial->first));
        return true;
      }
      r_.bloques += static_cast<std::int64_t>(vigentes.vigentes.size());
      vigentes_[mac] = std::move(vigentes.vigentes);
    }
    return muestras();
  }

  // Every stored sample against the links in force of its device.
  bool muestras() {
    // Samples and links are walked side by side, so the rows must come grouped by device and by
    // rising position, and the links in force must be in rising order too.
    SQLite::Statement s(bd_, std::string("SELECT mac, ") + COLUMNAS_MUESTRA + " FROM muestras ORDER BY mac, posicion");
    std::optional<std::uint64_t> actual;
    const std::vector<EnlaceBloque>* vigentes = nullptr;
    std::size_t k = 0;
    std::vector<MuestraRecibida> filas;
    // Closes a device after its last sample. The link at k takes the rows gathered so far, and the
    // links after it are compared with no rows, which exposes samples missing from the end.
    const auto terminar_dispositivo = [&] {
      if (vigentes == nullptr) {
        return;
      }
      for (; k < vigentes->size() && !r_.fallo; ++k) {
        comprobar((*vigentes)[k], filas);
        filas.clear();
      }
    };
    while (s.executeStep() && !r_.fallo) {
      if (r_.muestras % CADA_CUANTAS_FILAS == 0 && cancelado()) {
        return false;
      }
      const auto mac = static_cast<std::uint64_t>(s.getColumn(0).getInt64());
      if (!actual || *actual != mac) {
        terminar_dispositivo();
        if (r_.fallo) {
          break;
        }
        actual = mac;
        const auto it = vigentes_.find(mac);
        // A device with samples but no links gets the empty list, so its first sample falls
        // through to the fault below.
        vigentes = it == vigentes_.end() ? &ninguno_ : &it->second;
        vistos_.insert(mac);
        k = 0;
        filas.clear();
      }
      const MuestraRecibida m = muestra_de_fila(s, 1);
      ++r_.muestras;
      // Links that end before this sample can receive no more rows. With links 0-99 and 100-199, a
      // sample at 150 first has 0-99 compared with its gathered rows, then starts the rows of
      // 100-199.
      for (; k < vigentes->size() && (*vigentes)[k].hasta < m.posicion && !r_.fallo; ++k) {
        comprobar((*vigentes)[k], filas);
        filas.clear();
      }
      if (r_.fallo) {
        break;
      }
      // A position in a gap between links, or past the last one, belongs to no block: the row was
      // stored without being chained.
      if (k < vigentes->size() && (*vigentes)[k].contiene(m.posicion)) {
        filas.push_back(m);
      } else {
        fallar("muestra " + std::to_string(m.posicion) + " de " + identificador(mac) +
               ": no está en ningún bloque de la cadena");
      }
    }
    if (!r_.fallo) {
      terminar_dispositivo();
    }
    // Devices whose links still hold samples that are all gone.
    for (const auto& [mac, lista] : vigentes_) {
      if (r_.fallo) {
        break;
      }
      // The walk above goes by sample rows and so does not meet these devices. Comparing their
      // links with no rows reports the lost samples, while a link whose hash was made over no
      // samples still matches.
      if (!vistos_.contains(mac)) {
        for (const auto& e : lista) {
          comprobar(e, {});
          if (r_.fallo) {
            break;
          }
        }
      }
    }
    return true;
  }

  // A database no chained program has opened yet.
  bool filas_sin_cadena() {
    // Without a chain table, stored samples are a fault because nothing vouches for them, but a
    // database with no samples passes.
    if (bd_.tableExists("muestras") && bd_.execAndGet("SELECT EXISTS (SELECT 1 FROM muestras)").getInt() != 0) {
      fallar("la base de datos no tiene cadena todavía: Tarnel la sella la próxima vez que la abra");
    }
    return true;
  }

  void comprobar(const EnlaceBloque& e, const std::vector<MuestraRecibida>& filas) {
    // The recomputed hash alone decides whether the block is sound. Everything below runs after a
    // mismatch and only looks for the sample to name.
    if (huella_de(e.anterior, e.mac, e.desde, e.hasta, filas).hash == e.hash) {
      return;
    }
    const std::string mac = identificador(e.mac);
    const std::string bloque = "el bloque " + std::to_string(e.desde) + "-" + std::to_string(e.hasta) +
                               " guardado el " + timestamp_to_string(e.guardado);
    const auto no_coincide = [&](std::int64_t posicion) {
      fallar("muestra " + std::to_string(posicion) + " de " + mac + ": no coincide con " + bloque);
    };
    const auto localizador = leer_localizador(e.huellas, e.desde, e.hasta, e.muestras);
    std::size_t i = 0;
    std::size_t j = 0;
    // Merges two lists sorted by position. With rows 10 and 12 against a locator of 10, 11 and 12,
    // the second turn finds 12 above 11 and reports 11 as missing. A row the locator lacks, or one
    // whose CRC differs, is reported as not matching. An empty locator skips the search.
    while (!localizador.empty() && (i < filas.size() || j < localizador.size())) {
      if (j == localizador.size() || (i < filas.size() && filas[i].posicion < localizador[j].posicion)) {
        no_coincide(filas[i].posicion);
        return;
      }
      if (i == filas.size() || filas[i].posicion > localizador[j].posicion) {
        fallar("muestra " + std::to_string(localizador[j].posicion) + " de " + mac + ": falta en " + bloque);
        return;
      }
      if (HuellaBloque::crc(filas[i]) != localizador[j].crc) {
        no_coincide(filas[i].posicion);
        return;
      }
      ++i;
      ++j;
    }
    // Reached when the locator singled out no sample. The link was made with derived values, so a
    // row whose derivada is false is the one to name.
    if (e.derivadas) {
      for (const auto& f : filas) {
        if (!f.derivada) {
          fallar("muestra " + std::to_string(f.posicion) + " de " + mac +
                 ": su temperatura o humedad guardada no es la de sus valores recibidos (" + bloque + ")");
          return;
        }
      }
    }
    // Nothing finer was found, so the fault names the block's first row, or the start of its range
    // when no rows are left.
    no_coincide(filas.empty() ? e.desde : filas.front().posicion);
  }

  // The head of each device's chain when the links went up to `enlace`.
  std::map<std::string, Resumen> cabezas_en(std::int64_t enlace) const {
    std::map<std::string, Resumen> cabezas;
    for (const auto& [mac, enlaces] : enlaces_) {
      // Finds the first link with an id above enlace and steps back one. With ids 3, 7 and 9 and
      // enlace 8 it stops at 9, so the head is that of 7. A device whose first link came later is
      // left out of the map.
      const auto it = std::upper_bound(enlaces.begin(), enlaces.end(), enlace,
                                       [](std::int64_t id, const EnlaceBloque& e) { return id < e.id; });
      if (it != enlaces.begin()) {
        cabezas[identificador(mac)] = std::prev(it)->hash;
      }
    }
    return cabezas;
  }

  // Compares each seal with the heads rebuilt for its moment, then with its own combined hash, and
  // last, when there is a key, with its signature.
  bool sellos() {
    std::optional<std::int64_t> entrada_clave;
    if (o_.clave) {
      const std::string huella = huella_clave(*o_.clave);
      for (const auto& e : entradas_) {
        // There is no break, so the latest entry naming this key wins, and signatures are required
        // only of seals after it.
        if (e.accion == accion_auditoria::CLAVE_SELLADO && leer_huella_clave(e.detalle) == huella) {
          entrada_clave = e.id;
        }
      }
      if (!entrada_clave) {
        fallar("la clave de sellado de este equipo no figura en el registro de auditoría");
        return true;
      }
    } else {
      r_.sin_clave = o_.sin_clave;
    }
    for (const auto& e : entradas_) {
      if (e.accion != accion_auditoria::SELLO) {
        continue;
      }
      const std::string sello = "el sello " + std::to_string(e.id) + " del " + e.hora_local;
      const auto contenido = leer_detalle_sello(e.detalle);
      if (!contenido) {
        fallar(sello + " está dañado");
        return true;
      }
      ++r_.sellos;
      sellos_.emplace_back(e.id, *contenido);
      const auto esperadas = cabezas_en(contenido->enlace);
      if (esperadas != contenido->dispositivos) {
        // The first identifier whose head differs, or that one side lacks.
        auto a = esperadas.begin();
        auto b = contenido->dispositivos.begin();
        // Both maps are sorted, so the walk stops at the first difference. If the chains give A
        // and C and the seal holds A, B and C, it stops at C against B, and the smaller, B, is the
        // device one side lacks.
        while (a != esperadas.end() && b != contenido->dispositivos.end() && *a == *b) {
          ++a;
          ++b;
        }
        std::string mac;
        if (a == esperadas.end()) {
          mac = b->first;
        } else if (b == contenido->dispositivos.end()) {
          mac = a->first;
        } else {
          mac = std::min(a->first, b->first);
        }
        fallar(sello + " no coincide con la cadena de " + mac);
        return true;
      }
      if (combinar_cabezas(contenido->dispositivos) != contenido->combinado) {
        fallar(sello + " no coincide con las cabezas que guarda");
        return true;
      }
      // entrada_clave has a value whenever there is a key, because the function returned above
      // otherwise. A missing signature counts the same as a wrong one.
      if (o_.clave && e.id > *entrada_clave) {
        if (!contenido->firma ||
            firma_sello(*o_.clave, e.anterior, contenido->combinado, contenido->enlace) != *contenido->firma) {
          fallar(sello + " no lleva la firma de la clave de este equipo");
          return true;
        }
        // Entries come in rising id, so after the loop this holds the newest seal whose signature
        // matched.
        r_.firmado_hasta = e.id;
        r_.firmado_hasta_fecha = e.hora_local;
      }
    }
    return true;
  }

  bool cabeza_pedida() {
    if (!o_.cabeza) {
      return true;
    }
    // a_hex output is compared as lower case, so the digits A to F are lowered first. The
    // comparison is by prefix, which lets the short form of a head match as well as the full one.
    std::string buscada = *o_.cabeza;
    for (char& c : buscada) {
      c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    for (const auto& e : entradas_) {
      if (a_hex(e.hash).starts_with(buscada)) {
        r_.cabeza_pedida = "entrada de auditoría " + std::to_string(e.id) + " (" + e.accion + " del " + e.hora_local + ")";
        return true;
      }
    }
    for (const auto& [id, sello] : sellos_) {
      if (a_hex(sello.combinado).starts_with(buscada)) {
        // The search cannot fail, since sellos took each id in sellos_ from an entry of entradas_.
        const auto e = std::find_if(entradas_.begin(), entradas_.end(), [id = id](const auto& x) { return x.id == id; });
        r_.cabeza_pedida = "cabezas de los dispositivos del sello " + std::to_string(id) + " del " + e->hora_local;
        return true;
      }
    }
    fallar("la cabeza " + buscada + " no está en la cadena");
    return true;
  }

  // A break the program found and noted (a check at start, a block that no
  // longer matched when it was rewritten) stays a fault of the record.
  bool roturas_anotadas() {
    // Runs last, so a fault that can still be located in the rows is reported ahead of an old note
    // about one.
    for (const auto& e : entradas_) {
      if (e.accion == accion_auditoria::CADENA_ROTA || e.accion == accion_auditoria::VERIFICACION) {
        fallar("la entrada de auditoría " + std::to_string(e.id) + " del " + e.hora_local +
               " anota una rotura de la cadena" + (e.dispositivo ? " de " + *e.dispositivo : std::string()) + ": " +
               texto_de(e.detalle));
        return true;
      }
    }
    return true;
  }

  SQLite::Database& bd_;
  // A reference, so the options must outlive this object.
  const OpcionesVerificacion& o_;
  ResultadoVerificacion r_;
  std::vector<EntradaAuditoria> entradas_;
  // All links by device, including replaced ones, because a seal may name a head that is no longer
  // in force. vigentes_ holds just those the samples are compared with.
  std::map<std::uint64_t, std::vector<EnlaceBloque>> enlaces_;
  std::map<std::uint64_t, std::vector<EnlaceBloque>> vigentes_;
  std::set<std::uint64_t> vistos_;
  std::vector<std::pair<std::int64_t, ContenidoSello>> sellos_;
  const std::vector<EnlaceBloque> ninguno_;
};

}  // namespace

// With a fault the counts may be partial, so the fault is the only line given.
std::vector<std::string> ResultadoVerificacion::lineas() const {
  if (fallo) {
    return {*fallo};
  }
  std::vector<std::string> out;
  out.push_back("Registro íntegro: " + std::to_string(muestras) + " muestras en " + std::to_string(bloques) +
                " bloques, " + std::to_string(entradas) + " entradas de auditoría; cabeza " + hex_corto(cabeza));
  if (cabeza_pedida) {
    out.push_back("La cabeza pedida está en la cadena: " + *cabeza_pedida);
  }
  if (sin_clave) {
    out.push_back("Cabezas sin verificar: " + *sin_clave);
  } else if (firmado_hasta) {
    out.push_back("Cabezas firmadas con la clave de este equipo hasta el sello " + std::to_string(*firmado_hasta) +
                  " del " + firmado_hasta_fecha);
  } else {
    out.emplace_back("Ningún sello firmado con la clave de este equipo todavía");
  }
  return out;
}

std::optional<ResultadoVerificacion> verificar_registro(const std::filesystem::path& ruta_bd,
                                                        const OpcionesVerificacion& opciones) {
  try {
    SQLite::Database bd = abrir_solo_lectura(ruta_bd);
    // One read transaction: every table from the same committed state.
    SQLite::Transaction lectura(bd);
    Verificacion v(bd, opciones);
    if (!v.ejecutar()) {
      return std::nullopt;
    }
    // Nothing was written; this just ends the read. On cancellation or an exception the
    // transaction's destructor rolls it back instead.
    lectura.commit();
    return v.resultado();
  } catch (const SQLite::Exception& e) {
    throw std::runtime_error("No se pudo leer la base de datos " + path_text(ruta_bd) + ": " + e.what());
  }
}

}  // namespace tarnel
