// Packet dispatch, the one sync session, configuration packets (pairing,
// refresh, alarms, pending erase) and the ACK, on the engine over a receiver
// in memory, packet by packet.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/botapi/BotApiFalsa.h"
#include "MotorEnMemoria.h"
#include "foundations/constants.h"
#include "foundations/readings.h"
#include "sync/comandos_registrador.h"

namespace tarnel::test {
namespace {

// The log writes each identifier byte in hexadecimal: 25 03 17 00 00 01 appears as 19 03 11 00 00
// 01, since 25 is 0x19 and 17 is 0x11. The expected lines below are compared as text, so a change
// to that format breaks them even when the protocol still works.
const std::string LOG_A = "19 03 11 00 00 01";
const std::string LOG_B = "19 03 11 00 00 02";

// Builds the record a logger would declare about itself. The battery reading of 200 lies above the
// 180 at which the alarm table below is still quiet, so tests that are not about alarms raise none
// by accident. The pointer of 50 differs from the 10 most stored loggers are given, which shows
// whether a packet's value was taken.
Configuracion registro_de(const Mac& mac, std::int64_t puntero = 50) {
  Configuracion c;
  c.mac = mac;
  c.puntero_flash_ext_dato = puntero;
  c.lectura_bat = 200;
  return c;
}

// Returns the position of the first identical line, or lineas.size() when there is none. A missing
// line therefore compares as later than every real one, so a test of order must also check that
// the last line of its chain was found.
std::ptrdiff_t indice(const std::vector<std::string>& lineas, const std::string& linea) {
  return std::find(lineas.begin(), lineas.end(), linea) - lineas.begin();
}

// Each test gets its own engine, already connected. A packet given to recibir has been handled
// when the call returns, so its effects can be checked on the next line. enviados() hands over the
// packets sent since the previous call and empties the list, which is why several tests call it
// just to discard the opening exchange.
class Sesion : public testing::Test {
 protected:
  void SetUp() override { m.conectar(); }
  std::shared_ptr<Dispositivo> dispositivo(const Mac& mac) {
    // The lookup needs the store lock, but the shared pointer returned keeps the logger alive
    // after the lock is released, even if it is removed from the store later.
    const auto lock = m.store->bloquear();
    return m.store->obtener(mac);
  }
  MotorEnMemoria m;
};

// ---- dispatch ----

TEST_F(Sesion, ShortAndDamagedPacketsAreDroppedWithoutALine) {
  const auto d = m.registrar(MAC_A, 10);
  // With no record and no humidity this is the smallest packet: 9 bytes up to the end of the
  // temperature plus one closing byte. Cutting it to 9 loses just that last byte.
  const Bytes bueno = paquete_registrador(0x55, MAC_A, {}, 2900);
  m.logs.clear();
  m.recibir(Bytes(bueno.begin(), bueno.begin() + 9));
  Bytes malo = bueno;
  // Byte 7 belongs to the temperature, so a damaged packet that got through would leave a wrong
  // reading in ultima_temp instead of the empty text expected below.
  malo[7] ^= 0x10;
  m.recibir(malo);
  EXPECT_EQ(d->ultima_temp, "");
  EXPECT_TRUE(m.logs.all().empty());

  // A 10-byte packet of a command outside the table only updates the last temperature.
  m.recibir(bueno);
  // Temperatures travel as signed 1/128 degree steps: 2900 / 128 = 22.656, shown as 22.65.
  EXPECT_EQ(d->ultima_temp, "22.65ºC");
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_TRUE(m.logs.all().empty());
  EXPECT_FALSE(m.manager->b_sincronizando());
}

TEST_F(Sesion, StoredTemperatureAndHumidityLoggerIsReadWithFourByteMeasurementWhateverTheCommand) {
  const auto d = m.registrar(MAC_A, 10, true);
  m.recibir(paquete_registrador(0x55, MAC_A, {}, 2900, 4567));
  // Humidity is in hundredths of a percent, so 4567 is 45.67%. The four-byte layout comes from the
  // stored type of the logger, because command 0x55 says nothing about it.
  EXPECT_EQ(d->get_ultima_lectura(), "22.65ºC / HR 45.67%");
  // A sensor code leaves the temperature and still takes the humidity.
  m.recibir(paquete_registrador(CMD_ACK, MAC_A, {}, 32757, 5000));
  EXPECT_EQ(d->get_ultima_lectura(), "22.65ºC / HR 50.0%");
  // A packet too short for its humidity is read safely and handled as what it is.
  m.recibir(paquete_registrador(0x55, MAC_A, {}, 2560));
  // 2560 / 128 = 20.0. The temperature is still taken although the two humidity bytes are not in
  // the packet.
  EXPECT_EQ(d->ultima_temp, "20.0ºC");
}

// ---- pairing ----

TEST_F(Sesion, PairingPacketOfANewLoggerStoresItAsTarnel1ReservesTheSessionAndSendsTheTimeFirst) {
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG_VINCULAR, registro_de(MAC_A)));
  const auto d = dispositivo(MAC_A);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->configuracion.get_nombre(), "Tarnel 1");
  EXPECT_FALSE(d->configuracion.hay_modificacion_flag);
  EXPECT_EQ(d->configuracion.puntero_flash_ext_dato, 50);
  // The time is the whole answer to the check-in; no data is requested until the logger's ACK
  // arrives.
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_A, 1742216400)});
  const auto lineas = m.logs.all();
  const auto nuevo = indice(lineas, "Hay un dispositivo nuevo: " + LOG_A + " | Temperatura | 22.0ºC");
  const auto hora = indice(lineas, "Enviado Timestamp: 1742216400");
  const auto reserva = indice(lineas, "Sesion reservada para " + LOG_A + "; esperando ACK");
  // This check carries the next two: with reserva inside the list, nuevo < hora < reserva proves
  // that all three lines exist as well as their order.
  ASSERT_LT(reserva, static_cast<std::ptrdiff_t>(lineas.size()));
  EXPECT_LT(nuevo, hora);
  EXPECT_LT(hora, reserva);
  const auto s = m.manager->sesion();
  EXPECT_TRUE(s.b_sincronizando);
  EXPECT_EQ(s.mac_sincronizando, MAC_A);
  // -1 marks a session that is reserved but has not asked for data yet. It cannot be 0, because 0
  // is the first sample and a valid request.
  EXPECT_EQ(s.ptr_dato_solicitado, -1);
  // The wait for the ACK is counted from this instant on the manual clock, which is separate from
  // the wall time sent to the logger.
  EXPECT_EQ(s.instante_solicitud_datos, 1000.0);
  // Written through: a new store reads it back.
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->configuracion.get_nombre(), "Tarnel 1");
}

