#pragma once
// What the tests of the alarm service share: a store on a SQLite file with
// one device "Cámara" (30 °C high, 2 °C low), the service on top of it, a
// clock a month after T0 (so that a download's samples are history) and the
// alarms that reach the outbox's one channel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alarms/ServicioAlarmas.h"
#include "model/Dispositivo.h"
#include "notify/DifusorAvisos.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel::test {

// 17/03/2025 14:00 in Madrid, the tests' time zone.
inline constexpr std::int64_t T0 = 1742216400;
inline constexpr std::int64_t DIA = 86400;
// Stands for a sensor diagnostic code in a downloaded history.
inline constexpr double CODIGO = 1e9;
inline const Mac MAC = mac_n(1);

inline std::int64_t raw(double grados) { return std::lround(grados * 128.0); }

class CamaraConAlarmas : public testing::Test {
 protected:
  void SetUp() override {
    CanalAvisos canal;
    canal.nombre = "prueba";
    canal.destinos = [](const Aviso&) { return std::vector<std::string>{"chat"}; };
    canal.entregar = [this](const std::string&, const Aviso& a, const CanalAvisos::Cancelado&) {
      enviados.push_back(a);
      return Entrega::entregado;
    };
    difusor.anadir_canal(std::move(canal));
    store = std::make_unique<MapaStore>(dir / "tarnel.db");
    store->cargar();
    preparar_bd();
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = MAC;
    d->configuracion.set_nombre("Cámara");
    d->configuracion.umbral_alarma_temp_alta = raw(30);
    d->configuracion.umbral_alarma_temp_baja = raw(2);
    store->put(MAC, d);
    servicio = nuevo_servicio();
  }

  // What a fixture adds to the database before the device is stored.
  virtual void preparar_bd() {}
  // The service of each run.
  virtual std::unique_ptr<ServicioAlarmas> nuevo_servicio() {
    return std::make_unique<ServicioAlarmas>(*store, difusor, reloj,
                                             [this](const std::string& l) { lineas.push_back(l); });
  }

  // A new run: the store loaded again from the file and a new service.
  void reiniciar() {
    servicio.reset();
    store->guardar();
    store = std::make_unique<MapaStore>(dir / "tarnel.db");
    store->cargar();
    servicio = nuevo_servicio();
  }

  void minutos(double m) { reloj->advance(m * 60); }
  // A check-in, and the outbox delivering at once what it decided.
  void check_in(double grados) { en_vivo(raw(grados)); }
  void en_vivo(std::int64_t temperatura_raw) {
    servicio->lectura_en_vivo(MAC, temperatura_raw);
    difusor.entregar_pendientes();
  }

  // Samples from flash position `desde`, one a minute from T0 at position 0
  // (CODIGO for a diagnostic code), stored as one downloaded block.
  void descargar(std::int64_t desde, const std::vector<double>& grados) {
    std::vector<std::int64_t> posiciones;
    {
      const auto lock = store->bloquear();
      auto d = store->obtener(MAC);
      for (std::size_t i = 0; i < grados.size(); ++i) {
        const std::int64_t p = desde + static_cast<std::int64_t>(i);
        const std::int64_t t = grados[i] == CODIGO ? 32767 : raw(grados[i]);
        d->datos_tree.agregar_dato(muestra(static_cast<std::int32_t>(t), T0 + p * 60, true), p);
        posiciones.push_back(p);
      }
      store->guardar_datos(*d, posiciones);
    }
    servicio->muestras_guardadas(MAC, desde, static_cast<std::int64_t>(grados.size()));
  }
  void fin_descarga() {
    servicio->descarga_terminada(MAC);
    servicio->enviar_pendientes();
    difusor.entregar_pendientes();
  }

  // What reached the channel since the last call, once the outbox delivered what is due.
  std::vector<Aviso> avisos() {
    difusor.entregar_pendientes();
    return std::exchange(enviados, {});
  }
  std::vector<std::string> textos() {
    std::vector<std::string> t;
    for (const Aviso& a : avisos()) {
      t.push_back(a.texto);
    }
    return t;
  }

  TempDir dir;
  std::shared_ptr<ManualClock> reloj = std::make_shared<ManualClock>(1000.0, T0 + 30 * DIA);
  DifusorAvisos difusor{LogFn{}, reloj};
  std::vector<Aviso> enviados;
  std::vector<std::string> lineas;
  std::unique_ptr<MapaStore> store;
  std::unique_ptr<ServicioAlarmas> servicio;
};

}  // namespace tarnel::test
