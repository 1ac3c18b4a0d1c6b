/*
 * Checks how Dispositivo keeps its last reading and judges alarms and battery. A reading arrives
 * as a text, as a live sample or by rebuilding it from datos_tree, and ultima_lectura_confirmada
 * tells whether it may be kept. Sensor errors and marks must not replace a good temperature on
 * these paths. The alarm and battery tests compare values on both sides of their limits.
 */
#include <gtest/gtest.h>

#include "foundations/time_texts.h"
#include "model/Dispositivo.h"

namespace tarnel {
namespace {

constexpr std::int64_t T = 1742216400;

TEST(Dispositivo, NewDevice) {
  Dispositivo d;
  EXPECT_EQ(d.get_ultima_lectura(), "");
  EXPECT_FALSE(d.es_bateria_baja());
}

TEST(Dispositivo, IgnoredTemperatureTexts) {
  for (const char* text : {"Error sensor", "-512.0ºC", ""}) {
    Dispositivo d;
    d.set_ultima_temperatura("21.5ºC");
    // Cleared by hand so that the check below shows the rejected text did not confirm the reading.
    d.ultima_lectura_confirmada = false;
    d.set_ultima_temperatura(text);
    EXPECT_EQ(d.ultima_temp, "21.5ºC") << text;
    EXPECT_FALSE(d.ultima_lectura_confirmada) << text;
  }
}

TEST(Dispositivo, LastReadingText) {
  Dispositivo d;
  d.ultima_temp = "22.65ºC";
  d.ultima_humedad = "45.0%";
  EXPECT_EQ(d.get_ultima_lectura(), "22.65ºC");  // a temperature logger shows no humidity
  d.configuracion.tipo_dispositivo = 2;
  EXPECT_EQ(d.get_ultima_lectura(), "22.65ºC / HR 45.0%");
  d.ultima_temp.clear();
  EXPECT_EQ(d.get_ultima_lectura(), "HR 45.0%");
}

TEST(Dispositivo, DiagnosticLiveReadingKeepsTemperatureAndTakesHumidity) {
  Dispositivo d;
  d.configuracion.tipo_dispositivo = 2;
  d.set_ultima_temperatura("20.0ºC");
  // 32760 is a sensor error code, so the temperature stays at 20.0, but the humidity of the same
  // sample is still taken and confirms the reading.
  d.set_ultima_lectura(DatoT::actual(32760, 4567));
  EXPECT_EQ(d.ultima_temp, "20.0ºC");
  EXPECT_EQ(d.ultima_humedad, "45.67%");
  EXPECT_TRUE(d.ultima_lectura_confirmada);
}

TEST(Dispositivo, MarksNeverSetTheReading) {
  Dispositivo d;
  DatoT m = DatoT::actual(2900);
  // The raw 2900 is a valid 22.65 degrees; it is the time of -2 alone that makes this sample a
  // mark.
  m.timestamp = -2;
  d.set_ultima_lectura(m);
  EXPECT_EQ(d.ultima_temp, "");
}

TEST(Dispositivo, RebuildSkipsMarksErrorsAndTheReservedSample) {
  Dispositivo d;
  auto sample = [](std::int32_t raw, std::int64_t time) {
    DatoT s;
    s.temperatura = raw;
    s.timestamp = time;
    s.timestamp_real = true;
    return s;
  };
  d.datos_tree.agregar_dato(sample(100, T), 0);  // reserved start-up record
  d.datos_tree.agregar_dato(sample(2900, T + 60), 1);
  d.datos_tree.agregar_dato(sample(32767, T + 120), 2);
  DatoT m;
  m.timestamp = -2;
  m.timestamp_marca_nuevo_periodo = true;
  d.datos_tree.agregar_dato(m, 3);
  // Position 3 is a mark, 2 an error and 0 the reserved sample, which leaves position 1.
  d.reconstruir_ultima_lectura_desde_datos();
  EXPECT_EQ(d.ultima_temp, "22.65ºC");
  EXPECT_TRUE(d.ultima_lectura_confirmada);
}

TEST(Dispositivo, RebuildFromOnlyTheReservedSampleIsEmpty) {
  Dispositivo d;
  DatoT s;
  s.temperatura = 2900;
  s.timestamp = T;
  s.timestamp_real = true;
  d.datos_tree.agregar_dato(s, 0);
  d.ultima_temp = "old";
  // With nothing usable in the tree, the old text is wiped instead of being left as if current.
  d.reconstruir_ultima_lectura_desde_datos();
  EXPECT_EQ(d.ultima_temp, "");
  EXPECT_FALSE(d.ultima_lectura_confirmada);
}

TEST(Dispositivo, RestoreOnlyWhenUnconfirmed) {
  Dispositivo d;
  d.ultima_temp = "kept";
  d.ultima_lectura_confirmada = true;
  d.restaurar_ultima_lectura();
  EXPECT_EQ(d.ultima_temp, "kept");
  d.ultima_lectura_confirmada = false;
  // Unconfirmed, the text is rebuilt from the tree, which is empty here.
  d.restaurar_ultima_lectura();
  EXPECT_EQ(d.ultima_temp, "");
}

TEST(Dispositivo, AlarmsAreStrictAndIgnoreSensorErrors) {
  Dispositivo d;
  d.configuracion.umbral_alarma_temp_alta = 3840;
  d.configuracion.umbral_alarma_temp_baja = 0;
  // A value equal to a threshold raises no alarm. 32752 is above 3840 but is an error code, not a
  // temperature.
  const std::pair<std::int64_t, bool> cases[] = {{3840, false}, {3841, true}, {0, false}, {-1, true}, {32752, false}};
  for (const auto& [raw, alarm] : cases) {
    EXPECT_EQ(d.es_alarma(DatoT::actual(raw)), alarm) << raw;
  }
}

TEST(Dispositivo, LowBattery) {
  Dispositivo d;
  d.configuracion.lectura_bat = 179;
  EXPECT_TRUE(d.es_bateria_baja());
  d.configuracion.lectura_bat = 180;
  EXPECT_FALSE(d.es_bateria_baja());
}

TEST(Dispositivo, LastSyncTextDropsSeconds) {
  Dispositivo d;
  d.set_ultima_sincro();
  // The text depends on when the test runs, so it is parsed back instead of compared with a fixed
  // string.
  EXPECT_TRUE(parse_local_time(d.ultima_sincro, "%d/%m/%Y %H:%M").has_value()) << d.ultima_sincro;
}

}  // namespace
}  // namespace tarnel