TEST_F(Sesion, RegularPacketOfAnUnpairedLoggerOnlyLogs) {
  m.logs.clear();
  // Command 0x71 is the regular check-in. It does not store an unknown logger, whatever its record
  // holds; only the pairing command 0x70 does.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, registro_de(MAC_A)));
  EXPECT_TRUE(m.logs.has("Hay un dispositivo en la red que no esta vinculado: " + LOG_A +
                         " | comando=0x71; para vincular se espera 0x70"));
  EXPECT_FALSE(m.store->contiene(MAC_A));
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_FALSE(m.manager->b_sincronizando());
}

TEST_F(Sesion, LongPairingPacketDeclaringTemperatureAndHumidityIsReadAtOffset11) {
  Configuracion c = registro_de(MAC_A, 77);
  c.tipo_dispositivo = TIPO_DISPOSITIVO_TEMP_HUM;
  const Bytes p = paquete_configuracion_de(ENVIAR_CONFIG_VINCULAR, c, 2900, 4567);
  // 7 bytes of header, 4 of measurement, the 36-byte record and one closing byte make 48, so the
  // record starts at offset 11.
  ASSERT_EQ(p.size(), 48U);
  m.recibir(p);
  const auto d = dispositivo(MAC_A);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->configuracion.es_dispositivo_temp_hum());
  // Read two bytes too early, the record would be shifted and the pointer would not come out as
  // 77; the value proves the offset.
  EXPECT_EQ(d->configuracion.puntero_flash_ext_dato, 77);
  EXPECT_EQ(d->get_ultima_lectura(), "22.65ºC / HR 45.67%");
  EXPECT_TRUE(m.logs.has("Hay un dispositivo nuevo: " + LOG_A + " | Temp-Hum | 22.65ºC / HR 45.67%"));
}

