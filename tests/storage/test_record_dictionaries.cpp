/*
 * Checks how devices, configurations and samples are turned into JSON and read back. Most tests
 * follow one path: text goes through parse_json and a from_dict function into a struct, or a
 * struct goes through a to_dict function and a compact or indented writer into text. Expected
 * texts are written out in full or in part, so key order, spacing and number format are fixed
 * along with the values. Other tests cover defaults for absent keys, the rules for earlier forms
 * of the data, and the errors raised for values of the wrong kind. The tests share no mutable
 * state and can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundations/readings.h"
#include "support/muestras.h"
#include "storage/json_text.h"
#include "storage/record_dictionaries.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using test::mac_n;
using test::muestra;

// Base time for the samples. Some JSON literals below spell it out, or spell out T + 300 as
// 1742216700, so changing it means changing those texts too.
constexpr std::int64_t T = 1742216400;

// Runs both reading steps, so a std::runtime_error seen by a test may come from the parser or from
// the conversion.
Dispositivo leer_dispositivo(const std::string& json) { return dispositivo_from_dict(parse_json(json)); }
DatoT leer_dato(const std::string& json) { return dato_from_dict(parse_json(json)); }

// Gives each field it sets a value that differs from the one read from an empty object. A key lost
// on the way out or back then shows up as a difference instead of being hidden by the default.
Dispositivo dispositivo_completo() {
  Dispositivo d;
  d.configuracion.reservado = 45050;
  d.configuracion.mac = Mac({25, 3, 17, 14, 5, 9});
  d.configuracion.tipo_dispositivo = 2;
  d.configuracion.calibracion = -12;
  d.configuracion.tiempo_entre_muestras = 300;
  d.configuracion.muestras_sincronizar = 7;
  d.configuracion.muestras_ignorar = 1;
  d.configuracion.puntero_flash_ext_dato = -1;
  d.configuracion.puntero_flash_ext_metadato = 2147483647;
  d.configuracion.lectura_bat = 185;
  d.configuracion.umbral_bat_baja = 180;
  d.configuracion.umbral_bat_minima = 172;
  d.configuracion.umbral_alarma_temp_alta = 3200;
  d.configuracion.umbral_alarma_temp_baja = -640;
  d.configuracion.nombre = "Cámara frigorífica ºC";
  d.configuracion.hay_modificacion_flag = true;
  d.estado = "Ultima sincronizacion\n17/03/2025 14:05";
  d.ultima_sincro = "17/03/2025 14:05";
  d.ultima_temp = "22.65ºC";
  d.ultima_humedad = "45.67%";
  d.ultima_lectura_confirmada = true;
  d.hay_que_borrar_flash = true;
  d.aviso_inactividad_sync_enviado = true;
  d.orden_alta = 4;
  // Samples go in out of order and cover four kinds: real time with humidity, real time without
  // it, a calculated time beside a raw -1, and a new period mark with raw -2.
  d.datos_tree.colocar_cargado(7, muestra(2900, T + 600, true, 4567));
  d.datos_tree.colocar_cargado(0, muestra(2816, T, true));
  DatoT calculada = muestra(-1, -1, false);
  calculada.timestamp_calculado = T + 300;
  d.datos_tree.colocar_cargado(3, calculada);
  DatoT marca = muestra(0, -2, false);
  marca.timestamp_marca_nuevo_periodo = true;
  d.datos_tree.colocar_cargado(300, marca);
  return d;
}

// Canonical text of every field, samples included.
std::string texto_de(const Dispositivo& d) { return to_json_compacto(dispositivo_to_dict(d)); }

// An absent key is not an error: each one falls back to its default. Files lacking some keys
// therefore stay readable, and changing a default changes what those files mean.
TEST(RecordDictionaries, EmptyObjectReadsAsEveryDefault) {
  Dispositivo d = leer_dispositivo("{}");
  const Configuracion& c = d.configuracion;
  EXPECT_EQ(c.reservado, 0);
  EXPECT_EQ(c.mac, Mac());
  EXPECT_EQ(c.tipo_dispositivo, 1);
  EXPECT_EQ(c.calibracion, 0);
  EXPECT_EQ(c.lectura_bat, 210);
  EXPECT_EQ(c.umbral_alarma_temp_alta, 3840);
  EXPECT_EQ(c.umbral_alarma_temp_baja, 0);
  EXPECT_EQ(c.nombre, std::nullopt);
  // With no name stored, get_nombre returns the MAC text, here twelve zeros, while the nombre
  // field itself stays nullopt.
  EXPECT_EQ(c.get_nombre(), "000000000000");
  EXPECT_FALSE(c.hay_modificacion_flag);
  EXPECT_EQ(d.estado, "");
  EXPECT_EQ(d.ultima_sincro, "");
  EXPECT_TRUE(d.datos_tree.empty());
  EXPECT_FALSE(d.ultima_lectura_confirmada);
  EXPECT_FALSE(d.hay_que_borrar_flash);
  EXPECT_FALSE(d.aviso_inactividad_sync_enviado);
  EXPECT_EQ(d.orden_alta, std::nullopt);

  const DatoT s = leer_dato("{}");
  EXPECT_EQ(s.temperatura, 0);
  EXPECT_EQ(s.timestamp, -1);
  EXPECT_EQ(s.timestamp_calculado, std::nullopt);
  EXPECT_EQ(s.temperatura_float, 0.0);
  // A sample without humidity has 65535 as its raw value and NaN as its float. NaN compares
  // unequal even to itself, hence isnan instead of EXPECT_EQ.
  EXPECT_EQ(s.humedad, 65535);
  EXPECT_TRUE(std::isnan(s.humedad_float));
  EXPECT_FALSE(s.tiene_humedad_flag || s.timestamp_real || s.timestamp_marca_nuevo_periodo);
}

// Compares whole texts, so adding, renaming or moving a key in the writer fails here even when
// reading back would still work.
TEST(RecordDictionaries, KeysInOrderCompactLayout) {
  Configuracion c;
  c.mac = Mac({25, 3, 17, 0, 0, 1});
  EXPECT_EQ(to_json_compacto(configuracion_to_dict(c)),
            R"({"reservado":0,"mac":"250317000001","tipo_dispositivo":1,"calibracion":0,)"
            R"("tiempo_entre_muestras":0,"muestras_sincronizar":0,"muestras_ignorar":0,)"
            R"("puntero_flash_ext_dato":0,"puntero_flash_ext_metadato":0,"lectura_bat":210,)"
            R"("umbral_bat_baja":0,"umbral_bat_minima":0,"umbral_alarma_temp_alta":3840,)"
            R"("umbral_alarma_temp_baja":0,"nombre":null,"hay_modificacion_flag":false})");

  // The timestamp field is written under the key "timestamp_raw". The plain key "timestamp"
  // belongs to the earlier form, where it had another meaning, so the writer must not use it.
  EXPECT_EQ(to_json_compacto(dato_to_dict(muestra(2900, T, true))),
            R"({"temperatura":2900,"timestamp_raw":1742216400,"timestamp_real":true,)"
            R"("timestamp_calculado":null,"temperatura_float":22.7,"humedad":65535,"humedad_float":NaN,)"
            R"("tiene_humedad_flag":false,"timestamp_marca_nuevo_periodo":false})");

  Dispositivo d;
  d.ultima_temp = "21.5ºC";
  d.orden_alta = 2;
  // The metadata object holds everything but the samples. The full object has the same keys up to
  // orden_alta and then adds datos_tree last, as an empty array when there are no samples.
  const std::string meta = to_json_compacto(dispositivo_metadata_to_dict(d));
  EXPECT_THAT(meta, HasSubstr(R"("hay_modificacion_flag":false},"estado":"","ultima_sincro":"","ultima_temp":"21.5ºC",)"
                              R"("ultima_humedad":"","ultima_lectura_confirmada":false,"hay_que_borrar_flash":false,)"
                              R"("aviso_inactividad_sync_enviado":false,"orden_alta":2})"));
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means that
  // the text starts with this prefix.
  EXPECT_EQ(meta.rfind(R"({"configuracion":{"reservado":0,)", 0), 0u);
  EXPECT_THAT(meta, ::testing::Not(HasSubstr("datos_tree")));
  EXPECT_THAT(texto_de(d), ::testing::EndsWith(R"("orden_alta":2,"datos_tree":[]})"));
}

// Fixes the exact line breaks and blanks of the indented writer, with two more spaces for each
// level of nesting.
TEST(RecordDictionaries, IndentedLayoutTwoSpacesAndColonBlank) {
  Dispositivo d;
  d.configuracion.nombre = "Sala ñ";
  DatoT s = muestra(2816, T, true, 4567);
  d.datos_tree.colocar_cargado(5, s);
  const std::string texto = to_json_indentado(dispositivo_to_dict(d));
  EXPECT_EQ(texto.rfind("{\n  \"configuracion\": {\n    \"reservado\": 0,\n    \"mac\": \"000000000000\",\n", 0), 0u);
  EXPECT_THAT(texto, HasSubstr("    \"nombre\": \"Sala ñ\",\n    \"hay_modificacion_flag\": false\n  },\n"));
  // Each sample is a pair of position and object. The pair opens at four spaces, its position 5
  // stands at six, and the keys of the sample at eight.
  EXPECT_THAT(texto, HasSubstr("  \"orden_alta\": null,\n  \"datos_tree\": [\n    [\n      5,\n      {\n"
                               "        \"temperatura\": 2816,\n"));
  EXPECT_THAT(texto, HasSubstr("        \"humedad_float\": 45.67,\n"));
  EXPECT_THAT(texto, ::testing::EndsWith("        \"timestamp_marca_nuevo_periodo\": false\n      }\n    ]\n  ]\n}"));

  // Empty containers stay on one line; NaN is the bare token in this layout too.
  Dispositivo vacio;
  EXPECT_THAT(to_json_indentado(dispositivo_to_dict(vacio)), HasSubstr("\"datos_tree\": []\n}"));
  EXPECT_THAT(to_json_indentado(dato_to_dict(DatoT{})), HasSubstr("\"humedad_float\": NaN,\n"));
}

TEST(RecordDictionaries, NonAsciiWrittenAsItself) {
  Dispositivo d;
  d.configuracion.nombre = "Cámara ºC ü";
  d.ultima_temp = "-3.5ºC";
  for (const std::string& texto :
       {to_json_compacto(dispositivo_metadata_to_dict(d)), to_json_indentado(dispositivo_metadata_to_dict(d))}) {
    EXPECT_THAT(texto, HasSubstr("Cámara ºC ü"));
    EXPECT_THAT(texto, HasSubstr("-3.5ºC"));
    EXPECT_THAT(texto, ::testing::Not(HasSubstr("\\u")));
  }
}

// One stored sample with the raw and calculated times expected after reading it. A nullopt in
// calculado means that no calculated time may be set.
struct FormaAnterior {
  const char* json;
  std::int64_t timestamp;
  std::optional<std::int64_t> calculado;
};

// The presence of "timestamp_raw" selects the current form. Without it, the time is sorted by its
// flags: a new period mark gives -2 even if timestamp_real is true, a real time stays in
// timestamp, and a time not marked real moves to timestamp_calculado and leaves -1 behind. So
// 1742216400 with timestamp_real false reads as -1 and T. A zero or absent time gives -1 with
// nothing calculated, and a lone timestamp_calculado of 99 is dropped.
TEST(RecordDictionaries, SampleTimesOfEarlierAndCurrentForms) {
  const FormaAnterior casos[] = {
      // earlier form: "timestamp" held the effective time
      {R"({"timestamp":1742216400,"timestamp_real":false})", -1, T},
      {R"({"timestamp":1742216400,"timestamp_real":true})", T, std::nullopt},
      {R"({"timestamp":1742216400,"timestamp_real":true,"timestamp_marca_nuevo_periodo":true})", -2, std::nullopt},
      {R"({"timestamp":-1,"timestamp_marca_nuevo_periodo":true})", -2, std::nullopt},
      {R"({"timestamp":0})", -1, std::nullopt},
      {R"({"timestamp_real":false})", -1, std::nullopt},
      {R"({"timestamp_calculado":99})", -1, std::nullopt},
      // current form: both times as stored, "timestamp" ignored
      {R"({"timestamp_raw":-2,"timestamp":5})", -2, std::nullopt},
      {R"({"timestamp_raw":-1,"timestamp_calculado":1742216700})", -1, T + 300},
      {R"({"timestamp_raw":1742216400,"timestamp_real":true,"timestamp_calculado":null})", T, std::nullopt},
  };
  for (const auto& caso : casos) {
    const DatoT d = leer_dato(caso.json);
    // Streaming the JSON names the failing row, which the loop would otherwise leave unclear.
    EXPECT_EQ(d.timestamp, caso.timestamp) << caso.json;
    EXPECT_EQ(d.timestamp_calculado, caso.calculado) << caso.json;
  }
}

// The stored 99.5 is far from the 22.7 that raw 2900 converts to, so a reader that recomputed the
// value would fail here.
TEST(RecordDictionaries, TemperaturaFloatTakenAsStored) {
  // Not recomputed from the raw value.
  EXPECT_EQ(leer_dato(R"({"temperatura":2900,"temperatura_float":99.5})").temperatura_float, 99.5);
  // A float key also accepts a JSON integer, so 22 reads as 22.0.
  EXPECT_EQ(leer_dato(R"({"temperatura_float":22})").temperatura_float, 22.0);
}

// A finite float is kept as stored, while NaN or an infinity is replaced by a value worked out
// from the raw one. For humidity the raw value decides: 4567 gives 45.67, but 65535 gives NaN even
// where the text holds -Infinity. These rows leave out tiene_humedad_flag, so the repair does not
// depend on it.
TEST(RecordDictionaries, NonFiniteFloatsDerivedFromTheRawValues) {
  struct Caso {
    const char* json;
    double temperatura;
    double humedad;  // NaN: no humidity
  };
  const double sin = std::nan("");
  const Caso casos[] = {
      {R"({"temperatura":2900,"temperatura_float":NaN})", temperature_to_float(2900), sin},
      {R"({"temperatura":-2900,"temperatura_float":-Infinity})", temperature_to_float(-2900), sin},
      {R"({"temperatura":2900,"temperatura_float":22.5,"humedad":4567,"humedad_float":Infinity})", 22.5, 45.67},
      {R"({"temperatura":2900,"temperatura_float":22.5,"humedad":4567,"humedad_float":NaN})", 22.5, 45.67},
      // NaN is how a sample without humidity is stored: it stays.
      {R"({"temperatura":2900,"temperatura_float":22.5,"humedad":65535,"humedad_float":-Infinity})", 22.5, sin},
  };
  for (const auto& caso : casos) {
    const DatoT d = leer_dato(caso.json);
    EXPECT_EQ(d.temperatura_float, caso.temperatura) << caso.json;
    // NaN needs a branch of its own, because EXPECT_EQ fails when both sides are NaN.
    if (std::isnan(caso.humedad)) {
      EXPECT_TRUE(std::isnan(d.humedad_float)) << caso.json;
    } else {
      EXPECT_EQ(d.humedad_float, caso.humedad) << caso.json;
    }
  }
  // The repaired float is what gets displayed: Infinity in the text still ends up as "45.67%".
  const DatoT con_humedad = leer_dato(R"({"humedad":4567,"humedad_float":Infinity,"tiene_humedad_flag":true})");
  EXPECT_EQ(con_humedad.get_humedad_string(), "45.67%");
}

// Flags may be stored as true and false or as 1 and 0. Other numbers and strings are refused, as
// the error table further down shows.
TEST(RecordDictionaries, TruthValuesAsBooleansOrZeroAndOne) {
  // The first entry spells out std::pair so that the list has an element type; the braces after it
  // are converted to that type.
  for (const auto& [texto, valor] : {std::pair{"true", true}, {"false", false}, {"1", true}, {"0", false}}) {
    // The copy into std::string is needed for the + below, since two character pointers cannot be
    // added.
    const std::string v = texto;
    const Dispositivo d = leer_dispositivo(
        R"({"configuracion":{"hay_modificacion_flag":)" + v + R"(},"ultima_lectura_confirmada":)" + v +
        R"(,"hay_que_borrar_flash":)" + v + R"(,"aviso_inactividad_sync_enviado":)" + v +
        R"(,"datos_tree":[[0,{"timestamp_raw":5,"timestamp_real":)" + v + R"(,"tiene_humedad_flag":)" + v +
        R"(,"timestamp_marca_nuevo_periodo":)" + v + "}]]}");
    EXPECT_EQ(d.configuracion.hay_modificacion_flag, valor) << texto;
    EXPECT_EQ(d.ultima_lectura_confirmada, valor) << texto;
    EXPECT_EQ(d.hay_que_borrar_flash, valor) << texto;
    EXPECT_EQ(d.aviso_inactividad_sync_enviado, valor) << texto;
    const DatoT& m = *d.datos_tree.obtener(0);
    EXPECT_EQ(m.timestamp_real, valor) << texto;
    EXPECT_EQ(m.tiene_humedad_flag, valor) << texto;
    EXPECT_EQ(m.timestamp_marca_nuevo_periodo, valor) << texto;
  }
}

// The writer must print enough digits, and the parser must read them precisely enough, for the
// same double to come back. The comparison is exact, with no tolerance, and covers a tiny
// exponent, negative values and zero.
TEST(RecordDictionaries, DoublesRoundTripExactly) {
  for (const double valor : {22.7, 0.1, -0.01, 45.67, 1e-300, 123456.789, -255.8671875, 0.0}) {
    DatoT d;
    d.temperatura_float = valor;
    // The raw humidity stays at 65535 here. A finite float is still taken as stored, so it must
    // survive even though the raw value says there is no humidity.
    d.humedad_float = valor;
    for (const std::string& texto : {to_json_compacto(dato_to_dict(d)), to_json_indentado(dato_to_dict(d))}) {
      const DatoT leido = leer_dato(texto);
      EXPECT_EQ(leido.temperatura_float, valor) << texto;
      EXPECT_EQ(leido.humedad_float, valor) << texto;
    }
  }
  // A whole number keeps its decimal part: raw 2560 is written as 20.0 and not as 20.
  EXPECT_THAT(to_json_compacto(dato_to_dict(muestra(2560, T, true))), HasSubstr(R"("temperatura_float":20.0,)"));
}

// The bare NaN token is not standard JSON, so writer and parser have to agree on it. If either
// changed alone, samples without humidity could no longer be read back.
TEST(RecordDictionaries, SampleWithoutHumidityRoundTrip) {
  const DatoT sin = muestra(2816, T, true);
  const std::string texto = to_json_compacto(dato_to_dict(sin));
  EXPECT_THAT(texto, HasSubstr(R"("humedad":65535,"humedad_float":NaN,"tiene_humedad_flag":false)"));
  const DatoT leido = leer_dato(texto);
  EXPECT_EQ(leido.humedad, 65535);
  EXPECT_TRUE(std::isnan(leido.humedad_float));
  EXPECT_FALSE(leido.tiene_humedad());
  EXPECT_EQ(leido.get_humedad_string(), "");
}

// One stored device with the temperature text and confirmation flag expected after reading it.
struct DispositivoAnterior {
  const char* json;
  const char* ultima_temp;
  bool confirmada;
};

// When ultima_lectura_confirmada is absent, it is derived from the two texts. First "-0.01ºC" is
// turned into an empty text, then the reading counts as confirmed if either text is left. So
// "-0.01ºC" with no humidity gives false, and with "45.0%" gives true. When the key is present,
// both the flag and the temperature text stay untouched.
TEST(RecordDictionaries, LastReadingConfirmationOfEarlierDevices) {
  const DispositivoAnterior casos[] = {
      {R"({"ultima_temp":"-0.01ºC","ultima_humedad":""})", "", false},
      {R"({"ultima_temp":"-0.01ºC","ultima_humedad":"45.0%"})", "", true},
      {R"({"ultima_temp":"21.5ºC"})", "21.5ºC", true},
      {R"({"ultima_humedad":"45.0%"})", "", true},
      {R"({})", "", false},
      // the current form keeps what it says
      {R"({"ultima_temp":"21.5ºC","ultima_lectura_confirmada":false})", "21.5ºC", false},
      {R"({"ultima_temp":"-0.01ºC","ultima_lectura_confirmada":true})", "-0.01ºC", true},
  };
  for (const auto& caso : casos) {
    const Dispositivo d = leer_dispositivo(caso.json);
    EXPECT_EQ(d.ultima_temp, caso.ultima_temp) << caso.json;
    EXPECT_EQ(d.ultima_lectura_confirmada, caso.confirmada) << caso.json;
  }
}

// Reading does not judge the values: an unusual type or a high threshold is kept. Unknown keys are
// skipped at both levels, whatever they contain.
TEST(RecordDictionaries, ConfigurationReadAsStored) {
  const Dispositivo d = leer_dispositivo(
      R"({"configuracion":{"tipo_dispositivo":7,"mac":"250317140509","nombre":"","lectura_bat":65535,)"
      R"("umbral_alarma_temp_alta":38400,"desconocida":[1,2]},"otra":{"x":null}})");
  EXPECT_EQ(d.configuracion.tipo_dispositivo, 7);  // not normalised
  EXPECT_EQ(d.configuracion.mac, Mac({25, 3, 17, 14, 5, 9}));
  // An empty name is a stored value and stays distinct from null, which reads as nullopt.
  EXPECT_EQ(d.configuracion.nombre, std::optional<std::string>(""));
  EXPECT_EQ(d.configuracion.lectura_bat, 65535);
  EXPECT_EQ(d.configuracion.umbral_alarma_temp_alta, 38400);
  // A null or empty MAC reads as the default one, whereas text with invalid digits raises an
  // error.
  for (const char* mac : {R"({"mac":null})", R"({"mac":""})"}) {
    EXPECT_EQ(configuracion_from_dict(parse_json(mac)).mac, Mac()) << mac;
  }
}

// Samples are written by ascending position, whatever order they were added in. The order is
// numeric: 300 comes last, although as text it would sort before 5.
TEST(RecordDictionaries, DatosTreeAscendingAndLaterPairReplaces) {
  Dispositivo d;
  for (const std::int64_t pos : {9, 2, 300, 0, 5}) {
    d.datos_tree.agregar_dato(muestra(static_cast<std::int32_t>(pos), T + pos, true), pos);
  }
  // The document needs a name of its own because pares refers to memory inside it and would dangle
  // if the document were a temporary.
  const auto dict = dispositivo_to_dict(d);
  const auto& pares = dict["datos_tree"];
  ASSERT_EQ(pares.Size(), 5u);
  std::vector<std::int64_t> posiciones;
  for (const auto& par : pares.GetArray()) {
    posiciones.push_back(par[0].GetInt64());
  }
  EXPECT_EQ(posiciones, (std::vector<std::int64_t>{0, 2, 5, 9, 300}));

  // Position 4 appears twice, so the later temperature 3 replaces 1 and two samples remain. The
  // pairs need not be sorted in the text.
  const Dispositivo repetido =
      leer_dispositivo(R"({"datos_tree":[[4,{"temperatura":1}],[2,{"temperatura":2}],[4,{"temperatura":3}]]})");
  ASSERT_EQ(repetido.datos_tree.size(), 2u);
  EXPECT_EQ(repetido.datos_tree.obtener(4)->temperatura, 3);
  EXPECT_EQ(repetido.datos_tree.obtener(2)->temperatura, 2);
}

// Loading must leave samples as they were saved; otherwise saving and reopening a device could
// change which times count as real.
TEST(RecordDictionaries, LoadedSamplesSkipTheChecksOfReceivedOnes) {
  // A real time before 2025 keeps its trust when read back.
  const Dispositivo d = leer_dispositivo(R"({"datos_tree":[[0,{"timestamp_raw":1000,"timestamp_real":true}]]})");
  EXPECT_TRUE(d.datos_tree.obtener(0)->timestamp_real);
}

TEST(RecordDictionaries, FullDeviceRoundTrip) {
  const Dispositivo original = dispositivo_completo();
  // Devices are compared through their compact text because NaN humidity would make a field by
  // field comparison fail. In the text NaN is a plain token that matches itself.
  const std::string compacto = texto_de(original);
  for (const std::string& texto : {compacto, to_json_indentado(dispositivo_to_dict(original))}) {
    const Dispositivo leido = leer_dispositivo(texto);
    EXPECT_EQ(texto_de(leido), compacto);
    // A field missing from the writer would be missing from both texts and go unnoticed above, so
    // some values are also compared directly.
    EXPECT_EQ(leido.configuracion.nombre, original.configuracion.nombre);
    EXPECT_EQ(leido.datos_tree.size(), 4u);
    EXPECT_TRUE(std::isnan(leido.datos_tree.obtener(0)->humedad_float));
    EXPECT_EQ(leido.datos_tree.obtener(7)->humedad_float, 45.67);
    EXPECT_EQ(leido.datos_tree.obtener(3)->timestamp_calculado, T + 300);
  }
  // The metadata object reads back as the same device without samples.
  const Dispositivo meta = dispositivo_from_dict(dispositivo_metadata_to_dict(original));
  EXPECT_TRUE(meta.datos_tree.empty());
  EXPECT_EQ(to_json_compacto(dispositivo_metadata_to_dict(meta)),
            to_json_compacto(dispositivo_metadata_to_dict(original)));
}

// A JSON text that must be refused and a fragment that its error message must contain.
struct ValorErroneo {
  const char* json;
  const char* en_mensaje;
};

// Each error has to name the key at fault, and for samples the index of the pair, so that a bad
// entry can be found in a long file. Indexes count from 0: with a good first pair and a bad second
// one, the message says datos_tree[1].
TEST(RecordDictionaries, WrongKindsRaiseNamingTheKey) {
  // Numbers are checked for range as well as kind. A temperature of 4294967296 does not fit in 32
  // bits, and positions run from 0 to 2147483647, so both -1 and 2147483648 are refused.
  const ValorErroneo casos[] = {
      {R"([])", "dispositivo"},
      {R"({"configuracion":null})", "configuracion"},
      {R"({"configuracion":5})", "configuracion"},
      {R"({"configuracion":{"mac":"25ab17140509"}})", "mac"},
      {R"({"configuracion":{"mac":250317140509}})", "mac"},
      {R"({"configuracion":{"reservado":"2"}})", "reservado"},
      {R"({"configuracion":{"umbral_alarma_temp_alta":30.5}})", "umbral_alarma_temp_alta"},
      {R"({"configuracion":{"nombre":12}})", "nombre"},
      {R"({"configuracion":{"hay_modificacion_flag":"no"}})", "hay_modificacion_flag"},
      {R"({"estado":3})", "estado"},
      {R"({"ultima_temp":null})", "ultima_temp"},
      {R"({"hay_que_borrar_flash":2})", "hay_que_borrar_flash"},
      {R"({"ultima_lectura_confirmada":-1})", "ultima_lectura_confirmada"},
      {R"({"aviso_inactividad_sync_enviado":1.0})", "aviso_inactividad_sync_enviado"},
      {R"({"orden_alta":"1"})", "orden_alta"},
      {R"({"datos_tree":{}})", "datos_tree"},
      {R"({"datos_tree":[[1]]})", "datos_tree[0]"},
      {R"({"datos_tree":[[0,{}],[1,{},2]]})", "datos_tree[1]"},
      {R"({"datos_tree":[["3",{}]]})", "posicion"},
      {R"({"datos_tree":[[null,{}]]})", "posicion"},
      {R"({"datos_tree":[[3,null]]})", "muestra"},
      {R"({"datos_tree":[[3,{"temperatura":1.5}]]})", "temperatura"},
      {R"({"datos_tree":[[3,{"temperatura":4294967296}]]})", "temperatura"},
      {R"({"datos_tree":[[3,{"humedad_float":"NaN"}]]})", "humedad_float"},
      {R"({"datos_tree":[[3,{"timestamp_raw":-1,"timestamp_calculado":"x"}]]})", "timestamp_calculado"},
      {R"({"datos_tree":[[3,{"timestamp_real":"0"}]]})", "timestamp_real"},
      {R"({"datos_tree":[[3,{"tiene_humedad_flag":null}]]})", "tiene_humedad_flag"},
      {R"({"datos_tree":[[-1,{}]]})", "datos_tree[0], posicion -1"},
      {R"({"datos_tree":[[0,{}],[2147483648,{}]]})", "datos_tree[1], posicion 2147483648"},
      {R"({"datos_tree":[[-9223372036854775808,{}]]})", "posicion -9223372036854775808"},
  };
  for (const auto& caso : casos) {
    // EXPECT_THROW would check only the type, so the exception is caught by hand to look at its
    // message. ADD_FAILURE is reached only if nothing was thrown.
    try {
      leer_dispositivo(caso.json);
      ADD_FAILURE() << "no error for " << caso.json;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(caso.en_mensaje)) << caso.json;
    }
  }
}

// A number with a zero fraction counts as an integer, so 3.0 reads as 3, while 1.5 is refused.
// Flags are stricter and do not accept 1.0.
TEST(RecordDictionaries, IntegralNumbersAcceptedForIntegers) {
  const Dispositivo d = leer_dispositivo(R"({"orden_alta":3.0,"datos_tree":[[2.0,{"temperatura":2816.0}]]})");
  EXPECT_EQ(d.orden_alta, 3);
  EXPECT_EQ(d.datos_tree.obtener(2)->temperatura, 2816);
}

// The parser accepts NaN only in this spelling; lower case nan is an error. Empty text, text after
// the closing brace and single quotes are refused too.
TEST(JsonText, ParseAcceptsNaNAndRejectsBrokenText) {
  EXPECT_TRUE(std::isnan(parse_json(R"({"x":NaN})")["x"].GetDouble()));
  for (const char* roto : {"", "{", R"({"a":1} x)", R"({"a":nan})", "{'a':1}"}) {
    EXPECT_THROW(parse_json(roto), std::runtime_error) << roto;
  }
  // Deep nesting is read without recursion, so it cannot exhaust the stack.
  const std::string profundo = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_NO_THROW(parse_json(profundo));
  // The nested arrays parse, but the outermost value is not an object, so the conversion refuses
  // it.
  EXPECT_THROW(dispositivo_from_dict(parse_json(profundo)), std::runtime_error);
}

}  // namespace
}  // namespace tarnel
