/*
 * Checks how the bytes of a logger record become a reading, and how that reading gives its texts,
 * its effective time and its place before or after a year. Most tests feed hand-made little-endian
 * records to from_bytes: two bytes of temperature, two of humidity when asked for, then four of
 * time. Others set the fields directly or use actual, which makes a reading without a record. The
 * expected texts are in local time, so the results depend on the zone the suite runs in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundations/time_texts.h"
#include "model/DatoT.h"

namespace tarnel {
namespace {

TEST(DatoT, TemperatureRecord) {
  // Low byte first: 0x0B00 is 2816, and 2816 / 128 is 22.0 degrees. The time bytes give
  // 0x67D81CD0, which is 1742216400.
  const auto d = DatoT::from_bytes(Bytes{0x00, 0x0B, 0xD0, 0x1C, 0xD8, 0x67});
  EXPECT_EQ(d.temperatura, 2816);
  EXPECT_EQ(d.get_temperatura_string(), "22.0ºC");
  EXPECT_DOUBLE_EQ(d.temperatura_float, 22.0);
  EXPECT_EQ(d.timestamp, 1742216400);
  EXPECT_TRUE(d.timestamp_real);
  EXPECT_FALSE(d.es_marca());
  EXPECT_FALSE(d.tiene_humedad());
  EXPECT_EQ(d.get_timestamp_string(), "17/03/2025 14:00:00");
}

TEST(DatoT, TemperatureAndHumidityRecord) {
  const Bytes record = {0x54, 0x0B, 0xD7, 0x11, 0xD0, 0x1C, 0xD8, 0x67};
  const auto d = DatoT::from_bytes(record, true);
  EXPECT_EQ(d.temperatura, 2900);
  // 2900 / 128 is 22.65625: the text cuts it at two decimals, while temperatura_float is rounded
  // to one, 22.7.
  EXPECT_EQ(d.get_temperatura_string(), "22.65ºC");
  EXPECT_DOUBLE_EQ(d.temperatura_float, 22.7);
  EXPECT_EQ(d.humedad, 4567);
  EXPECT_EQ(d.get_humedad_string(), "45.67%");
  EXPECT_EQ(d.timestamp, 1742216400);
  // Read without the humidity choice, the same bytes are a temperature record.
  const auto t = DatoT::from_bytes(record, false);
  EXPECT_FALSE(t.tiene_humedad());
  // Without the humidity choice the time starts at the third byte, so the two humidity bytes
  // become the low half of the time.
  EXPECT_EQ(t.timestamp, from_unsigned(Bytes{0xD7, 0x11, 0xD0, 0x1C}));
}

struct TimeCase {
  Bytes time_bytes;
  std::int64_t raw;
  bool real;
  bool mark;
  std::int64_t effective;
};

class DatoTimeField : public testing::TestWithParam<TimeCase> {};

TEST_P(DatoTimeField, Reads) {
  const auto& c = GetParam();
  Bytes record = {0x00, 0x0B};
  record.insert(record.end(), c.time_bytes.begin(), c.time_bytes.end());
  const auto d = DatoT::from_bytes(record);
  EXPECT_EQ(d.timestamp, c.raw);
  EXPECT_EQ(d.timestamp_real, c.real);
  EXPECT_EQ(d.es_marca(), c.mark);
  EXPECT_EQ(d.get_timestamp_efectivo(), c.effective);
}

// The two highest values are not times: all ones reads as -1, no time, and one less as -2, a mark.
// From 0xFFFFFFFD down the field is an unsigned time, so 0x80000000 must not turn negative.
INSTANTIATE_TEST_SUITE_P(Values, DatoTimeField,
                         testing::Values(TimeCase{{0xFF, 0xFF, 0xFF, 0xFF}, -1, false, false, -1},
                                         TimeCase{{0xFE, 0xFF, 0xFF, 0xFF}, -2, false, true, -2},
                                         TimeCase{{0x00, 0x00, 0x00, 0x00}, 0, true, false, 0},
                                         // Unsigned: the last time a logger's clock holds, in 2106.
                                         TimeCase{{0xFD, 0xFF, 0xFF, 0xFF}, 4294967293, true, false, 4294967293},
                                         TimeCase{{0x00, 0x00, 0x00, 0x80}, 2147483648, true, false, 2147483648}));

TEST(DatoT, NoTimeGivesAnEmptyText) {
  const auto d = DatoT::from_bytes(Bytes{0x00, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(d.get_timestamp_string(), "");
}

TEST(DatoT, HumidityNoneAndForms) {
  // Humidity bytes 0xFFFF mean no humidity, even though the record has the long form and was asked
  // for with it.
  const auto none = DatoT::from_bytes(Bytes{0x54, 0x0B, 0xFF, 0xFF, 0xD0, 0x1C, 0xD8, 0x67}, true);
  EXPECT_FALSE(none.tiene_humedad());
  EXPECT_EQ(none.get_humedad_string(), "");
  EXPECT_EQ(DatoT::actual(0, 5000).get_humedad_string(), "50.0%");
  EXPECT_EQ(DatoT::actual(0, 4560).get_humedad_string(), "45.6%");
  // A 6-byte record asked for with humidity is read as a temperature record.
  const auto short_record = DatoT::from_bytes(Bytes{0x00, 0x0B, 0xD0, 0x1C, 0xD8, 0x67}, true);
  EXPECT_FALSE(short_record.tiene_humedad());
  EXPECT_EQ(short_record.timestamp, 1742216400);
}

TEST(DatoT, SensorErrorTexts) {
  const auto d = DatoT::from_bytes(Bytes{0xF5, 0x7F, 0xD0, 0x1C, 0xD8, 0x67});
  EXPECT_FALSE(d.tiene_temperatura_valida());
  EXPECT_EQ(d.get_temperatura_string(), "Error sensor");
  EXPECT_EQ(d.get_temperatura_debug_string(), "Error sensor 0x7FF5: No se pudo escribir la configuración del TMP117");
}

TEST(DatoT, LiveReading) {
  const auto d = DatoT::actual(2900);
  EXPECT_EQ(d.get_timestamp_efectivo(), 0);
  EXPECT_FALSE(d.timestamp_real);
  // Time 0 is shown as local time, one hour ahead of UTC in that winter.
  EXPECT_EQ(d.get_timestamp_string(), "01/01/1970 01:00:00");
  EXPECT_FALSE(d.tiene_humedad());
  EXPECT_TRUE(std::isnan(d.humedad_float));
}

// A real timestamp wins over a calculated one; the calculated one serves when the logger's is not
// real, and -1 is left when there is neither.
TEST(DatoT, EffectiveTimestampRules) {
  DatoT d;
  d.timestamp = 1742216400;
  d.timestamp_real = false;
  EXPECT_EQ(d.get_timestamp_efectivo(), -1);
  d.timestamp_calculado = 1742216460;
  EXPECT_EQ(d.get_timestamp_efectivo(), 1742216460);
  d.timestamp_real = true;
  EXPECT_EQ(d.get_timestamp_efectivo(), 1742216400);
}

TEST(DatoT, EsAnteriorA) {
  DatoT d;
  // Readings with time 0 or no time count as earlier than the year.
  for (const std::int64_t t : {std::int64_t{0}, std::int64_t{-1}}) {
    d.timestamp = t;
    EXPECT_TRUE(d.es_anterior_a(2025)) << t;
  }
  d.timestamp = parse_local_time("31/12/2024 23:30", "%d/%m/%Y %H:%M").value();
  EXPECT_TRUE(d.es_anterior_a(2025));
  // Local midnight is still 31/12/2024 23:00 in UTC, so this fails if the year is taken from UTC.
  d.timestamp = parse_local_time("01/01/2025 00:00", "%d/%m/%Y %H:%M").value();
  EXPECT_FALSE(d.es_anterior_a(2025));
}

// Missing bytes are no error: the ones present still count from the low end, so a lone 0xFF is 255
// and 01 02 is 0x0201.
TEST(DatoT, ShortInputsNeverFail) {
  EXPECT_EQ(DatoT::from_bytes(Bytes{}).temperatura, 0);
  EXPECT_EQ(DatoT::from_bytes(Bytes{0xFF}).temperatura, 255);
  EXPECT_EQ(DatoT::from_bytes(Bytes{0x00, 0x0B, 0x01, 0x02}).timestamp, 0x0201);
}

}  // namespace
}  // namespace tarnel