TEST_F(Sesion, ShortPairingPacketIsReadWithTwoByteMeasurementAtOffset9) {
  Configuracion c = registro_de(MAC_A, 77);
  c.tipo_dispositivo = TIPO_DISPOSITIVO_TEMP_HUM;
  const Bytes p = paquete_configuracion_de(ENVIAR_CONFIG_VINCULAR, c, 2900);
  // Here the measurement has only 2 bytes: 7 + 2 + 36 + 1 = 46, and the record starts at 9. Its
  // type still says temperature and humidity, so the length has to decide the layout and not the
  // declared type.
  ASSERT_EQ(p.size(), 46U);
  m.recibir(p);
  const auto d = dispositivo(MAC_A);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->configuracion.puntero_flash_ext_dato, 77);
  EXPECT_EQ(d->get_ultima_lectura(), "22.65ºC");
}

TEST_F(Sesion, RecordNamingAnotherIdentifierIsStoredUnderThePacketsOwn) {
  Configuracion c = registro_de(MAC_B);
  // The packet header names MAC_A while the record inside names MAC_B. Were the record believed,
  // later packets from MAC_A would not find their logger.
  m.recibir(paquete_registrador(ENVIAR_CONFIG_VINCULAR, MAC_A, c.get_bytes()));
  const auto d = dispositivo(MAC_A);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get_mac(), MAC_A);
  EXPECT_FALSE(m.store->contiene(MAC_B));
  EXPECT_TRUE(m.recargar_store()->contiene(MAC_A));
}

TEST_F(Sesion, IdentifierThatCannotBeStoredIsRefusedWithoutUsingAName) {
  // 0xC8 is 200, which does not fit the two decimal digits each byte has in the stored form of an
  // identifier.
  const Mac raro({0xC8, 3, 17, 0, 0, 1});
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG_VINCULAR, registro_de(raro)));
  EXPECT_FALSE(m.store->contiene(raro));
  EXPECT_TRUE(
      m.logs.has("IDENTIFICADOR NO VALIDO | Vinculacion rechazada de C8 03 11 00 00 01: el identificador no se "
                 "puede guardar (cada byte debe valer de 0 a 99)"));
  EXPECT_EQ(m.logs.count_prefix("CONTENCION"), 0);  // kept for contention and discarded answers
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_FALSE(m.manager->b_sincronizando());
  // The refusal comes before a name is spent, so the next logger that pairs still becomes the
  // first one.
  EXPECT_EQ(m.store->siguiente_nombre_dispositivo(), "Tarnel 1");
}

// ---- short configuration packets ----

struct CasoConfiguracionCorta {
  const char* nombre;
  // Tells whether the packet is a regular check-in or a pairing, as both carry the record and both
  // must refuse a short one.
  int comando;
  const Mac* mac;  // MAC_A is stored, MAC_B is not
  // Bytes of the record that are kept, out of 36, not the size of the packet: a value of 2 gives a
  // packet of 9 + 2 + 1 = 12 bytes.
  std::size_t bytes;
};

class ConfiguracionCorta : public testing::TestWithParam<CasoConfiguracionCorta> {};

