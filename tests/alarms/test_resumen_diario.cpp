/*
 * Checks the wording of the daily summary and of one device's state, against a real store in a
 * temporary folder. The fixture registers two devices, stores a short history for the first and
 * then tells the alarm service which positions arrived, so the excursion in the summary comes from
 * the service judging stored samples. The tests pass the summary its end time as an argument,
 * which lets one history be seen both inside and outside the 24 hour window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "alarms/ResumenDiario.h"
#include "alarms/ServicioAlarmas.h"
#include "model/Dispositivo.h"
#include "notify/DifusorAvisos.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::int64_t T0 = 1742216400;  // 17/03/2025 14:00 in Madrid
constexpr std::int64_t DIA = 86400;

// Stored temperatures are whole 1/128ths of a degree, rounded to the nearest: 31.0 becomes 3968
// and the 30.0 limit 3840.
std::int64_t raw(double grados) { return std::lround(grados * 128.0); }

// Two devices; "Cámara" downloaded twenty minutes with five of them above its 30 °C.
class ResumenDiario : public ::testing::Test {
 protected:
  void SetUp() override {
    store.cargar();
    for (const auto& [n, nombre] : {std::pair(1, "Cámara"), std::pair(2, "Sala")}) {
      auto d = std::make_shared<Dispositivo>();
      d->configuracion.mac = test::mac_n(static_cast<std::uint8_t>(n));
      d->configuracion.set_nombre(nombre);
      d->configuracion.umbral_alarma_temp_alta = raw(30);
      d->configuracion.umbral_alarma_temp_baja = raw(2);
      store.put(d->get_mac(), d);
    }
    std::vector<std::int64_t> posiciones;
    {
      // Held while the samples are added and saved; the inner block releases it before the service
      // is called.
      const auto lock = store.bloquear();
      auto d = store.obtener(test::mac_n(1));
      for (std::int64_t p = 0; p < 20; ++p) {
        // One sample a minute, so positions 10 to 14 are 14:10 to 14:14. The excursion ends at the
        // first sample back inside, position 15, hence the 14:15 in the expected text.
        const double grados = p >= 10 && p < 15 ? 31.0 : 25.0;
        d->datos_tree.agregar_dato(test::muestra(static_cast<std::int32_t>(raw(grados)), T0 + p * 60, true), p);
        posiciones.push_back(p);
      }
      store.guardar_datos(*d, posiciones);
    }
    servicio.muestras_guardadas(test::mac_n(1), 0, 20);
  }

  test::TempDir dir;
  // Declaration order matters: the store needs the folder, and the service is built from the store
  // and the notifier, so it must come after both and is destroyed before them.
  MapaStore store{dir / "tarnel.db"};
  DifusorAvisos difusor;
  ServicioAlarmas servicio{store, difusor, std::make_shared<test::ManualClock>(1000.0, T0 + DIA)};
};

TEST_F(ResumenDiario, EachDeviceWithItsStateAndTheLastDaysExcursions) {
  const std::string texto = texto_resumen_diario(store, servicio, T0 + 3600);
  EXPECT_THAT(texto, StartsWith("Resumen de Tarnel: 24 h hasta el 17/03/2025 15:00\n\nDispositivo: Cámara\n"));
  EXPECT_THAT(texto, HasSubstr("\nHistorial: "));
  EXPECT_THAT(texto, HasSubstr("\nExcursiones en las últimas 24 h: 1\n- Excursión en Dispositivo Cámara: por encima "
                               "de 30.0ºC desde 17/03/2025 14:10 hasta 17/03/2025 14:15"));
  EXPECT_THAT(texto, HasSubstr("\n\nDispositivo: Sala\n"));
  // Sala has no samples, so its section closes the text with "ninguna".
  EXPECT_TRUE(texto.ends_with("Excursiones en las últimas 24 h: ninguna")) << texto;

  // Two days later the excursion is out of the window.
  EXPECT_THAT(texto_resumen_diario(store, servicio, T0 + 2 * DIA), Not(HasSubstr("Excursión en Dispositivo")));
}

TEST_F(ResumenDiario, TheStateIsTheStatusAnswersAndAnUnknownDeviceHasNone) {
  const std::string estado = texto_estado_dispositivo(store, servicio, test::mac_n(1));
  EXPECT_THAT(estado, StartsWith("Dispositivo: Cámara\nUltima sincronizacion: "));
  EXPECT_THAT(estado, HasSubstr("\nBateria: "));
  EXPECT_THAT(estado, HasSubstr("\nHistorial: "));
  EXPECT_EQ(texto_estado_dispositivo(store, servicio, test::mac_n(9)), "");
}

TEST(ResumenDiarioVacio, WithoutDevicesItSaysSo) {
  test::TempDir dir;
  MapaStore store(dir / "tarnel.db");
  store.cargar();
  DifusorAvisos difusor;
  ServicioAlarmas servicio(store, difusor, std::make_shared<test::ManualClock>());
  EXPECT_EQ(texto_resumen_diario(store, servicio, T0),
            "Resumen de Tarnel: 24 h hasta el 17/03/2025 14:00\n\nNo hay dispositivos Tarnel registrados en el "
            "software.");
}

}  // namespace
}  // namespace tarnel
