/*
 * Prepares recorders with predictable samples, runs a real broker for them and checks what reached
 * it. Position, time and value of a sample all follow from one counter, so a test can judge a
 * delivery by its positions alone. The acknowledged mark is read straight from the database file,
 * through a connection of its own. Log lines come in from the publisher's thread and are read from
 * the test's, so they are kept under a lock.
 */
#pragma once
// A data folder with a store, a broker beside it and the publisher's settings
// pointing there, shared by the publisher's tests.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundations/constants.h"
#include "foundations/thread_names.h"
#include "publish/AjustesMqtt.h"
#include "storage/MapaStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/mqtt/BrokerMosquitto.h"
#include "support/mqtt/SuscriptorMqtt.h"
#include "support/muestras.h"

namespace tarnel::test {

inline constexpr std::int64_t T0 = 1742216400;  // 17/03/2025 14:00 in Madrid

// Sample p has position p, time T0 + 60 * p and a first value that cycles every 64 samples: p = 65
// gives 2817 at T0 + 3900. The flash pointer is set to the number of samples, one past the last
// position. With the default of 0 the recorder has no samples.
inline std::shared_ptr<Dispositivo> registrador(const Mac& mac, const std::string& nombre, bool temp_hum,
                                                std::int64_t muestras = 0) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac;
  d->configuracion.nombre = nombre;
  d->configuracion.set_tipo_dispositivo_desde_registrador(temp_hum ? TIPO_DISPOSITIVO_TEMP_HUM
                                                                   : TIPO_DISPOSITIVO_TEMPERATURA);
  d->configuracion.puntero_flash_ext_dato = muestras;
  for (std::int64_t p = 0; p < muestras; ++p) {
    d->datos_tree.agregar_dato(muestra(2816 + static_cast<std::int32_t>(p % 64), T0 + 60 * p, true,
                                       temp_hum ? std::optional<std::int32_t>(5000) : std::nullopt),
                               p);
  }
  return d;
}

// The broker-acknowledged mark the store's database holds (-2: no row).
inline std::int64_t marca_guardada(const std::filesystem::path& bd, const Mac& mac) {
  // Opened read-only, with a busy timeout of 10 seconds, so a publisher writing at that moment
  // delays the query instead of making it fail.
  SQLite::Database db(bd, SQLite::OPEN_READONLY, 10000);
  SQLite::Statement q(db, "SELECT posicion FROM mqtt_publicadas WHERE mac = ?");
  q.bind(1, static_cast<std::int64_t>(mac.to_long()));
  return q.executeStep() ? q.getColumn(0).getInt64() : -2;
}

// Every position from 0 to n-1 arrived, first arrivals in ascending order
// (a batch sent again after a lost acknowledgement may repeat some).
inline ::testing::AssertionResult todas_en_orden(const std::vector<std::int64_t>& llegadas, std::int64_t n) {
  // A repeated position fails to insert and is skipped; a new one must be exactly one above the
  // previous new one. So 0, 1, 2, 1, 2, 3 passes for n = 4, while 0, 2, 1 fails at the 2. As the
  // new ones run without gaps from 0, counting them at the end is enough to prove that none is
  // missing.
  std::set<std::int64_t> vistas;
  std::int64_t anterior = -1;
  for (const auto p : llegadas) {
    if (vistas.insert(p).second) {
      if (p != anterior + 1) {
        return ::testing::AssertionFailure() << "position " << p << " arrived first after " << anterior;
      }
      anterior = p;
    }
  }
  if (static_cast<std::int64_t>(vistas.size()) != n) {
    return ::testing::AssertionFailure() << vistas.size() << " of " << n << " positions arrived";
  }
  return ::testing::AssertionSuccess();
}

// The lines a publisher logs, from its thread.
struct Registro {
  std::mutex mutex;
  std::vector<std::string> lineas;
  // The returned function keeps a pointer to this object, so the object must outlive whatever logs
  // through it.
  LogFn fn() {
    return [this](const std::string& l) {
      const std::lock_guard lock(mutex);
      lineas.push_back(l);
    };
  }
  // Every line, for a failure's message.
  std::string texto() {
    const std::lock_guard lock(mutex);
    std::string todo;
    for (const auto& l : lineas) {
      todo += l + "\n";
    }
    return todo;
  }
  bool contiene(const std::string& texto) {
    const std::lock_guard lock(mutex);
    return std::any_of(lineas.begin(), lineas.end(), [&](const auto& l) { return l.find(texto) != std::string::npos; });
  }
};

class EntornoMqtt {
 public:
  explicit EntornoMqtt(OpcionesBroker opciones = {}) : broker(carpeta.path(), std::move(opciones)) {
    tzset();
    store.cargar();
    ajustes.activado = true;
    ajustes.servidor = "127.0.0.1";
    ajustes.puerto = broker.puerto();
    ajustes.prefijo = "tarnel";
    ajustes.instancia = "pc1";
  }
  ~EntornoMqtt() { tzset(); }

  // Members are built in this order: the time zone is set first, and the folder exists before the
  // broker and the store that use paths in it. Moving the folder below either would hand them an
  // unbuilt object.
  ScopedEnv tz{"TZ", "Europe/Madrid"};
  TempDir carpeta;
  BrokerMosquitto broker;
  MapaStore store{carpeta / "datos" / "tarnel.db"};
  AjustesMqtt ajustes;
};

}  // namespace tarnel::test
