/*
 * Checks how Configuracion converts to and from its 36-byte record and what its getters derive
 * from the fields. Several tests patch a few bytes of a zeroed record, parse it and read the
 * fields, while the round trip sets fields and compares the bytes written back. One parameterised
 * suite runs the same body over four stored type values. The tests after the round trip need no
 * record: they set fields directly to pin the battery scale, the pending-change flag, the name and
 * the threshold comparison.
 */
#include <gtest/gtest.h>

#include "model/Configuracion.h"

namespace tarnel {
namespace {

// Bytes without a patch stay 0, so a test names just the offsets it cares about. A patch must end
// within TAM_CONFIGURACION, because std::copy does not grow the vector.
Bytes record_with(std::initializer_list<std::pair<std::size_t, Bytes>> patches) {
  Bytes r(TAM_CONFIGURACION, 0);
  for (const auto& [offset, bytes] : patches) {
    std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return r;
}

TEST(Configuracion, NewRecordBytes) {
  // Numbers are stored low byte first: 0x00, 0x0F at offset 32 is 0x0F00 = 3840, the upper
  // temperature threshold, or 30 °C at 128 units per degree.
  const Bytes expected = {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
                          0,    0,    0, 0, 0, 0, 0, 0, 0xD2, 0x00, 0, 0, 0, 0, 0x00, 0x0F, 0x00, 0x00};
  EXPECT_EQ(Configuracion{}.get_bytes(), expected);
}

TEST(Configuracion, FirstWordTellsModuleAndProtocol) {
  Configuracion c;
  // 0xFA, 0xAF reads as 0xAFFA = 45050.
  c.parse_bytes(record_with({{0, {0xFA, 0xAF}}}));
  EXPECT_EQ(c.reservado, 45050);
  EXPECT_TRUE(c.usa_bluetooth_feasycom());
  EXPECT_FALSE(c.usa_protocolo_v2());
  c.parse_bytes(record_with({{0, {0x02, 0x00}}}));
  EXPECT_TRUE(c.usa_protocolo_v2());
  EXPECT_FALSE(c.usa_bluetooth_feasycom());
}

struct TypeCase {
  Bytes type_bytes;
  bool defined;
  const char* text;
  int block;
  std::int64_t stored;
};

class ConfiguracionType : public testing::TestWithParam<TypeCase> {};

// Values other than 2 behave as a temperature logger, yet parsing keeps the stored number, so 3
// and 0 survive until normalizar_tipo_dispositivo turns them into 1. The flag is read as a field
// because hay_modificacion() would clear it.
TEST_P(ConfiguracionType, SafeTypeDrivesEveryKindTest) {
  const auto& c = GetParam();
  Configuracion cfg;
  cfg.parse_bytes(record_with({{8, c.type_bytes}}));
  EXPECT_EQ(cfg.tiene_tipo_dispositivo_definido(), c.defined);
  EXPECT_EQ(cfg.get_tipo_dispositivo_texto(), c.text);
  EXPECT_EQ(cfg.get_tamano_bloque_memoria(), c.block);
  EXPECT_EQ(cfg.tipo_dispositivo, c.stored);
  EXPECT_FALSE(cfg.hay_modificacion_flag);
  cfg.normalizar_tipo_dispositivo();
  EXPECT_EQ(cfg.tipo_dispositivo, c.stored == 2 ? 2 : 1);
  EXPECT_FALSE(cfg.hay_modificacion_flag);
}

INSTANTIATE_TEST_SUITE_P(Types, ConfiguracionType,
                         testing::Values(TypeCase{{0x02, 0x00}, true, "Temp-Hum", 8, 2},
                                         TypeCase{{0x01, 0x00}, true, "Temperatura", 6, 1},
                                         TypeCase{{0x03, 0x00}, false, "Temperatura", 6, 3},
                                         TypeCase{{0x00, 0x00}, false, "Temperatura", 6, 0}));

TEST(Configuracion, SignedPointersAndThresholds) {
  Configuracion c;
  // 0x00, 0xF6 is 0xF600 = 62976, and as a signed 16-bit value 62976 - 65536 = -2560.
  c.parse_bytes(record_with({{18, {0xFF, 0xFF, 0xFF, 0xFF}}, {22, {0x00, 0x00, 0x00, 0x80}}, {34, {0x00, 0xF6}}}));
  EXPECT_EQ(c.puntero_flash_ext_dato, -1);
  EXPECT_EQ(c.puntero_flash_ext_metadato, -2147483648LL);
  EXPECT_EQ(c.umbral_alarma_temp_baja, -2560);
}

TEST(Configuracion, ShortAndLongInputs) {
  Bytes full = record_with({{34, {0x10, 0x00}}, {32, {0x20, 0x00}}});
  Configuracion c;
  // The cut at 34 drops exactly the lower threshold, while the upper one at 32 is still read.
  c.parse_bytes(ByteView(full).first(34));
  EXPECT_EQ(c.umbral_alarma_temp_baja, 0);
  EXPECT_EQ(c.umbral_alarma_temp_alta, 0x20);
  full.insert(full.end(), {1, 2, 3, 4});
  c.parse_bytes(full);
  EXPECT_EQ(c.umbral_alarma_temp_baja, 0x10);
  EXPECT_EQ(c.get_bytes().size(), 36U);
}

TEST(Configuracion, RoundTripAndLowBits) {
  Configuracion c;
  c.reservado = 45050;
  c.mac = Mac::from_decimal_string("250317000001");
  c.tipo_dispositivo = 2;
  c.calibracion = -5;
  c.tiempo_entre_muestras = 600;
  c.muestras_sincronizar = 7;
  c.muestras_ignorar = 3;
  c.puntero_flash_ext_dato = 123456;
  c.puntero_flash_ext_metadato = -7;
  c.lectura_bat = 190;
  c.umbral_bat_baja = 180;
  c.umbral_bat_minima = 175;
  c.umbral_alarma_temp_alta = 3200;
  c.umbral_alarma_temp_baja = -640;
  Configuracion back;
  back.parse_bytes(c.get_bytes());
  EXPECT_EQ(back.get_bytes(), c.get_bytes());
  EXPECT_EQ(back.calibracion, -5);
  EXPECT_EQ(back.puntero_flash_ext_metadato, -7);
  EXPECT_EQ(back.mac, c.mac);

  c.umbral_alarma_temp_alta = 38400;  // 300 °C does not fit 16 signed bits
  back.parse_bytes(c.get_bytes());
  EXPECT_EQ(back.umbral_alarma_temp_alta, -27136);
}

TEST(Configuracion, BatteryPercentage) {
  // The expected values follow 1 + 99 * (reading - 170) / 40 with the fraction dropped, held
  // between 1 and 100: 195 gives 62.875, so 62.
  const std::pair<std::int64_t, int> cases[] = {{0, 1},    {170, 1},  {175, 13}, {179, 23},  {180, 25},  {185, 38},
                                                {190, 50}, {195, 62}, {200, 75}, {209, 97},  {210, 100}, {65535, 100}};
  for (const auto& [reading, percent] : cases) {
    Configuracion c;
    c.lectura_bat = reading;
    EXPECT_EQ(c.get_porcentaje_bateria(), percent) << reading;
  }
}

TEST(Configuracion, PendingChangeIsTestedAndCleared) {
  Configuracion c;
  EXPECT_FALSE(c.hay_modificacion());
  c.set_hay_modificacion(true);
  // Asking consumes the change, so the same call right after it answers false.
  EXPECT_TRUE(c.hay_modificacion());
  EXPECT_FALSE(c.hay_modificacion());
  c.set_tipo_dispositivo(2);
  EXPECT_TRUE(c.hay_modificacion());
}

TEST(Configuracion, NameFallsBackToTheIdentifier) {
  Configuracion c;
  c.mac = Mac::from_decimal_string("250317000001");
  EXPECT_EQ(c.get_nombre(), "250317000001");
  // An empty name that was set counts as a name; the identifier stands in just while none has been
  // set.
  c.set_nombre("");
  EXPECT_EQ(c.get_nombre(), "");
  c.set_nombre("Nevera");
  EXPECT_EQ(c.get_nombre(), "Nevera");
}

TEST(Configuracion, EqualsAlarmasLooksAtThresholdsOnly) {
  Configuracion a;
  Configuracion b;
  b.lectura_bat = 1;
  b.reservado = 2;
  b.nombre = "x";
  EXPECT_TRUE(a.equals_alarmas(b));
  b.umbral_alarma_temp_baja = -1;
  EXPECT_FALSE(a.equals_alarmas(b));
}

}  // namespace
}  // namespace tarnel