// The length has to be checked before anything in the packet is used. The stored logger has
// pointer 500 and the record says 50, so a partial read would show in the values compared at the
// end.
TEST_P(ConfiguracionCorta, IsDroppedWithItsOwnLineAndChangesNothing) {
  const CasoConfiguracionCorta& c = GetParam();
  TempDir carpeta;
  BotApiFalsa api(carpeta.path());
  // The engine takes its address and certificate from the fake API, so the API is built first and,
  // as locals are destroyed in reverse order, outlives the engine.
  MotorEnMemoria motor(BotPrueba{api.base(), api.ca()});
  motor.conectar();
  const auto d = motor.registrar(MAC_A, 500);
  {
    const auto lock = motor.store->bloquear();
    d->configuracion.lectura_bat = 200;
    // Saved explicitly, because the checks below also read the battery value from a store loaded
    // again from the database.
    motor.store->guardar_dispositivo(*d);
  }
  Bytes registro = registro_de(*c.mac).get_bytes();
  registro.resize(c.bytes);
  motor.logs.clear();
  // Above the high threshold: a whole record would raise the temperature alarm, a
  // zero-filled one the battery alarm too.
  motor.recibir(paquete_registrador(c.comando, *c.mac, registro, 3841));

  // Comparing the whole log, not searching it, also proves that no alarm, pairing or availability
  // line was written beside the expected one.
  EXPECT_EQ(motor.logs.all(),
            std::vector<std::string>{"Configuracion incompleta descartada | mac=" + c.mac->to_string() +
                                     " | bytes=" + std::to_string(c.bytes) + " | se esperaban 36"});
  const auto cargado = motor.recargar_store();
  EXPECT_FALSE(cargado->contiene(MAC_B));
  // The same checks run on the object in memory and on the copy loaded again, since a wrong value
  // could reach either one alone.
  for (const Configuracion* cfg : {&d->configuracion, &cargado->obtener(MAC_A)->configuracion}) {
    EXPECT_EQ(cfg->puntero_flash_ext_dato, 500);
    EXPECT_EQ(cfg->lectura_bat, 200);
    EXPECT_EQ(cfg->tipo_dispositivo, TIPO_DISPOSITIVO_TEMPERATURA);
    EXPECT_FALSE(cfg->hay_modificacion_flag);
  }
  EXPECT_TRUE(motor.enviados().empty());
  EXPECT_FALSE(motor.manager->b_sincronizando());
  EXPECT_TRUE(api.enviados_a(55).empty());
}

// The lengths cover an empty record, a fragment, and 35 bytes, one short of whole. The two pairing
// cases show that a short record neither refreshes a known logger nor creates a new one.
INSTANTIATE_TEST_SUITE_P(
    Longitudes, ConfiguracionCorta,
    testing::Values(CasoConfiguracionCorta{"sin_registro", ENVIAR_CONFIG, &MAC_A, 0},
                    CasoConfiguracionCorta{"paquete_de_12_bytes", ENVIAR_CONFIG, &MAC_A, 2},
                    CasoConfiguracionCorta{"falta_un_byte", ENVIAR_CONFIG, &MAC_A, 35},
                    CasoConfiguracionCorta{"vinculacion_conocido", ENVIAR_CONFIG_VINCULAR, &MAC_A, 20},
                    CasoConfiguracionCorta{"vinculacion_nuevo", ENVIAR_CONFIG_VINCULAR, &MAC_B, 20}),
    [](const testing::TestParamInfo<CasoConfiguracionCorta>& info) { return std::string(info.param.nombre); });

// ---- known loggers ----

TEST_F(Sesion, KnownLoggerTakesFiveFieldsAndKeepsItsThresholdsMarkingThemForTheLogger) {
  // The stored logger and the packet disagree in every field set below, so each expectation tells
  // which side won.
  const auto d = m.registrar(MAC_A, 10);
  d->configuracion.umbral_alarma_temp_alta = 3000;
  d->configuracion.umbral_alarma_temp_baja = 100;
  d->configuracion.calibracion = 5;
  Configuracion r = registro_de(MAC_A, 500);
  r.reservado = VERSION_PROTOCOLO_V2;
  r.tipo_dispositivo = 9;  // undefined: taken as a temperature logger
  r.puntero_flash_ext_metadato = 0x1F;
  r.lectura_bat = 190;
  r.calibracion = 77;
  r.tiempo_entre_muestras = 600;
  m.logs.clear();
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, r, 2900));
  const Configuracion& c = d->configuracion;
  EXPECT_EQ(c.reservado, VERSION_PROTOCOLO_V2);
  // Type 9 is replaced on arrival, not stored as received.
  EXPECT_EQ(c.tipo_dispositivo, TIPO_DISPOSITIVO_TEMPERATURA);
  EXPECT_EQ(c.puntero_flash_ext_metadato, 0x1F);
  EXPECT_EQ(c.lectura_bat, 190);
  EXPECT_EQ(c.puntero_flash_ext_dato, 500);
  EXPECT_EQ(c.umbral_alarma_temp_alta, 3000);
  EXPECT_EQ(c.umbral_alarma_temp_baja, 100);
  // The packet offers calibration 77 and an interval of 600. The stored 5 and 0 stay, because on
  // these settings the program prevails over the logger.
  EXPECT_EQ(c.calibracion, 5);
  EXPECT_EQ(c.tiempo_entre_muestras, 0);
  // The mark makes the next ACK send the stored configuration back to the logger before any
  // download.
  EXPECT_TRUE(c.hay_modificacion_flag);
  EXPECT_TRUE(m.logs.has("Dispositivo disponible para sincronizar: Sala | 22.65ºC | diagFlash=0x0000001F"));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_A, 1742216400)});
  // Written at the packet: a new store sees the refreshed pointer.
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->configuracion.puntero_flash_ext_dato, 500);
}

