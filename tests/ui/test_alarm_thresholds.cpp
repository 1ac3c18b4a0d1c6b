// Reading the alarm dialog's fields: decimal commas, blanks, the C locale
// never consulted, and the raw values truncated toward zero.

#include <gtest/gtest.h>

#include "ui/alarm_thresholds.h"

namespace tarnel {
namespace {

// An absent value means the text must be refused, which keeps a refusal apart from a field that
// reads as zero.
struct FieldCase {
  std::string text;
  std::optional<double> value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase. Failures then show the quoted text, blanks included, instead of the bytes of the
// struct.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class TemperatureFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TemperatureFieldTest, ReadsDecimalNumbersOnly) {
  EXPECT_EQ(parse_temperature_field(GetParam().text), GetParam().value);
}

// One comma or one full stop may mark the decimals, and outer spaces are ignored. A leading plus
// is accepted, but "+-1" is not: dropping the plus and reading the rest would wrongly give -1. The
// words nan and -inf are refused although they are valid doubles, and 1e400 because it overflows
// one.
INSTANTIATE_TEST_SUITE_P(Texts, TemperatureFieldTest,
                         ::testing::Values(FieldCase{"25,5", 25.5}, FieldCase{"25.5", 25.5},
                                           FieldCase{" -3,25 ", -3.25}, FieldCase{"+4", 4.0}, FieldCase{"1e1", 10.0},
                                           FieldCase{"2", 2.0}, FieldCase{"", std::nullopt},
                                           FieldCase{"  ", std::nullopt}, FieldCase{"+", std::nullopt},
                                           FieldCase{"+-1", std::nullopt}, FieldCase{"25,5,1", std::nullopt},
                                           FieldCase{"25 5", std::nullopt}, FieldCase{"abc", std::nullopt},
                                           FieldCase{"nan", std::nullopt}, FieldCase{"-inf", std::nullopt},
                                           FieldCase{"1e400", std::nullopt}));

// A degree is 128 raw units: 25.5 * 128 = 3264 exactly, while -0.01 * 128 = -1.28 must become -1.
// Rounding down would give -2.
TEST(AlarmThresholds, RawValuesAreTruncatedTowardZero) {
  const auto parsed = parse_alarm_thresholds("25,5", "-0,01");
  ASSERT_TRUE(std::holds_alternative<AlarmThresholds>(parsed));
  EXPECT_EQ(std::get<AlarmThresholds>(parsed).alta, 3264);
  EXPECT_EQ(std::get<AlarmThresholds>(parsed).baja, -1);
}

struct RangeCase {
  std::string alta;
  std::string baja;
  std::optional<AlarmThresholds> raw;  // absent: refused as out of range
  // Read only when raw is absent, so accepted rows and rows that refuse alta leave it out.
  AlarmField refused = AlarmField::alta;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << '"' << c.alta << "\" / \"" << c.baja << '"'; }

class ThresholdRangeTest : public ::testing::TestWithParam<RangeCase> {};

// Refused exactly outside the bounds the message names, and never a raw value
// the logger reads as a sensor diagnostic code (32752 and above).
TEST_P(ThresholdRangeTest, AcceptsWhatTheRefusalNamesAndNothingElse) {
  const auto parsed = parse_alarm_thresholds(GetParam().alta, GetParam().baja);
  if (!GetParam().raw) {
    ASSERT_TRUE(std::holds_alternative<AlarmRefusal>(parsed));
    EXPECT_EQ(std::get<AlarmRefusal>(parsed), alarm_refusal(GetParam().refused, TEXTO_TEMPERATURA_FUERA_DE_RANGO));
    return;
  }
  // The streamed text is evaluated only when the assertion fails. That matters, since std::get for
  // the refusal would throw on a parse that succeeded.
  ASSERT_TRUE(std::holds_alternative<AlarmThresholds>(parsed)) << std::get<AlarmRefusal>(parsed).text;
  EXPECT_EQ(std::get<AlarmThresholds>(parsed).alta, GetParam().raw->alta);
  EXPECT_EQ(std::get<AlarmThresholds>(parsed).baja, GetParam().raw->baja);
  EXPECT_LT(std::get<AlarmThresholds>(parsed).alta, 32752);
}

// 255.9 * 128 = 32755.2 lies in the diagnostic codes and is lowered to 32751; 255.875 gives
// exactly 32752 and is lowered too, while 255.86 gives 32750 and is kept. The range is judged in
// degrees before truncation: -256.005 would truncate to -32768, which fits, yet it is refused.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ThresholdRangeTest,
    ::testing::Values(RangeCase{"255,9", "-256", AlarmThresholds{32751, -32768}},
                      RangeCase{"255.86", "255,8", AlarmThresholds{32750, 32742}},
                      RangeCase{"255,875", "0", AlarmThresholds{32751, 0}},
                      RangeCase{"255,99", "0", std::nullopt}, RangeCase{"255,91", "0", std::nullopt},
                      RangeCase{"256", "0", std::nullopt}, RangeCase{"0", "-256,005", std::nullopt, AlarmField::baja},
                      RangeCase{"0", "-256,01", std::nullopt, AlarmField::baja}, RangeCase{"1e7", "0", std::nullopt},
                      RangeCase{"0", "-1e300", std::nullopt, AlarmField::baja}));

// The high field is judged completely before the low one: "256" with "x" reports the range of
// alta, not the unreadable baja. When both are valid but in the wrong order, the refusal goes to
// baja.
TEST(AlarmThresholds, EachRefusalNamesItsField) {
  struct Case {
    const char* alta;
    const char* baja;
    AlarmRefusal refusal;
  };
  for (const Case& c : {Case{"veinte", "2", {AlarmField::alta, "Temperatura alta (°C): introduce una temperatura válida."}},
                        Case{"30", "", {AlarmField::baja, "Temperatura baja (°C): introduce una temperatura válida."}},
                        Case{"", "", {AlarmField::alta, "Temperatura alta (°C): introduce una temperatura válida."}},
                        Case{"256", "x", {AlarmField::alta, "Temperatura alta (°C): debe estar entre -256 y 255.9 °C."}},
                        Case{"30", "-300", {AlarmField::baja, "Temperatura baja (°C): debe estar entre -256 y 255.9 °C."}},
                        Case{"5", "6", {AlarmField::baja, "Temperatura baja (°C): debe ser menor que la alta."}}}) {
    // If the pair were accepted, std::get would throw and the test would fail there.
    EXPECT_EQ(std::get<AlarmRefusal>(parse_alarm_thresholds(c.alta, c.baja)), c.refusal) << c.alta << "|" << c.baja;
  }
}

// 255.9 gives 32755 and 255.88 gives 32752; both end as 32751, so the low threshold is no longer
// below the high one.
TEST(AlarmThresholds, TheDiagnosticCeilingCanMakeTwoThresholdsEqual) {
  // Both truncate into the diagnostic codes and keep the highest plain value.
  EXPECT_EQ(std::get<AlarmRefusal>(parse_alarm_thresholds("255,9", "255,88")),
            alarm_refusal(AlarmField::baja, TEXTO_BAJA_NO_MENOR));
}

// 20.005 * 128 = 2560.64 and 20.001 * 128 = 2560.128. The order has to be checked on the raw
// values, because in degrees the low one is still smaller.
TEST(AlarmThresholds, TextsThatTruncateToOneRawValueAreEqual) {
  // 20.001 and 20.005 both hold 2560 in the record.
  EXPECT_EQ(std::get<AlarmRefusal>(parse_alarm_thresholds("20,005", "20,001")),
            alarm_refusal(AlarmField::baja, TEXTO_BAJA_NO_MENOR));
}

// The reverse scale, raw / 128: 3264 / 128 = 25.5. Whole degrees keep their ".0", and so does
// zero.
TEST(AlarmThresholds, FieldTextHasOneDecimalWithAFullStop) {
  EXPECT_EQ(threshold_field_text(3840), "30.0");
  EXPECT_EQ(threshold_field_text(-2560), "-20.0");
  EXPECT_EQ(threshold_field_text(3264), "25.5");
  EXPECT_EQ(threshold_field_text(0), "0.0");
}

}  // namespace
}  // namespace tarnel
