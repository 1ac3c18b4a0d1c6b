/*
 * Checks the conversions between raw sensor values and the numbers and texts shown for them:
 * temperature, humidity, rounding and decimal formats. Tables and single values fix the rounding
 * direction, the sign near zero and the edges of the error range, and a sweep over all signed
 * 16-bit values ties the temperature text to its numeric form. The last tests cover flash
 * positions and record sizes.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "foundations/constants.h"
#include "foundations/readings.h"

namespace tarnel {
namespace {

// Raw values count 1/128 of a degree. The text goes down to the hundredth below, while the display
// value is rounded to one decimal: 2900 / 128 = 22.65625 gives "22.65" and 22.7, and -100 / 128 =
// -0.78125 gives "-0.79" and -0.8.
struct TemperatureCase {
  std::int64_t raw;
  const char* text;
  double display;
};

// The instantiation's prefix makes these cases run as Table/Temperature, apart from the plain
// tests named Temperature.
class Temperature : public testing::TestWithParam<TemperatureCase> {};

TEST_P(Temperature, TextAndDisplay) {
  const auto& c = GetParam();
  EXPECT_EQ(temperature_to_string(c.raw), c.text);
  EXPECT_DOUBLE_EQ(temperature_to_float(c.raw), c.display);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Temperature,
    testing::Values(TemperatureCase{2900, "22.65ºC", 22.7}, TemperatureCase{2905, "22.69ºC", 22.7},
                    TemperatureCase{2560, "20.0ºC", 20.0}, TemperatureCase{3840, "30.0ºC", 30.0},
                    TemperatureCase{13, "0.1ºC", 0.1}, TemperatureCase{1, "0.0ºC", 0.0},
                    TemperatureCase{0, "0.0ºC", 0.0}, TemperatureCase{-1, "-0.01ºC", 0.0},
                    TemperatureCase{-6, "-0.05ºC", 0.0}, TemperatureCase{-100, "-0.79ºC", -0.8},
                    TemperatureCase{-704, "-5.5ºC", -5.5}, TemperatureCase{32751, "255.86ºC", 255.9},
                    TemperatureCase{-32768, "-256.0ºC", -256.0}, TemperatureCase{32752, "Error sensor", 255.9}));

TEST(Temperature, NoNegativeZeroForAnyRawValue) {
  for (std::int64_t raw = -32768; raw <= 32767; ++raw) {
    const auto text = temperature_to_string(raw);
    ASSERT_NE(text, "-0.0ºC") << raw;
    // Values in the error range are skipped because their text holds no number to parse.
    if (!temperature_is_sensor_error(raw)) {
      // The text is exactly the hundredths value.
      const double hundredths = temperature_to_precise_float(raw);
      double parsed = 0;
      // The unit takes three bytes in UTF-8, two for "º" and one for "C".
      const auto number = text.substr(0, text.size() - 3);  // drop "ºC"
      std::from_chars(number.data(), number.data() + number.size(), parsed);
      ASSERT_NEAR(parsed, hundredths, 1e-9) << raw;
    }
  }
}

TEST(Temperature, Entering) {
  EXPECT_EQ(temperature_from_float(30.0), 3840);
  EXPECT_EQ(temperature_from_float(22.7), 2905);
  // The product with 128 is cut toward zero: 22.65 * 128 = 2899.2 gives 2899, not the 2900 that
  // prints as 22.65.
  EXPECT_EQ(temperature_from_float(22.65), 2899);
  EXPECT_EQ(temperature_from_float(-5.5), -704);
  EXPECT_EQ(temperature_from_float(-0.01), -1);
  // 38400 does not fit in a signed 16-bit value; the conversion does not clamp it.
  EXPECT_EQ(temperature_from_float(300.0), 38400);
}

TEST(Temperature, SensorRangeIncludesBothEnds) {
  EXPECT_TRUE(temperature_is_sensor_error(32752));
  EXPECT_TRUE(temperature_is_sensor_error(32767));
  EXPECT_FALSE(temperature_is_sensor_error(32751));
  EXPECT_FALSE(temperature_is_sensor_error(TEMPERATURA_RAW_FALLO_FEASYCOM));
}

TEST(Temperature, DiagnosticTexts) {
  EXPECT_EQ(temperature_sensor_error_to_string(32762),
            "Error sensor 0x7FFA: No se alcanzaron tres muestras; DRDY seguia inactivo tras esperar 50 ms");
  EXPECT_EQ(temperature_sensor_error_to_string(32757),
            "Error sensor 0x7FF5: No se pudo escribir la configuración del TMP117");
  // A value outside the error range gets its ordinary temperature text.
  EXPECT_EQ(temperature_sensor_error_to_string(2900), "22.65ºC");
  // Each code in the range needs a message, so widening the range means adding texts too.
  for (std::int64_t code = TEMPERATURA_ERROR_SENSOR_MIN; code <= TEMPERATURA_ERROR_SENSOR_MAX; ++code) {
    EXPECT_TRUE(mensaje_error_sensor(code).has_value()) << code;
  }
  EXPECT_FALSE(mensaje_error_sensor(32751).has_value());
}

TEST(Rounding, HalfUpAndHalfEven) {
  // Half up moves ties toward positive infinity, so -2.5 gives -2; half even takes the even
  // neighbour, so 100.5 gives 100 and 101.5 gives 102.
  EXPECT_EQ(round_half_up(2.5), 3);
  EXPECT_EQ(round_half_up(-2.5), -2);
  EXPECT_EQ(round_half_up(-0.5), 0);
  EXPECT_EQ(round_half_up(0.5), 1);
  EXPECT_EQ(round_half_even(100.5), 100);
  EXPECT_EQ(round_half_even(101.5), 102);
  EXPECT_EQ(round_half_even(-0.5), 0);
  EXPECT_EQ(round_half_even(-1.5), -2);
  EXPECT_EQ(round_half_even(20.5), 20);
  EXPECT_EQ(round_half_even(21.5), 22);
  EXPECT_EQ(round_half_even(7.2), 7);
}

TEST(Humidity, Conversions) {
  EXPECT_DOUBLE_EQ(humedad_to_float(4567), 45.67);
  EXPECT_DOUBLE_EQ(humedad_to_float(5000), 50.0);
  // NaN compares unequal even to itself, hence isnan.
  EXPECT_TRUE(std::isnan(humedad_to_float(HUMEDAD_SIN_DATO)));
  EXPECT_EQ(humedad_from_float(45.67), 4567);
}

TEST(ShortDecimal, Forms) {
  // The short form drops a trailing zero but keeps at least one decimal.
  EXPECT_EQ(texto_decimal_corto(22.65), "22.65");
  EXPECT_EQ(texto_decimal_corto(22.6), "22.6");
  EXPECT_EQ(texto_decimal_corto(20), "20.0");
  EXPECT_EQ(texto_decimal_corto(-0.01), "-0.01");
  EXPECT_EQ(texto_decimal_corto(0), "0.0");
  EXPECT_EQ(texto_decimal_corto(45.6), "45.6");
  EXPECT_EQ(texto_un_decimal(-20.0), "-20.0");
  EXPECT_EQ(texto_un_decimal(25.5), "25.5");
  EXPECT_EQ(texto_un_decimal(0.0), "0.0");
  EXPECT_EQ(texto_dos_decimales(24.6), "24.60");
  EXPECT_EQ(texto_dos_decimales(25.546819), "25.55");
  EXPECT_EQ(texto_dos_decimales(-1), "-1.00");
  // A negative value that rounds to zero loses its sign.
  EXPECT_EQ(texto_dos_decimales(-0.004), "0.00");
}

TEST(FlashWrap, AffectedPositions) {
  // These are 0 and 42, each also moved on by 128 and 256. They are affected with records of size
  // 6 but not with size 8.
  for (const std::int64_t p : {0, 42, 128, 170, 256, 298}) {
    EXPECT_TRUE(posicion_flash_afectada_por_wrap_legacy(p, TAM_BQ_MEM_TEMPERATURA)) << p;
    EXPECT_FALSE(posicion_flash_afectada_por_wrap_legacy(p, TAM_BQ_MEM_TEMP_HUM)) << p;
  }
  EXPECT_FALSE(posicion_flash_afectada_por_wrap_legacy(43, TAM_BQ_MEM_TEMPERATURA));
  // -128 is also a multiple of 128, but negative positions do not count.
  EXPECT_FALSE(posicion_flash_afectada_por_wrap_legacy(-128, TAM_BQ_MEM_TEMPERATURA));
}

TEST(Constants, DerivedSizes) {
  EXPECT_EQ(TAM_BQ_MEM_TEMPERATURA, 6);
  EXPECT_EQ(TAM_BQ_MEM_TEMP_HUM, 8);
}

}  // namespace
}  // namespace tarnel