TEST_F(Sesion, EqualThresholdsRaiseNoModification) {
  const auto d = m.registrar(MAC_A, 10);
  // The logger repeats exactly what is stored, so there is nothing to send back. Marking it anyway
  // would cost an extra configuration packet and one more ACK before the download.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  EXPECT_FALSE(d->configuracion.hay_modificacion_flag);
}

TEST_F(Sesion, PairingPacketWithAPendingEraseSendsTheEraseAndRemovesTheLogger) {
  const auto d = m.registrar(MAC_A, 10);
  d->hay_que_borrar_flash = true;
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG_VINCULAR, d->configuracion));
  // The erase takes the place of the time packet. As no timestamp goes out, no ACK is awaited and
  // no session may be reserved, or other loggers would be held up for nothing.
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_borrar_flash(MAC_A)});
  EXPECT_FALSE(m.store->contiene(MAC_A));
  // The logger must leave the database too, otherwise the next start would load it again with its
  // old samples.
  EXPECT_FALSE(m.recargar_store()->contiene(MAC_A));
  const auto lineas = m.logs.all();
  EXPECT_LT(indice(lineas, "Dispositivo disponible para sincronizar: Sala | 22.0ºC"),
            indice(lineas, "Enviando comando para borrar la flash"));
  EXPECT_FALSE(m.logs.has_prefix("Sesion reservada"));
  EXPECT_FALSE(m.manager->b_sincronizando());

  // Its next pairing packet pairs it as a new logger.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG_VINCULAR, registro_de(MAC_A)));
  ASSERT_TRUE(m.store->contiene(MAC_A));
  EXPECT_TRUE(m.logs.has_prefix("Hay un dispositivo nuevo: " + LOG_A));
}

TEST_F(Sesion, RegularPacketClearsAPendingEraseAndGoesOn) {
  const auto d = m.registrar(MAC_A, 10);
  d->hay_que_borrar_flash = true;
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  // A regular check-in cancels the erase instead of running it: the logger keeps its place in the
  // store and goes through the normal opening, time first and then the reservation.
  EXPECT_FALSE(d->hay_que_borrar_flash);
  EXPECT_TRUE(m.store->contiene(MAC_A));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_A, 1742216400)});
  EXPECT_TRUE(m.manager->b_sincronizando());
  EXPECT_FALSE(m.recargar_store()->obtener(MAC_A)->hay_que_borrar_flash);
}

// ---- one session at a time ----

TEST_F(Sesion, PacketsOfAnotherLoggerAreDroppedWhileASessionIsHeld) {
  const auto a = m.registrar(MAC_A, 10);
  const auto b = m.registrar(MAC_B, 10);
  // This check-in reserves the session for MAC_A. From here on, the packets of MAC_B are tested
  // against a session that waits for an ACK.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, a->configuracion));
  (void)m.enviados();
  // Its check-in is taken (reading, alarms) and its download waits its turn.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, b->configuracion, 3000));
  EXPECT_TRUE(m.logs.has("CONTENCION | Configuracion de " + LOG_B + " en espera: sesion reservada para " + LOG_A +
                         " | puesto=1 | se descargara en cuanto termine"));
  EXPECT_EQ(b->ultima_temp, temperature_to_string(3000));
  EXPECT_EQ(m.manager->sesion().mac_sincronizando, MAC_A);
  // An ACK from the wrong logger must not start a download, as the request would go out under a
  // reservation that belongs to MAC_A.
  m.recibir(paquete_registrador(CMD_ACK, MAC_B));
  EXPECT_TRUE(m.logs.has("CONTENCION | ACK de " + LOG_B + " ignorado: sesion reservada para " + LOG_A));
  // The data packets carry two well-formed records, so only the session check keeps them out of
  // the tree of MAC_B, which must end empty.
  for (const auto& [comando, tipo] : std::vector<std::pair<int, std::string>>{
           {ENVIAR_DATOS, "Datos"}, {ENVIAR_DATOS_RAPIDO, "Datos rapidos"}, {ENVIAR_FIN_DATOS_RAPIDO, "Fin de lote"}}) {
    m.recibir(paquete_registrador(comando, MAC_B, registros_temperatura(0, 2)));
    EXPECT_TRUE(m.logs.has("CONTENCION | " + tipo + " de " + LOG_B + " ignorado: sesion reservada para " + LOG_A));
  }
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_TRUE(b->datos_tree.empty());

  // The holder's own ACK passes.
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  // Nothing is stored for MAC_A, so its first request starts at sample 0.
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 0)});
}

