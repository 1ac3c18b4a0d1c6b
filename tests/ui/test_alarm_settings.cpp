/*
 * Runs parse_alarm_settings over a table of four field texts, expecting either the parsed settings
 * or a single refusal that names one field and its range. A second test goes the other way: it
 * formats settings with minutes_field_text and hysteresis_field_text and parses the result, so the
 * texts written and the texts accepted must stay in step.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "ui/alarm_settings.h"

namespace tarnel {
namespace {

struct CasoAjustes {
  std::string retardo, repetir, histeresis, escalar;
  std::variant<AjustesAlarma, AlarmRefusal> esperado;
};

// Spaces around a number are dropped, minutes must be whole (1.5 is refused), and an empty field
// is refused rather than read as zero. Hysteresis takes a comma or a full stop. With "x" and "-5"
// in the last two fields, histeresis is named, because it is the earlier one.
TEST(AlarmSettings, AcceptsTheRangesAndRefusesTheRestNamingTheField) {
  const AlarmRefusal retardo{AlarmField::retardo, "Avisar tras (min): introduce minutos entre 0 y 1440."};
  const AlarmRefusal repetir{AlarmField::repetir, "Repetir cada (min): introduce minutos entre 0 y 1440."};
  const AlarmRefusal histeresis{AlarmField::histeresis, "Histéresis (°C): introduce un valor entre 0 y 10 °C."};
  const AlarmRefusal escalar{AlarmField::escalar, "Escalar tras (min): introduce minutos entre 0 y 1440."};
  for (const CasoAjustes& c : std::vector<CasoAjustes>{
           {"0", "60", "0.5", "0", AjustesAlarma{0, 60, 0.5}},
           {" 1440 ", "0", "10", "0", AjustesAlarma{1440, 0, 10.0}},
           {"15", "30", "0,25", "0", AjustesAlarma{15, 30, 0.25}},
           {"0", "0", "0", "0", AjustesAlarma{0, 0, 0.0}},
           {"1441", "60", "0.5", "0", retardo},
           {"0", "-1", "0.5", "0", repetir},
           {"1.5", "60", "0.5", "0", retardo},
           {"", "60", "0.5", "0", retardo},
           {"0", "60x", "0.5", "0", repetir},
           // In the dialog's order: both wrong names the first.
           {"abc", "60", "11", "0", retardo},
           {"abc", "-1", "0.5", "0", retardo},
           {"0", "60", "10.01", "0", histeresis},
           {"0", "60", "-0.1", "0", histeresis},
           {"0", "60", "", "0", histeresis},
           {"0", "60", "nan", "0", histeresis},
           {"0", "60", "0.5", "30", AjustesAlarma{0, 60, 0.5, 30}},
           {"0", "60", "0.5", " 1440", AjustesAlarma{0, 60, 0.5, 1440}},
           {"0", "60", "0.5", "1441", escalar},
           {"0", "60", "0.5", "", escalar},
           {"0", "60", "0.5", "-5", escalar},
           {"0", "60", "x", "-5", histeresis},
       }) {
    // Comparing whole variants checks which alternative came back as well as its contents.
    EXPECT_EQ(parse_alarm_settings(c.retardo, c.repetir, c.histeresis, c.escalar), c.esperado)
        << c.retardo << "|" << c.repetir << "|" << c.histeresis << "|" << c.escalar;
  }
}

TEST(AlarmSettings, FieldTextsReadBack) {
  // The four values differ, so two fields swapped on the way out or back would not compare equal.
  const AjustesAlarma a{15, 0, 1.5, 45};
  EXPECT_EQ(parse_alarm_settings(minutes_field_text(a.retardo_min), minutes_field_text(a.repetir_min),
                                 hysteresis_field_text(a.histeresis_c), minutes_field_text(a.escalar_min)),
            (std::variant<AjustesAlarma, AlarmRefusal>(a)));
  EXPECT_EQ(hysteresis_field_text(0.5), "0.5");
}

}  // namespace
}  // namespace tarnel
