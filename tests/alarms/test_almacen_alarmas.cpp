// The alarm tables read for the window: every device's excursion under way in
// one read, the record's over the check-ins', closed ones left out; and the
// duration text the alarms and the window share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarms/AlmacenAlarmas.h"
#include "alarms/textos_alarma.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

constexpr std::int64_t T0 = 1742216400;

class ExcursionesAbiertas : public testing::Test {
 protected:
  ExcursionesAbiertas() {
    MapaStore store(dir / "tarnel.db");
    store.cargar();
  }
  test::TempDir dir;
  AlmacenAlarmas almacen{dir / "tarnel.db"};
};

TEST_F(ExcursionesAbiertas, NoneBeforeTheAlarmTablesExist) { EXPECT_TRUE(almacen.excursiones_abiertas().empty()); }

TEST_F(ExcursionesAbiertas, TheRecordsOpenOneOverTheCheckInsAndNoClosedOne) {
  almacen.crear_tablas();
  const Mac a = test::mac_n(1);
  const Mac b = test::mac_n(2);
  const Mac c = test::mac_n(3);
  // a: a closed excursion, then an open one in the record, and the check-ins' own.
  std::vector<ExcursionGuardada> filas_a = {
      {0, {TipoExcursion::alta, T0 - 7200, T0 - 3600, 4000}, AvisoExcursion::historial},
      {0, {TipoExcursion::baja, T0 - 600, std::nullopt, -100}, AvisoExcursion::pendiente},
  };
  almacen.guardar_excursiones(a, filas_a);
  EstadoAlarmas vivo;
  vivo.en_vivo = Excursion{TipoExcursion::alta, T0 - 60, std::nullopt, 3900};
  almacen.guardar_estado(a, vivo);
  // b: only the check-ins see one.
  almacen.guardar_estado(b, vivo);
  // c: closed only.
  std::vector<ExcursionGuardada> filas_c = {{0, {TipoExcursion::alta, T0 - 7200, T0 - 3600, 4000}, {}}};
  almacen.guardar_excursiones(c, filas_c);

  const auto abiertas = almacen.excursiones_abiertas();
  ASSERT_EQ(abiertas.size(), 2U);
  EXPECT_EQ(abiertas.at(a.to_long()), (Excursion{TipoExcursion::baja, T0 - 600, std::nullopt, -100}));
  EXPECT_EQ(abiertas.at(b.to_long()), *vivo.en_vivo);
  EXPECT_FALSE(abiertas.contains(c.to_long()));
}

TEST(TextoDuracion, MinutesHoursAndDays) {
  struct Caso {
    std::int64_t segundos;
    const char* texto;
  };
  for (const Caso& c : {Caso{-5, "0 min"}, Caso{59, "0 min"}, Caso{3599, "59 min"}, Caso{3600, "1 h 0 min"},
                        Caso{86399, "23 h 59 min"}, Caso{86400, "1 d 0 h"}, Caso{613 * 86400 + 20 * 3600 + 3599, "613 d 20 h"}}) {
    EXPECT_EQ(texto_duracion(c.segundos), c.texto) << c.segundos;
  }
}

}  // namespace
}  // namespace tarnel