TEST_F(Sesion, ReservationFailsForAnotherLoggerUntilTheSessionEnds) {
  // A reservation succeeds when the session is free or already belongs to the same logger, and
  // returns false otherwise without disturbing the holder.
  EXPECT_TRUE(m.manager->_reservar_sesion(MAC_A));
  EXPECT_FALSE(m.manager->_reservar_sesion(MAC_B));
  EXPECT_EQ(m.manager->sesion().mac_sincronizando, MAC_A);
  m.reloj->advance(3);
  EXPECT_TRUE(m.manager->_reservar_sesion(MAC_A));  // again for the holder: the wait restarts
  // 1000 at the start plus the 3 seconds advanced. Without this restart, a logger that checks in
  // again would be timed from its first packet.
  EXPECT_EQ(m.manager->sesion().instante_solicitud_datos, 1003.0);
  m.manager->_reset_sync_state();
  const auto libre = m.manager->sesion();
  EXPECT_FALSE(libre.b_sincronizando);
  // The holder is cleared along with the flag, so no trace of MAC_A can block or be mistaken for
  // the next reservation.
  EXPECT_FALSE(libre.mac_sincronizando);
  EXPECT_EQ(libre.instante_solicitud_datos, 0.0);
  EXPECT_TRUE(m.manager->_reservar_sesion(MAC_B));
}

// ---- ACK ----

TEST_F(Sesion, AckWithNothingMissingEndsAtOnceAndRecordsAnEmptySummary) {
  const auto d = m.registrar(MAC_A, 100);
  // Fills samples 0 to 99. With the flash pointer at 100, the next sample wanted is 100 as well,
  // which means there is nothing to download.
  for (std::int64_t p = 0; p < 100; ++p) {
    d->datos_tree.agregar_dato(DatoT::from_bytes(registros_temperatura(p, 1)), p);
  }
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  (void)m.enviados();
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_TRUE(m.logs.has("Inicio sincro " + LOG_A + " | ptrFlash=100 | datosTree=100 | siguiente=100"));
  // The session ends inside the handling of the ACK, as no data packet will follow that could end
  // it.
  EXPECT_EQ(m.logs.count("FIN"), 1);
  EXPECT_FALSE(m.manager->b_sincronizando());
  const auto resumen = m.manager->obtener_resumen_sincronizacion();
  ASSERT_TRUE(resumen);
  EXPECT_EQ(resumen->mac, MAC_A);
  // An empty download still counts as a finished one: it leaves a summary with 0 samples and
  // updates the time of the last sync.
  EXPECT_EQ(resumen->muestras, 0);
  EXPECT_EQ(resumen->timestamp, 1742216400);
  EXPECT_FALSE(d->ultima_sincro.empty());
  EXPECT_EQ(d->estado, "Ultima sincronizacion\n" + d->ultima_sincro);
}

