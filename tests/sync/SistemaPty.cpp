/*
 * Builds the engine over one temporary folder and lets a test drive it step by step. montar
 * creates the parts in the order they depend on each other, and desmontar takes down all but the
 * store and the audit trail. conectar runs the port scan and esperar the watchdog, both on the
 * injected clock. reiniciar chains these steps, while the folder, clock, log lines and port list
 * carry over.
 */
#include "SistemaPty.h"

#include <gtest/gtest.h>

#include "audit/CadenaBloques.h"
#include "audit/VerificacionRegistro.h"
#include "link/link_constants.h"

namespace tarnel::test {

SistemaPty::SistemaPty(std::optional<BotPrueba> bot) : bot_(std::move(bot)) {
  std::filesystem::create_directories(dir / "datos");
  montar();
}

// The engine must go before the members do: mutex_ and puertos_ are declared last, so they would
// be destroyed first, while the manager still held a port lister that uses them.
SistemaPty::~SistemaPty() { desmontar(); }

void SistemaPty::montar() {
  store = std::make_unique<MapaStore>(dir / "tarnel.db");
  // The chain over the samples rides on every store write, as in the program.
  registro = std::make_shared<RegistroAuditoria>(dir / "tarnel.db", AutorAuditoria{"ana", "", "pc"}, reloj);
  store->seguir_muestras(std::make_shared<CadenaBloques>(registro));
  store->cargar();
  TelegramClient::Opciones opciones;
  opciones.carpeta_datos = dir / "datos";
  opciones.carpeta_recursos = dir / "recursos";
  if (bot_) {
    preparar_bot(opciones, *bot_);
  }
  opciones.bloquear_dispositivos = [this] { return store->bloquear(); };
  // Acknowledgements reach the alarms as the application wires them; the engine comes after the client.
  opciones.reconocimientos.impedimento = [this](std::int64_t numero) {
    // manager is looked up when the call comes; at this point of montar it is still null.
    return manager->alarmas().reconocimientos().impedimento(numero);
  };
  opciones.reconocimientos.reconocer = [this](std::int64_t numero, const RemitenteTelegram& quien,
                                              const std::string& comentario) {
    return manager->alarmas().reconocimientos().bot().reconocer(numero, quien, comentario);
  };
  opciones.reconocimientos.pendientes = [this] { return manager->alarmas().reconocimientos().textos_pendientes(); };
  const LogFn log = [this](const std::string& linea) { logs.add(linea); };
  telegram = std::make_unique<TelegramClient>([this] { return store->values(); }, log, opciones);
  avisos = std::make_unique<DifusorAvisos>(log, reloj);
  avisos->anadir_canal(telegram->canal_avisos());
  avisos->abrir(dir / "tarnel.db");
  avisos->iniciar();
  inactividad = std::make_unique<InactivityMonitor>(*store, *avisos, log, reloj);
  manager = std::make_unique<SerialManager>(
      *store, *telegram, *avisos, *inactividad, log, [] {}, [](bool) {},
      [this] {
        const std::lock_guard lock(mutex_);
        return std::optional<std::vector<PortInfo>>(puertos_);
      },
      reloj);
  manager->auditar_en(registro);
  manager->alarmas().reconocimientos().auditar_en(registro);
  manager->receptor()._set_running(true);
}

void SistemaPty::desmontar() {
  // Reverse order of montar: the manager was built on the other three and on the store, so it goes
  // first.
  manager.reset();
  inactividad.reset();
  avisos.reset();
  telegram.reset();
}

void SistemaPty::reiniciar() {
  std::string puerto;
  {
    const std::lock_guard lock(mutex_);
    // Copied out in a scope of its own, because conectar locks the same non-recursive mutex. It
    // stays empty if no port was connected, and the new run then starts unconnected.
    puerto = puertos_.empty() ? "" : puertos_.front().device;
  }
  desmontar();
  // Must come before the reset, since montar loads the new store from this file.
  store->guardar();
  store.reset();
  montar();
  if (!puerto.empty()) {
    conectar(puerto);
  }
}

void SistemaPty::conectar(const std::string& puerto) {
  {
    const std::lock_guard lock(mutex_);
    PortInfo info;
    info.device = puerto;
    puertos_ = {info};
  }
  // One scan is not enough: the first notes the port, the clock then passes the settle time and
  // the cooldown, and the second opens it. The lock is already released, as the port lister takes
  // it too.
  manager->receptor()._scan_once();
  reloj->advance(USB_PORT_SETTLE_SECONDS + USB_RECONNECT_COOLDOWN_SECONDS + 0.1);
  manager->receptor()._scan_once();
  ASSERT_NE(manager->conn(), nullptr);
}

void SistemaPty::esperar(double segundos) {
  // The clock has run by odd fractions (the sleeps of the scan), so that x + 10
  // minus x may come out a hair below 10: a millisecond more is surely past it.
  reloj->advance(segundos + 0.001);
  manager->_vigilar_sincronizacion();
}

bool SistemaPty::llega(const std::string& linea) const {
  return eventually([&] { return logs.has(linea); });
}

bool SistemaPty::llega_prefijo(const std::string& prefijo) const {
  return eventually([&] { return logs.has_prefix(prefijo); });
}

void SistemaPty::comprobar_base_de_datos(const sim::SimulatedLogger& logger, const std::string& nombre) const {
  const auto verificacion = verificar_registro(dir / "tarnel.db");
  ASSERT_TRUE(verificacion);
  // The streamed text is evaluated only on failure, so fallo is not dereferenced when the chain is
  // intact.
  EXPECT_TRUE(verificacion->integro()) << *verificacion->fallo;
  MapaStore otro(dir / "tarnel.db");
  otro.cargar();
  const auto d = otro.obtener(logger.mac());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->configuracion.get_nombre(), nombre);
  ASSERT_EQ(d->datos_tree.size(), static_cast<std::size_t>(logger.registros()));
  for (std::int64_t p = 0; p < logger.registros(); ++p) {
    const DatoT esperado = DatoT::from_bytes(logger.registro(p), logger.es_temp_hum());
    const DatoT* guardado = d->datos_tree.obtener(p);
    ASSERT_NE(guardado, nullptr) << "position " << p;
    ASSERT_EQ(guardado->temperatura, esperado.temperatura) << "position " << p;
    ASSERT_EQ(guardado->humedad, esperado.humedad) << "position " << p;
    ASSERT_EQ(guardado->timestamp, esperado.timestamp) << "position " << p;
    ASSERT_EQ(guardado->es_marca(), esperado.es_marca()) << "position " << p;
  }
}

std::shared_ptr<Dispositivo> SistemaPty::dispositivo(const Mac& mac) const {
  // The lock covers only the lookup. The shared pointer outlives it, so a caller must lock the
  // store again while it reads a device the engine may be changing.
  const auto lock = store->bloquear();
  return store->obtener(mac);
}

}  // namespace tarnel::test
