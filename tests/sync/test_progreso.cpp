// The progress record behind the window's progress bar, remaining time and summary.

#include <gtest/gtest.h>

#include "MotorEnMemoria.h"
#include "sync/RegistroProgreso.h"

namespace tarnel::test {
namespace {

// Before any download there is no summary and no estimate at all, rather than ones filled with
// zeros, while the progress itself can be read and is 0 of 0.
TEST(Progreso, NothingBeforeTheFirstDownload) {
  MotorEnMemoria m;
  const auto p = m.manager->obtener_progreso_sincronizacion();
  EXPECT_FALSE(p.activo);
  EXPECT_EQ(p.recibido, 0);
  EXPECT_EQ(p.total, 0);
  EXPECT_FALSE(m.manager->obtener_resumen_sincronizacion());
  EXPECT_FALSE(m.manager->obtener_estimacion_sincronizacion());
  EXPECT_FALSE(m.manager->sync_sesion_activa());
}

TEST(Progreso, RecordOpenedAndClosedAtOnceGivesAnEmptySummary) {
  RegistroProgreso r;
  // The arguments are the logger, the first position, the final position and the instant. Starting
  // at 100 of 100 leaves nothing to transfer, yet closing the record still produces a summary.
  r.iniciar(MAC_A, 100, 100, 10.0);
  r.finalizar(MAC_A, 1742216400);
  EXPECT_FALSE(r.sync_sesion_activa);
  const auto resumen = r.resumen();
  ASSERT_TRUE(resumen);
  EXPECT_EQ(resumen->mac, MAC_A);
  EXPECT_EQ(resumen->muestras, 0);
  EXPECT_EQ(resumen->timestamp, 1742216400);
}

TEST(Progreso, ClosingForAnotherLoggerOrWithoutARecordDoesNothing) {
  RegistroProgreso r;
  r.finalizar(MAC_A, 1);
  EXPECT_FALSE(r.resumen());
  r.iniciar(MAC_A, 0, 10, 0.0);
  // A close that names another logger leaves the record open, so a late end from one download
  // cannot complete the record of another.
  r.finalizar(MAC_B, 2);
  EXPECT_TRUE(r.sync_sesion_activa);
  EXPECT_FALSE(r.resumen());
}

TEST(Progreso, ResumedDownloadContinuesTheRecordAndLowerStartOpensANewOne) {
  RegistroProgreso r;
  r.iniciar(MAC_A, 0, 1000, 0.0);
  r.actualizar(234, 234, 5.0);
  // Cut off, then the same logger again from where it stopped (or further on).
  r.iniciar(MAC_A, 234, 1000, 50.0);
  EXPECT_EQ(r.sync_sesion_muestras_transferidas, 234);
  EXPECT_EQ(r._historial_ritmo_sincronizacion.size(), 2U);
  r.actualizar(468, 234, 55.0);
  // The start is beyond the 468 already received, so it is still the same download. The 32 skipped
  // positions are not counted as transferred.
  r.iniciar(MAC_A, 500, 1000, 60.0);
  EXPECT_EQ(r.sync_sesion_muestras_transferidas, 468);
  r.actualizar(1000, 500, 61.0);
  r.finalizar(MAC_A, 7);
  // The sum of what was really received, 234 + 234 + 500 = 968, and not the 1000 positions
  // covered.
  EXPECT_EQ(r.resumen()->muestras, 968);

  // Its samples were deleted: it starts again below, which is a new record.
  r.iniciar(MAC_A, 0, 1000, 70.0);
  EXPECT_TRUE(r.sync_sesion_activa);
  EXPECT_EQ(r.sync_sesion_muestras_transferidas, 0);
  EXPECT_FALSE(r.resumen());
  ASSERT_EQ(r._historial_ritmo_sincronizacion.size(), 1U);
  // The history holds pairs of instant and accumulated samples, and a new record begins with its
  // own start at zero samples.
  EXPECT_EQ(r._historial_ritmo_sincronizacion.front(), std::make_pair(70.0, std::int64_t{0}));

  // Another logger opens a new record too.
  r.actualizar(100, 100, 71.0);
  // The start equals the position already received, so the identifier alone is what makes this a
  // new record.
  r.iniciar(MAC_B, 100, 1000, 72.0);
  EXPECT_EQ(r.sync_sesion_mac, MAC_B);
  EXPECT_EQ(r.sync_sesion_muestras_transferidas, 0);
}

TEST(Progreso, PositionsAreKeptWithinTheDownload) {
  RegistroProgreso r;
  // The final position is raised from -5 to 0 first, and the start of 50 is then limited to it.
  // Below, a start of 500 is cut to the final 100 in the same way.
  r.iniciar(MAC_A, 50, -5, 0.0);
  EXPECT_EQ(r.sync_posicion_final, 0);
  EXPECT_EQ(r.sync_posicion_recibida, 0);
  r.iniciar(MAC_A, 500, 100, 0.0);
  EXPECT_EQ(r.sync_posicion_recibida, 100);
  r.actualizar(-3, -10, 1.0);
  EXPECT_EQ(r.sync_posicion_recibida, 0);
  EXPECT_EQ(r.sync_sesion_muestras_transferidas, 0);
  const auto p = r.progreso(true);
  EXPECT_TRUE(p.activo);
  EXPECT_EQ(p.total, 100);
  EXPECT_FALSE(r.progreso(false).activo);
}

TEST(Progreso, EstimateNeedsAFastDownloadAndARate) {
  RegistroProgreso r;
  r.iniciar(MAC_A, 0, 1234, 100.0);
  EXPECT_FALSE(r.estimacion(true, true));  // one pair
  r.actualizar(234, 234, 105.0);
  ASSERT_TRUE(r.estimacion(true, true));
  // There are 1000 samples left and the history shows 234 in 5 seconds, which gives about 21.4
  // seconds.
  EXPECT_NEAR(*r.estimacion(true, true), 1000.0 * 5.0 / 234.0, 1e-9);
  EXPECT_FALSE(r.estimacion(true, false));  // a page request is pending
  EXPECT_FALSE(r.estimacion(false, true));  // no session
  r.finalizar(MAC_A, 1);
  EXPECT_FALSE(r.estimacion(true, true));  // no record open

  // No time elapsed gives no usable rate, and no samples would mean dividing by zero. Both cases
  // yield no estimate.
  RegistroProgreso sin_tiempo;
  sin_tiempo.iniciar(MAC_A, 0, 1234, 100.0);
  sin_tiempo.actualizar(234, 234, 100.0);
  EXPECT_FALSE(sin_tiempo.estimacion(true, true));
  RegistroProgreso sin_muestras;
  sin_muestras.iniciar(MAC_A, 0, 1234, 100.0);
  sin_muestras.actualizar(0, 0, 105.0);
  EXPECT_FALSE(sin_muestras.estimacion(true, true));
}

TEST(Progreso, HistoryKeepsElevenPairsSoTheStartLeavesAfterElevenBatches) {
  RegistroProgreso r;
  r.iniciar(MAC_A, 0, 100000, 0.0);
  // The first batch takes 100 s (a slow start), the next ten 1 s each.
  r.actualizar(234, 234, 100.0);
  // After this loop the eleven pairs run from the start (0 s, 0 samples) to (109 s, 2340 samples).
  for (int i = 1; i <= 9; ++i) {
    r.actualizar(234 * (i + 1), 234, 100.0 + i);
  }
  EXPECT_EQ(r._historial_ritmo_sincronizacion.size(), 11U);
  const double pendientes = 100000 - 2340;
  EXPECT_NEAR(*r.estimacion(true, true), pendientes * 109.0 / 2340.0, 1e-6);  // start pair still in
  // The twelfth pair pushes out the start, and with it the slow first batch. The rate is now 2340
  // samples in 10 s instead of 109 s, and the estimate falls from about 4549 s to about 416 s.
  r.actualizar(2574, 234, 110.0);
  EXPECT_EQ(r._historial_ritmo_sincronizacion.size(), 11U);
  EXPECT_EQ(r._historial_ritmo_sincronizacion.front().first, 100.0);
  EXPECT_NEAR(*r.estimacion(true, true), (100000.0 - 2574) * 10.0 / 2340.0, 1e-6);
}

}  // namespace
}  // namespace tarnel::test