TEST_F(Sesion, AckWithAChangedConfigurationSendsItFirstAndTheNextAckStartsTheDownload) {
  const auto d = m.registrar(MAC_A, 10);
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  (void)m.enviados();
  {
    // The change is made after the check-in, while the session waits for its ACK, as happens when
    // a user edits the settings at that moment. The lock is needed because the engine shares this
    // object.
    const auto lock = m.store->bloquear();
    d->configuracion.umbral_alarma_temp_alta = 3200;
    d->configuracion.set_hay_modificacion(true);
  }
  m.reloj->advance(4);
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  Configuracion esperada = d->configuracion;
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_configuracion(MAC_A, esperada)});
  EXPECT_TRUE(m.logs.has("Hay cambios en la configuracion. Se ha enviado una nueva estructura."));
  EXPECT_FALSE(m.logs.has_prefix("Inicio sincro"));
  const auto s = m.manager->sesion();
  EXPECT_TRUE(s.b_sincronizando);
  // Still -1: sending the configuration is not a request for data, and the session goes on waiting
  // for another ACK.
  EXPECT_EQ(s.ptr_dato_solicitado, -1);
  // 1000 + 4. The wait starts again with the configuration packet, so the logger gets the full
  // time to answer it.
  EXPECT_EQ(s.instante_solicitud_datos, 1004.0);
  // The mark has to be down before the next ACK. Left up, each ACK would send the configuration
  // again and the download would not begin.
  EXPECT_FALSE(d->configuracion.hay_modificacion_flag);

  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 0)});
  EXPECT_TRUE(m.logs.has("Solicitud de datos enviado | mac=" + LOG_A + " | ptr=0 | timeout=10 s"));
}

TEST_F(Sesion, AckOfAnUnknownLoggerDoesNothing) {
  m.logs.clear();
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_TRUE(m.logs.all().empty());
}

TEST_F(Sesion, SendersDoNothingWithoutAConnection) {
  // The logger is stored, so the missing connection is the one reason the three senders have to
  // stay silent.
  m.registrar(MAC_A, 10);
  m.manager->stop();
  // Cleared after the stop, so that lines about closing the connection do not count.
  m.logs.clear();
  m.manager->enviar_timestamp(MAC_A);
  m.manager->enviar_configuracion(MAC_A);
  m.manager->enviar_borrar_flash(MAC_A);
  EXPECT_TRUE(m.logs.all().empty());
  EXPECT_TRUE(m.enviados().empty());
}

TEST_F(Sesion, ConfigurationOfAnUnknownLoggerIsNotSent) {
  m.logs.clear();
  // The opposite case to the previous test: there is a connection, but no stored configuration to
  // send.
  m.manager->enviar_configuracion(MAC_B);
  EXPECT_TRUE(m.logs.all().empty());
  EXPECT_TRUE(m.enviados().empty());
}

// ---- alarms ----

struct CasoAlarma {
  const char* nombre;
  // Raw value in 1/128 degree, or a sensor code from 32752 up.
  std::int64_t temperatura;
  std::int64_t lectura_bat;
  // Expected messages in the order they are sent; empty when the reading must raise none.
  std::vector<std::string> mensajes;
};

class Alarmas : public testing::TestWithParam<CasoAlarma> {};

// Sending a message waits on the network. If that happened with the store locked, every other user
// of the store would wait for it too, so each send is checked from a second thread.
TEST_P(Alarmas, AreSentToTheSubscribersOutsideTheStoreLock) {
  TempDir carpeta;
  BotApiFalsa api(carpeta.path());
  MotorEnMemoria motor(BotPrueba{api.base(), api.ca()});
  motor.conectar();
  const auto d = motor.registrar(MAC_A, 10);
  // Atomic because the callback that adds to it and the test that reads it may run on different
  // threads.
  std::atomic<int> envios_con_store_libre{0};
  api.al_enviar([&](const Peticion&) {
    // Another thread must get the store while the message is on its way. Were
    // the sender holding it, the helper would wait for the send to end.
    const auto libre = std::make_shared<std::atomic<bool>>(false);
    // Said once the lock is given back, so that nothing of the store is touched after the test may end.
    std::thread([store = motor.store.get(), libre] {
      { const auto lock = store->bloquear(); }
      *libre = true;
    }).detach();
    // The wait is bounded, so a sender holding the lock yields a 0 here and a failed count below
    // instead of a test that hangs.
    envios_con_store_libre += eventually([&] { return libre->load(); }, std::chrono::seconds(2)) ? 1 : 0;
  });
  Configuracion r = d->configuracion;
  r.lectura_bat = GetParam().lectura_bat;
  motor.recibir(paquete_configuracion_de(ENVIAR_CONFIG, r, GetParam().temperatura));
  // Messages go through an outbox; they have to be delivered before the received list and the
  // counter mean anything.
  motor.entregar();
  EXPECT_EQ(api.enviados_a(55), GetParam().mensajes);
  // One free store for each message: with two messages, a lock held during just one of the sends
  // leaves the count at 1.
  EXPECT_EQ(envios_con_store_libre.load(), static_cast<int>(GetParam().mensajes.size()));
  EXPECT_TRUE(motor.manager->b_sincronizando());  // the packet goes on after its alarms
}

