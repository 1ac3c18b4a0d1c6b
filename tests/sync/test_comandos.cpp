// Byte layouts and pure rules of the logger protocol: the five outgoing
// packets, the measurement length of incoming ones, the fast batch capacity,
// batch identifiers and CRC-32, the watchdog's decision table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MotorEnMemoria.h"
#include "foundations/constants.h"
#include "sync/comandos_registrador.h"
#include "sync/lote_rapido.h"
#include "sync/paquete_entrante.h"
#include "sync/textos_sincronizacion.h"
#include "sync/vigilancia.h"

namespace tarnel {
namespace {

// Six different bytes, so that a swapped or shifted identifier shows in the expected packets.
// Their XOR is 7, which helps when working out a checksum by hand.
const Mac ID = Mac({1, 2, 3, 4, 5, 6});

struct CasoPaquete {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters,
  // digits and underscores.
  const char* nombre;
  Bytes obtenido;
  Bytes esperado;
};

class Paquetes : public testing::TestWithParam<CasoPaquete> {};

TEST_P(Paquetes, ByteForByte) { EXPECT_EQ(GetParam().obtenido, GetParam().esperado); }

// Only the identifier is set, so the rest of the expected configuration packet spells out the
// defaults of Configuracion: changing a default changes that case and its checksum.
Configuracion configuracion_nueva_de(const Mac& mac) {
  Configuracion c;
  c.mac = mac;
  return c;
}

// Numbers go low byte first: 300 is 0x012C and appears as 2C 01 00 00. The last byte is the XOR of
// those before it. For the request from 300, 0x82 with the identifier's 7 gives 0x85, and 0x2C
// with 0x01 gives 0x2D, which together make 0xA8.
INSTANTIATE_TEST_SUITE_P(
    Salientes, Paquetes,
    testing::Values(CasoPaquete{"timestamp",
                                paquete_timestamp(ID, 1700000000),
                                {0x81, 1, 2, 3, 4, 5, 6, 0x00, 0xF1, 0x53, 0x65, 0x41}},
                    CasoPaquete{"borrar_flash", paquete_borrar_flash(ID), {0x83, 1, 2, 3, 4, 5, 6, 0, 0, 0,
                                                                           0,    0, 0, 0, 0, 0, 0, 0, 0, 0x84}},
                    CasoPaquete{"configuracion",
                                paquete_configuracion(ID, configuracion_nueva_de(ID)),
                                {0x80, 1,    2, 3, 4, 5, 6,                       // command, identifier
                                 0x00, 0x00, 1, 2, 3, 4, 5,    6,    0x01, 0x00,  // reservado, mac, type
                                 0,    0,    0, 0, 0, 0, 0,    0,                 // calibration .. ignore
                                 0,    0,    0, 0, 0, 0, 0,    0,                 // both flash pointers
                                 0xD2, 0x00, 0, 0, 0, 0, 0x00, 0x0F, 0x00, 0x00,  // battery, thresholds
                                 0x5C}},
                    CasoPaquete{"solicitud_datos",
                                paquete_solicitud_datos(ID, 300),
                                {0x82, 1, 2, 3, 4, 5, 6, 0x2C, 0x01, 0x00, 0x00, 0xA8}},
                    CasoPaquete{"solicitud_datos_maxima",
                                paquete_solicitud_datos(ID, 0x7FFFFFFF),
                                {0x82, 1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0x7F, 0x05}},
                    CasoPaquete{"solicitud_lote_rapido",
                                paquete_solicitud_lote_rapido(ID, 300, 1000, 255, 6),
                                {0x84, 1, 2, 3, 4, 5, 6, 0x2C, 0x01, 0, 0, 0xE8, 0x03, 0, 0, 0xFF, 0x06, 0xBC}}),
    [](const testing::TestParamInfo<CasoPaquete>& info) { return std::string(info.param.nombre); });

// The sizes add up from the fields: a data request is command 1, identifier 6, position 4 and
// checksum 1, so 12. A configuration carries a 36-byte record in place of the position, so 44.
// `campos_de` drops the command and the checksum, leaving 10 of the 12 bytes.
TEST(Paquetes, LengthsAndFieldsHandedToTheConnection) {
  EXPECT_EQ(paquete_configuracion(ID, Configuracion{}).size(), 44U);
  EXPECT_EQ(paquete_solicitud_datos(ID, 0).size(), 12U);
  EXPECT_EQ(paquete_solicitud_lote_rapido(ID, 0, 1, 1, 6).size(), 18U);
  const Bytes p = paquete_solicitud_datos(ID, 300);
  const ByteView campos = campos_de(p);
  EXPECT_EQ(Bytes(campos.begin(), campos.end()), (Bytes{1, 2, 3, 4, 5, 6, 0x2C, 0x01, 0x00, 0x00}));
}

// ---- measurement length ----

struct CasoMedida {
  const char* nombre;
  int comando;
  std::size_t longitud;           // packet length
  std::int64_t tipo_en_registro;  // type declared in the record at offset 11
  // Empty stands for a logger that is not stored, which reaches the function as a null pointer.
  std::optional<std::int64_t> tipo_almacenado;
  // Bytes of measurement in the header: 2 for temperature alone, 4 with humidity.
  int esperado;
};

class Medida : public testing::TestWithParam<CasoMedida> {};

TEST_P(Medida, FollowsTheStoredTypeThenTheRecordOfLongConfigurationPackets) {
  const CasoMedida& c = GetParam();
  Bytes paquete(c.longitud, 0);
  paquete[0] = static_cast<std::uint8_t>(c.comando);
  // The type is a two-byte field at offset 8 of the record, so the packet must reach 10 bytes into
  // it. The 10- and 12-byte packets are too short and stay zero after the command.
  if (c.longitud >= 11 + 10) {
    paquete[11 + 8] = static_cast<std::uint8_t>(c.tipo_en_registro);
  }
  // A 46-byte packet read with a 2-byte measurement has its record at offset 9.
  if (c.longitud >= 9 + 10) {
    paquete[9 + 8] = static_cast<std::uint8_t>(c.tipo_en_registro);
  }
  std::optional<Configuracion> almacenada;
  if (c.tipo_almacenado) {
    almacenada.emplace();
    almacenada->tipo_dispositivo = *c.tipo_almacenado;
  }
  EXPECT_EQ(bytes_medida_cabecera(paquete, c.comando, almacenada ? &*almacenada : nullptr), c.esperado);
}

// A stored type 2 gives 4 whatever the command or length. Otherwise the answer is 4 only for a
// 48-byte configuration packet whose record declares type 2, even when type 1 is stored. The same
// length in a data page, a 46-byte configuration or an unknown type such as 3 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Reglas, Medida,
    testing::Values(CasoMedida{"vinculacion_48_tipo_2", ENVIAR_CONFIG_VINCULAR, 48, 2, std::nullopt, 4},
                    CasoMedida{"config_48_tipo_2", ENVIAR_CONFIG, 48, 2, std::nullopt, 4},
                    CasoMedida{"config_48_tipo_1", ENVIAR_CONFIG, 48, 1, std::nullopt, 2},
                    CasoMedida{"config_48_tipo_indefinido", ENVIAR_CONFIG, 48, 3, std::nullopt, 2},
                    CasoMedida{"config_46_tipo_2", ENVIAR_CONFIG, 46, 2, std::nullopt, 2},
                    CasoMedida{"pagina_48_tipo_2", ENVIAR_DATOS, 48, 2, std::nullopt, 2},
                    CasoMedida{"almacenado_temp_hum_ack", CMD_ACK, 12, 0, 2, 4},
                    CasoMedida{"almacenado_temp_hum_corto", CMD_ACK, 10, 0, 2, 4},
                    CasoMedida{"almacenado_temp_hum_otro", 0x55, 10, 0, 2, 4},
                    CasoMedida{"almacenado_temperatura_config_48_tipo_2", ENVIAR_CONFIG, 48, 2, 1, 4},
                    CasoMedida{"almacenado_temperatura_ack", CMD_ACK, 12, 0, 1, 2}),
    [](const testing::TestParamInfo<CasoMedida>& info) { return std::string(info.param.nombre); });

// Ten bytes is the shortest packet: command, identifier, a two-byte temperature and checksum. One
// byte less, a single flipped checksum bit and an empty packet must each give no header.
TEST(Cabecera, ShortPacketsAndWrongChecksumsAreRefused) {
  const Bytes diez = test::paquete_registrador(CMD_ACK, ID);
  ASSERT_EQ(diez.size(), 10U);
  const auto cabecera = leer_cabecera(diez);
  ASSERT_TRUE(cabecera);
  EXPECT_EQ(cabecera->comando, CMD_ACK);
  EXPECT_EQ(cabecera->mac, ID);
  EXPECT_EQ(cabecera->temperatura, 2816);
  EXPECT_FALSE(leer_cabecera(ByteView(diez).first(9)));
  Bytes mala = diez;
  mala.back() ^= 0x01;
  EXPECT_FALSE(leer_cabecera(mala));
  EXPECT_FALSE(leer_cabecera(Bytes{}));
}

// ---- fast batch rules ----

TEST(LoteRapido, CapacityFillsSixFragmentsOfOneReceiverPacket) {
  Configuracion temperatura;
  Configuracion temp_hum;
  temp_hum.tipo_dispositivo = TIPO_DISPOSITIVO_TEMP_HUM;
  Configuracion indefinido;
  indefinido.tipo_dispositivo = 7;
  EXPECT_EQ(cantidad_paquetes_lote_rapido(), 6);
  // Six fragments of 39 six-byte records make 234 samples, and six of 29 eight-byte records make
  // 174. An unknown type such as 7 is counted as temperature alone.
  EXPECT_EQ(capacidad_lote_rapido(temperatura), 234);
  EXPECT_EQ(capacidad_lote_rapido(temp_hum), 174);
  EXPECT_EQ(capacidad_lote_rapido(indefinido), 234);
  // A full fragment packet is 247 bytes for both kinds.
  EXPECT_EQ(13 + 39 * 6, 247);
  // The 15 bytes around the records are command 1, identifier 6, measurement 4, fragment header 3
  // and checksum 1; without humidity they are 13. One more record would make 255 bytes here, or
  // 253 for temperature.
  EXPECT_EQ(15 + 29 * 8, 247);
}

// The identifier travels in one byte, so 255 is the last value and wraps to 1. Zero is accepted as
// the previous identifier but is never handed out.
TEST(LoteRapido, IdentifiersRunFromOneTo255AndNeverZero) {
  EXPECT_EQ(siguiente_identificador_lote(0), 1);
  EXPECT_EQ(siguiente_identificador_lote(1), 2);
  EXPECT_EQ(siguiente_identificador_lote(254), 255);
  EXPECT_EQ(siguiente_identificador_lote(255), 1);
}

// The first value is the usual check value of this CRC for the digits 1 to 9, so a different
// polynomial, bit order or final inversion would fail here.
TEST(LoteRapido, Crc32IsTheZipOne) {
  EXPECT_EQ(crc32_lote(as_bytes("123456789")), 0xCBF43926U);
  EXPECT_EQ(crc32_lote({}), 0U);
}

// The width is a minimum: zeros pad a short number, but 0xABC keeps its three digits at width 2. A
// zero diagnostic adds no text, and -1 is shown as its 32-bit pattern.
TEST(Textos, HexadecimalAndFlashDiagnostic) {
  EXPECT_EQ(texto_hex(0x71, 2), "71");
  EXPECT_EQ(texto_hex(0xABC, 2), "ABC");
  EXPECT_EQ(texto_hex(0, 8), "00000000");
  EXPECT_EQ(sufijo_diagnostico_flash(0), "");
  EXPECT_EQ(sufijo_diagnostico_flash(0x1F), " | diagFlash=0x0000001F");
  EXPECT_EQ(sufijo_diagnostico_flash(-1), " | diagFlash=0xFFFFFFFF");
  EXPECT_EQ(texto_segundos_timeout(), "10");
}

// ---- watchdog decisions ----

struct CasoVigilancia {
  const char* nombre;
  SituacionVigilancia situacion;
  AccionVigilancia esperada;
};

// A wait of `segundos` with a connection and a session both present; each case then changes what
// it is about. A `ptr` of -1 means that the ACK is still awaited and no position has been
// requested.
SituacionVigilancia esperando(double segundos, std::int64_t ptr, int reintentos = 0, bool rapido = false,
                              bool confirmado = false) {
  SituacionVigilancia s;
  // Any start but zero would do, since zero means that nothing is awaited. With 100 the sums stay
  // exact for whole seconds, so a wait of 10 falls right on the limit.
  s.instante_solicitud_datos = 100.0;
  s.ahora = 100.0 + segundos;
  s.hay_conexion = true;
  s.hay_sesion = true;
  s.ptr_dato_solicitado = ptr;
  s.reintentos_solicitud_datos = reintentos;
  s.modo_solicitud_rapida = rapido;
  s.rapido_confirmado = confirmado;
  return s;
}

// Both flags are overwritten, so a case must pass true for the one it does not test.
SituacionVigilancia sin(SituacionVigilancia s, bool conexion, bool sesion) {
  s.hay_conexion = conexion;
  s.hay_sesion = sesion;
  return s;
}

// The clock is set far ahead so that a zero start taken for a real one would look like a very long
// wait; the outcome must still be no action.
SituacionVigilancia sin_espera(SituacionVigilancia s) {
  s.instante_solicitud_datos = 0;
  s.ahora = 1e9;
  return s;
}

class Vigilancia : public testing::TestWithParam<CasoVigilancia> {};

TEST_P(Vigilancia, Outcome) { EXPECT_EQ(decidir_vigilancia(GetParam().situacion), GetParam().esperada); }

// The limit is inclusive: 9.99 s does nothing and 10 s acts. The first time-out repeats the
// request and the second gives up, except that a fast request never confirmed falls back to pages.
// A missing ACK has no repeat: its first time-out releases the reservation.
INSTANTIATE_TEST_SUITE_P(
    Resultados, Vigilancia,
    testing::Values(CasoVigilancia{"sin_espera", sin_espera(esperando(50, 10, 1)), AccionVigilancia::ninguna},
                    CasoVigilancia{"antes_de_10_s", esperando(9.99, 10), AccionVigilancia::ninguna},
                    CasoVigilancia{"sin_conexion", sin(esperando(10, 10), false, true), AccionVigilancia::ninguna},
                    CasoVigilancia{"sin_sesion", sin(esperando(10, 10), true, false), AccionVigilancia::ninguna},
                    CasoVigilancia{"ack_no_llega", esperando(10, -1), AccionVigilancia::liberar_reserva},
                    CasoVigilancia{"pagina_primer_timeout", esperando(10, 10), AccionVigilancia::repetir},
                    CasoVigilancia{"pagina_segundo_timeout", esperando(10, 10, 1), AccionVigilancia::abandonar},
                    CasoVigilancia{"rapido_primer_timeout", esperando(10, 0, 0, true), AccionVigilancia::repetir},
                    CasoVigilancia{"rapido_nunca_confirmado", esperando(10, 0, 1, true),
                                   AccionVigilancia::pasar_a_paginas},
                    CasoVigilancia{"rapido_confirmado", esperando(10, 0, 1, true, true), AccionVigilancia::abandonar}),
    [](const testing::TestParamInfo<CasoVigilancia>& info) { return std::string(info.param.nombre); });

}  // namespace
}  // namespace tarnel
