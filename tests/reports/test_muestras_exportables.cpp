/*
 * Checks how stored samples become exportable ones, from the small predicates up to the complete
 * preparation. The first tests decide which readings are unusable and which positions of a
 * FeasyCom logger are damaged. The next ones choose two reference samples for a damaged position,
 * and the rebuilding tests average those references. The last tests run the whole path through
 * _preparar_muestras_exportables, which leaves samples out, computes missing times and attaches a
 * note to what was rebuilt. Rebuilt values go into the result, while the stored readings keep
 * their raw temperature.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "muestras_prueba.h"
#include "reports/muestras_exportables.h"

namespace tarnel {
namespace {

using test::dato_prueba;
using test::dispositivo_prueba;
using test::hora_local;
using test::MuestraPrueba;

// 03/03/2025 10:00:00 in Madrid (a literal: the zone is set only when main starts).
constexpr std::int64_t T0 = 1740992400;
constexpr std::int64_t MIN = 60;

// The raw value and the degrees are set independently, so a case can hold a pair that does not
// match and show which of the two causes the rejection.
struct CasoTemperatura {
  std::int32_t raw;
  double grados;
  bool no_exportable;
};

TEST(MuestraExportable, TemperaturaNoExportable) {
  // Raw values 32752, 32760 and 32767 are rejected, while 32751 and 32768 on either side are
  // accepted. The last two cases are rejected for their -512.0 degrees: a raw value of 100 is
  // ordinary in itself. Raw -1 passes here, because it counts as damage only on FeasyCom loggers,
  // which a lone sample cannot tell.
  const CasoTemperatura casos[] = {
      {2560, 20.0, false},  {0, 0.0, false},          {-1, -0.01, false},    {32751, 255.9, false},
      {32752, 0.0, true},   {32760, 0.0, true},       {32767, 0.0, true},    {32768, 256.0, false},
      {-65535, 0.0, true},  {-65534, 0.0, true},      {65535, 0.0, true},    {65534, 0.0, true},
      {65533, 512.0, false}, {-65536, -512.0, true}, {100, -512.0, true},
  };
  for (const auto& c : casos) {
    DatoT d;
    d.temperatura = c.raw;
    d.temperatura_float = c.grados;
    EXPECT_EQ(_temperatura_no_exportable(d), c.no_exportable) << c.raw << " " << c.grados;
  }
}

TEST(MuestraExportable, HumedadNoExportable) {
  struct Caso {
    bool flag;
    std::int32_t raw;
    double valor;
    bool no_exportable;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Any one of three things rejects the humidity: the flag is off, the raw value is 65535, or the
  // converted value is not a number. A reading of 0 % with the flag on is valid.
  const Caso casos[] = {
      {true, 5025, 50.25, false}, {true, 0, 0.0, false},   {false, 5025, 50.25, true},
      {true, 65535, 50.0, true},  {true, 5025, nan, true},
  };
  for (const auto& c : casos) {
    DatoT d;
    d.tiene_humedad_flag = c.flag;
    d.humedad = c.raw;
    d.humedad_float = c.valor;
    EXPECT_EQ(_humedad_no_exportable(d), c.no_exportable) << c.flag << " " << c.raw;
  }
}

TEST(MuestraExportable, DispositivoConHumedad) {
  // The device type is enough even with no samples. For a temperature logger, a single sample that
  // carries humidity makes the answer true.
  EXPECT_TRUE(_hay_datos_con_humedad(dispositivo_prueba(TIPO_DISPOSITIVO_TEMP_HUM, false, {})));
  EXPECT_FALSE(_hay_datos_con_humedad(dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {{1, 2560, T0}})));
  EXPECT_TRUE(_hay_datos_con_humedad(dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                                                        {{1, 2560, T0}, {2, 2560, T0 + MIN, true, 4000}})));
}

TEST(PosicionesDanadas, SoloEnDispositivosFeasycom) {
  // One list serves all three devices, so the differences in the results come from the type and
  // the FeasyCom flag alone. Position 170 is both a flash position and a raw -1, and so belongs to
  // both sets.
  const std::initializer_list<MuestraPrueba> muestras = {
      {0, 2560, T0}, {1, -1, T0 + MIN}, {42, 2560, T0 + 2 * MIN}, {128, 2560, T0 + 3 * MIN},
      {129, 2560, T0 + 4 * MIN}, {170, -1, T0 + 5 * MIN}, {200, -1, -1, true, std::nullopt, true},
  };
  const auto normal = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, muestras);
  EXPECT_TRUE(_posiciones_flash_conflictivas(normal).empty());
  EXPECT_TRUE(_posiciones_temperatura_ffff_feasycom(normal).empty());

  const auto temperatura = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, true, muestras);
  EXPECT_EQ(_posiciones_flash_conflictivas(temperatura), (Posiciones{0, 42, 128, 170}));
  // The new-period mark at 200 is not a damaged reading.
  EXPECT_EQ(_posiciones_temperatura_ffff_feasycom(temperatura), (Posiciones{1, 170}));

  // On a temperature and humidity logger none of these positions is a flash conflict, but raw -1
  // still counts as damage.
  const auto humedad = dispositivo_prueba(TIPO_DISPOSITIVO_TEMP_HUM, true, muestras);
  EXPECT_TRUE(_posiciones_flash_conflictivas(humedad).empty());
  EXPECT_EQ(_posiciones_temperatura_ffff_feasycom(humedad), (Posiciones{1, 170}));
}

// Valid samples at 10..20 except where a case says otherwise.
class Referencias : public ::testing::Test {
 protected:
  void SetUp() override {
    // The samples are one minute apart and all hold 2560, which is 20.0 °C. Positions outside 10
    // to 20 do not exist, and some cases rely on that.
    for (std::int64_t p = 10; p <= 20; ++p) {
      tree.colocar_cargado(p, dato_prueba({p, 2560, T0 + p * MIN}));
    }
  }
  // Placing a sample at an occupied position replaces the one that was there.
  void poner(const MuestraPrueba& m) { tree.colocar_cargado(m.posicion, dato_prueba(m)); }
  DatosTree tree;
};

TEST_F(Referencias, OrdenDeLosPares) {
  struct Caso {
    const char* nombre;
    std::int64_t p;
    Posiciones problematicas;
    bool unilaterales;
    std::optional<ParReferencias> esperado;
  };
  // The pairs are tried in a fixed order: the two direct neighbours, then the two following
  // positions, then the two preceding ones. For 15 that is (14, 16), (16, 17) and (13, 14). A pair
  // is dropped when either member is missing, invalid or listed as a problem, and the last two
  // pairs need permission.
  const Caso casos[] = {
      {"direct neighbours first", 15, {15}, true, ParReferencias{14, 16}},
      {"following pair when the previous one is a problem", 15, {14, 15}, true, ParReferencias{16, 17}},
      {"preceding pair when both following are problems", 15, {15, 16}, true, ParReferencias{13, 14}},
      {"no one-sided pairs without permission", 15, {15, 16}, false, std::nullopt},
      {"nothing left", 15, {13, 14, 15, 16}, true, std::nullopt},
      {"negative first position is passed over", 0, {0}, true, std::nullopt},
      {"tree end: preceding pair", 20, {20}, true, ParReferencias{18, 19}},
      {"missing neighbour", 21, {21}, false, std::nullopt},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(_seleccionar_referencias_reconstruccion(tree, c.p, c.problematicas, c.unilaterales), c.esperado)
        << c.nombre;
  }
}

TEST_F(Referencias, VecinosNoValidos) {
  struct Caso {
    const char* nombre;
    MuestraPrueba vecino;
  };
  // In each case only the sample at 14 is spoiled, and each for a different reason. Position 14 is
  // in both (14, 16) and (13, 14).
  const Caso casos[] = {
      {"new-period mark", {14, 2560, -2, false, std::nullopt, true}},
      {"sensor error", {14, 32767, T0}},
      {"raw 0xFFFF", {14, -1, T0}},
      {"no usable time", {14, 2560, -1, false}},
      {"invalid raw value", {14, 65535, T0}},
  };
  for (const auto& c : casos) {
    // Called by hand to restore the valid samples before the next case spoils one.
    SetUp();
    poner(c.vecino);
    // (14, 16) and (13, 14) fail, so the following pair is taken.
    EXPECT_EQ(_seleccionar_referencias_reconstruccion(tree, 15, {15}, true), (ParReferencias{16, 17})) << c.nombre;
  }
}

struct CasoReconstruccion {
  const char* nombre;
  std::int64_t tipo;
  std::vector<MuestraPrueba> muestras;
  std::int64_t posicion;
  std::optional<ParReferencias> referencias;  // absent: left out
  // Read only when references are expected; the cases left out give 0 here.
  std::int32_t temperatura = 0;
  // When absent in a rebuilt case, the sample must keep its original time fields.
  std::optional<std::int64_t> calculado;  // flash conflicts get a midpoint time
};

// The true argument makes the device a FeasyCom logger, without which neither set of damaged
// positions would have anything in it.
Dispositivo dispositivo_con(std::int64_t tipo, const std::vector<MuestraPrueba>& muestras) {
  Dispositivo device = dispositivo_prueba(tipo, true, {});
  for (const auto& m : muestras) {
    device.datos_tree.colocar_cargado(m.posicion, dato_prueba(m));
  }
  return device;
}

TEST(ReconstruccionFeasycom, Casos) {
  const std::int64_t TT = TIPO_DISPOSITIVO_TEMPERATURA;
  const std::int64_t TH = TIPO_DISPOSITIVO_TEMP_HUM;
  // Temperatures and times are averaged, with halves going to the even number: 2000 and 2001 give
  // 2000, while 21 and 22 give 22. A flash conflict needs both direct neighbours, with the later
  // one really later in time, because its own time is replaced. A raw 0xFFFF outside those
  // positions may use a one-sided pair, but needs a usable time of its own, since that time is
  // kept.
  const CasoReconstruccion casos[] = {
      {"flash conflict rebuilt from both neighbours",
       TT,
       {{127, 2000, T0}, {128, 5000, T0 + 99999}, {129, 2001, T0 + 2 * MIN + 1}},
       128,
       ParReferencias{127, 129},
       2000,
       T0 + MIN},
      {"midpoint rounds half to even",
       TT,
       {{127, 21, T0 + 1}, {128, 5000, T0}, {129, 22, T0 + 4}},
       128,
       ParReferencias{127, 129},
       22,
       T0 + 2},
      {"flash conflict at 0 has no one-sided pairs", TT, {{0, 2560, T0}, {1, 2560, T0 + MIN}, {2, 2560, T0 + 2 * MIN}},
       0, std::nullopt, 0, std::nullopt},
      {"flash conflict whose next neighbour is not later",
       TT,
       {{41, 2560, T0 + MIN}, {42, 2560, T0}, {43, 2560, T0 + MIN}},
       42,
       std::nullopt,
       0,
       std::nullopt},
      {"flash conflict with a damaged neighbour is left out",
       TT,
       {{126, 2560, T0}, {127, -1, T0 + MIN}, {128, 2560, T0 + 2 * MIN}, {129, 2560, T0 + 3 * MIN},
        {130, 2560, T0 + 4 * MIN}},
       128,
       std::nullopt,
       0,
       std::nullopt},
      {"raw 0xFFFF keeps its time", TH, {{60, 20, T0}, {61, -1, T0 + MIN}, {62, 21, T0 + 2 * MIN}}, 61,
       ParReferencias{60, 62}, 20, std::nullopt},
      {"first of two consecutive 0xFFFF from the preceding pair",
       TH,
       {{8, 100, T0}, {9, 200, T0 + MIN}, {10, -1, T0 + 2 * MIN}, {11, -1, T0 + 3 * MIN}, {12, 300, T0 + 4 * MIN},
        {13, 400, T0 + 5 * MIN}},
       10,
       ParReferencias{8, 9},
       150,
       std::nullopt},
      {"second of two consecutive 0xFFFF from the following pair",
       TH,
       {{8, 100, T0}, {9, 200, T0 + MIN}, {10, -1, T0 + 2 * MIN}, {11, -1, T0 + 3 * MIN}, {12, 300, T0 + 4 * MIN},
        {13, 400, T0 + 5 * MIN}},
       11,
       ParReferencias{12, 13},
       350,
       std::nullopt},
      {"raw 0xFFFF without a usable time of its own", TH,
       {{60, 20, T0}, {61, -1, -1, false}, {62, 21, T0 + 2 * MIN}}, 61, std::nullopt, 0, std::nullopt},
      {"raw 0xFFFF at a flash position of a temperature logger is a flash conflict",
       TT,
       {{127, 2000, T0}, {128, -1, T0 + 7}, {129, 2002, T0 + 2 * MIN}},
       128,
       ParReferencias{127, 129},
       2001,
       T0 + MIN},
  };
  for (const auto& c : casos) {
    Dispositivo device = dispositivo_con(c.tipo, c.muestras);
    // Both sets are computed from the device itself, so a position listed in both goes through the
    // same choice as in a real export: the flash rule wins and the time is recomputed.
    const auto flash = _posiciones_flash_conflictivas(device);
    const auto ffff = _posiciones_temperatura_ffff_feasycom(device);
    const auto r = _reconstruir_posiciones_feasycom(device, flash, ffff);
    const auto it = r.muestras.find(c.posicion);
    // A position that cannot be rebuilt must be absent from both maps, not present with an empty
    // value.
    if (!c.referencias) {
      EXPECT_EQ(it, r.muestras.end()) << c.nombre;
      EXPECT_FALSE(r.referencias.contains(c.posicion)) << c.nombre;
      continue;
    }
    // Stops the test here, because the iterator is dereferenced just below.
    ASSERT_NE(it, r.muestras.end()) << c.nombre;
    EXPECT_EQ(r.referencias.at(c.posicion), *c.referencias) << c.nombre;
    const DatoT& d = it->second;
    const DatoT& original = *device.datos_tree.obtener(c.posicion);
    EXPECT_EQ(d.temperatura, c.temperatura) << c.nombre;
    EXPECT_DOUBLE_EQ(d.temperatura_float, temperature_to_float(c.temperatura)) << c.nombre;
    if (c.calculado) {
      // A rebuilt flash sample has no time of its own: the raw time becomes -1 and is marked as
      // not real, and the midpoint goes into the calculated field. In the first case, 0 and 121
      // seconds after T0 give 60.5, rounded to 60.
      EXPECT_EQ(d.timestamp, -1) << c.nombre;
      EXPECT_FALSE(d.timestamp_real) << c.nombre;
      EXPECT_EQ(d.timestamp_calculado, c.calculado) << c.nombre;
    } else {
      EXPECT_EQ(d.timestamp, original.timestamp) << c.nombre;
      EXPECT_EQ(d.timestamp_real, original.timestamp_real) << c.nombre;
    }
    // The stored sample itself stays as it was.
    for (const auto& m : c.muestras) {
      if (m.posicion == c.posicion) {
        EXPECT_EQ(original.temperatura, m.temperatura) << c.nombre;
      }
    }
  }
}

TEST(ReconstruccionFeasycom, Nota) {
  DatoT ffff;
  ffff.temperatura = -1;
  ffff.timestamp = 1741000000;
  // The third argument selects the wording: false says that the original time was kept, true that
  // it was interpolated too. The note quotes the original raw values, even a time of -1, so the
  // reader can still see what was stored.
  EXPECT_EQ(_nota_reconstruccion(61, ffff, false, {60, 62}),
            "Muestra reconstruida. Temperatura raw 0xFFFF del firmware FeasyCom; se interpoló la temperatura y se "
            "conservó el timestamp original. Posición 61; temperatura raw original -1; timestamp raw original "
            "1741000000. Se usó la media de las posiciones 60 y 62.");
  DatoT flash;
  flash.temperatura = 2560;
  flash.timestamp = -1;
  EXPECT_EQ(_nota_reconstruccion(128, flash, true, {127, 129}),
            "Muestra reconstruida. Conflicto de escritura de página del firmware FeasyCom; se interpolaron "
            "temperatura y timestamp. Posición 128; temperatura raw original 2560; timestamp raw original -1. Se "
            "usó la media de las posiciones 127 y 129.");
}

TEST(PrepararMuestras, DispositivoNormal) {
  // 0 is the reserved start-up record; 2 lies between two trusted times.
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                                          {{0, 2560, T0 - MIN}, {1, 2560, T0}, {2, -1, -1, false},
                                           {3, 2560, T0 + 2 * MIN}, {4, 0, -2, false, std::nullopt, true},
                                           {5, 32767, T0 + 3 * MIN}, {6, 2560, -1, false}});
  // Replaces the sample at 2 with one that already has a calculated time, to prove that an old
  // result is not reused.
  device.datos_tree.colocar_cargado(2, [] {
    DatoT d = dato_prueba({2, -1, -1, false});
    d.timestamp_calculado = 1;  // stale, must be recomputed
    return d;
  }());
  const auto muestras = _preparar_muestras_exportables(device);
  std::vector<std::int64_t> posiciones;
  for (const auto& m : muestras) {
    posiciones.push_back(m.posicion);
    EXPECT_FALSE(m.correccion) << m.posicion;
  }
  // The raw -1 at 2 is only a failure value on FeasyCom loggers.
  EXPECT_EQ(posiciones, (std::vector<std::int64_t>{1, 2, 3, 5}));
  EXPECT_EQ(muestras[1].dato.get_timestamp_efectivo(), T0 + MIN);
  // The calculated time is also written into the device's own tree, so preparing the samples does
  // change the device in that field. Position 6 has no trusted time after it and gets none.
  EXPECT_EQ(device.datos_tree.obtener(2)->timestamp_calculado, T0 + MIN);
  EXPECT_FALSE(device.datos_tree.obtener(6)->timestamp_calculado);
}

TEST(PrepararMuestras, FeasycomSustituyeYOmite) {
  // 126 reserved; 127 untrusted between 126 and 129 (the flash position 128 has a wild time and is kept out of the
  // interpolation); 170 is a flash position that cannot be rebuilt.
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, true,
                                          {{125, 2560, T0 - MIN}, {126, 2560, T0}, {127, 2600, -1, false},
                                           {128, 9999, T0 + 99 * MIN}, {129, 2800, T0 + 3 * MIN},
                                           {150, 0, -2, false, std::nullopt, true}, {169, 2560, T0 + 44 * MIN},
                                           {170, 2560, T0 + 45 * MIN}});
  const auto muestras = _preparar_muestras_exportables(device);
  // The five are 126, 127, 128, 129 and 169. The lowest position, 125, is not exported, 150 is a
  // new-period mark, and 170 has no sample after it to serve as its second neighbour.
  ASSERT_EQ(muestras.size(), 5u);
  EXPECT_EQ(muestras[0].posicion, 126);
  EXPECT_EQ(muestras[1].posicion, 127);
  // Position 127 is one step of three between 126 and 129, which are three minutes apart, so it
  // gets one minute after T0. Had the time stored at 128 taken part, the result would be far off.
  EXPECT_EQ(muestras[1].dato.get_timestamp_efectivo(), T0 + MIN);
  EXPECT_EQ(muestras[2].posicion, 128);
  // The mean of 2600 and 2800. Its time is the midpoint of one and three minutes after T0, so the
  // time of 127 has to be computed before 128 is rebuilt from it.
  EXPECT_EQ(muestras[2].dato.temperatura, 2700);
  EXPECT_EQ(muestras[2].dato.get_timestamp_efectivo(), (T0 + MIN + T0 + 3 * MIN) / 2);
  ASSERT_TRUE(muestras[2].correccion);
  EXPECT_NE(muestras[2].correccion->find("Conflicto de escritura de página"), std::string::npos);
  EXPECT_NE(muestras[2].correccion->find("posiciones 127 y 129."), std::string::npos);
  EXPECT_EQ(muestras[3].posicion, 129);
  EXPECT_EQ(muestras[4].posicion, 169);
  // The stored sample is untouched.
  EXPECT_EQ(device.datos_tree.obtener(128)->temperatura, 9999);
}

}  // namespace
}  // namespace tarnel