// The high threshold is 3840, or 30.0 degrees, and must be exceeded: 3840 is quiet and 3841 raises
// the alarm, though both print as 30.0. A code such as 32752 is numerically higher still, yet it
// must be reported as a sensor error and not as heat. The battery is quiet at 180 and raises its
// alarm at 179. When both alarms apply, temperature goes first.
INSTANTIATE_TEST_SUITE_P(
    Configuracion, Alarmas,
    testing::Values(CasoAlarma{"ninguna", 2816, 200, {}},
                    CasoAlarma{"alta", 3841, 200, {"Alarma Temperatura en Dispositivo Sala: 30.0ºC"}},
                    CasoAlarma{"igual_al_umbral", 3840, 200, {}},
                    CasoAlarma{"baja", -1, 200, {"Alarma Temperatura en Dispositivo Sala: -0.01ºC"}},
                    CasoAlarma{"error_de_sensor",
                               32752,
                               200,
                               {"Error de sensor en Dispositivo Sala: Error sensor 0x7FF0: Fallo no clasificado "
                                "durante la adquisición"}},
                    CasoAlarma{"bateria_vacia", 2816, 170, {"Alarma Bateria Baja en Dispositivo Sala: 1%"}},
                    CasoAlarma{"bateria_al_limite", 2816, 180, {}},
                    CasoAlarma{"ambas",
                               4000,
                               179,
                               {"Alarma Temperatura en Dispositivo Sala: 31.25ºC",
                                "Alarma Bateria Baja en Dispositivo Sala: 23%"}}),
    [](const testing::TestParamInfo<CasoAlarma>& info) { return std::string(info.param.nombre); });

// ---- the ACK of a device deleted meanwhile ----

TEST(AckDeUnDispositivoBorrado, DeviceDeletedWhileTheReturnMessageIsQueuedStaysDeleted) {
  TempDir carpeta;
  BotApiFalsa api(carpeta.path());
  MotorEnMemoria motor(BotPrueba{api.base(), api.ca()});
  motor.conectar();
  // This pointer stays valid after the removal below, so the engine may also hold a logger that is
  // no longer in the store.
  const auto d = motor.registrar(MAC_A, 100);
  {
    const auto lock = motor.store->bloquear();
    d->aviso_inactividad_sync_enviado = true;  // warned: the ACK sends the return message
    motor.store->guardar_dispositivo(*d);
  }
  motor.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  (void)motor.enviados();
  // The user deletes the device while the handler hands the message to the outbox.
  CanalAvisos borrador;
  borrador.nombre = "Borrador";
  // The engine asks each channel for its recipients while handling the message, which gives the
  // test a hook in the middle of the ACK. The deletion happens there, and the empty list means
  // this channel sends nothing itself.
  borrador.destinos = [&](const Aviso&) {
    motor.store->remove(MAC_A);
    return std::vector<std::string>{};
  };
  // Added after the check-in, so that the deletion falls within the ACK and not before it.
  motor.avisos.anadir_canal(borrador);

  motor.recibir(paquete_registrador(CMD_ACK, MAC_A));
  motor.entregar();
  EXPECT_EQ(api.enviados_a(55), std::vector<std::string>{"Dispositivo Sala vuelve a sincronizar."});
  // A handler that saved the logger it had looked up before the message would bring it back.
  // Checking memory and database covers both ways of doing so.
  EXPECT_FALSE(motor.store->contiene(MAC_A));
  EXPECT_FALSE(motor.recargar_store()->contiene(MAC_A));
  // Nothing is downloaded for it, and the session is free.
  EXPECT_TRUE(motor.enviados().empty());
  // The session must be released here, since a deleted logger will not finish a download and the
  // others would wait for it.
  EXPECT_FALSE(motor.manager->b_sincronizando());
  EXPECT_TRUE(motor.logs.has("Descarga interrumpida | mac=" + LOG_A +
                             " | el dispositivo ya no esta guardado; se libera la sesion"));
}

}  // namespace
}  // namespace tarnel::test
