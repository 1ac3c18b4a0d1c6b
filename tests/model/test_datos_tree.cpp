/*
 * Checks DatosTree, which holds samples by position and works out times for those that came
 * without one. Samples enter through agregar_dato, which records a change and may withdraw trust
 * from their clock, or through colocar_cargado, which records none.
 * interpolar_timestamps_por_bloques then draws times between trusted samples, and the visible and
 * exportable views leave out the reserved sample, the first one with a real time. Tests build
 * their input from three helpers, for a trusted time, no time and a period mark.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundations/time_texts.h"
#include "model/DatosTree.h"

namespace tarnel {
namespace {

constexpr std::int64_t T = 1742216400;  // 17/03/2025 14:00:00 local

DatoT real_at(std::int64_t time) {
  DatoT d;
  d.temperatura = 2560;
  d.timestamp = time;
  d.timestamp_real = true;
  return d;
}

DatoT plain() {
  DatoT d;
  d.temperatura = 2560;
  d.timestamp = -1;
  return d;
}

DatoT mark() {
  DatoT d;
  d.timestamp = -2;
  d.timestamp_marca_nuevo_periodo = true;
  return d;
}

// The position must be held, since the result of obtener is dereferenced unchecked.
std::optional<std::int64_t> calc(const DatosTree& tree, std::int64_t pos) {
  return tree.obtener(pos)->timestamp_calculado;
}

TEST(DatosTree, EmptyTree) {
  DatosTree tree;
  EXPECT_EQ(tree.primera_posicion_faltante_hasta(10), 0);
  // A negative limit still gives 0, so the answer is usable as a position.
  EXPECT_EQ(tree.primera_posicion_faltante_hasta(-5), 0);
  EXPECT_FALSE(tree.posicion_primera_muestra_real().has_value());
  EXPECT_TRUE(tree.values_visibles().empty());
  EXPECT_TRUE(tree.datos_exportables().empty());
  tree.interpolar_timestamps_por_bloques();
}

TEST(DatosTree, FirstMissingPositionMovesForwardOnly) {
  DatosTree tree;
  for (const std::int64_t p : {0, 1, 2, 4}) {
    tree.agregar_dato(plain(), p);
  }
  EXPECT_EQ(tree.primera_posicion_faltante_hasta(100), 3);
  // The limit caps the answer: position 2 is held, but the first gap, 3, lies beyond it.
  EXPECT_EQ(tree.primera_posicion_faltante_hasta(2), 2);
  tree.agregar_dato(plain(), 3);
  // Filling the gap at 3 moves the answer past 4 as well, which was already held.
  EXPECT_EQ(tree.primera_posicion_faltante_hasta(100), 5);
}

TEST(DatosTree, FirstMissingOfALoadedTree) {
  DatosTree tree;
  for (const std::int64_t p : {0, 1, 3}) {
    tree.colocar_cargado(p, plain());
  }
  EXPECT_EQ(tree.primera_posicion_faltante_hasta(100), 2);
}

TEST(DatosTree, UntrustedClocksLoseTheirTrust) {
  DatosTree tree;
  // A clock reading from 2024 or of 0 keeps its sample but loses timestamp_real, so it cannot
  // serve as an anchor; the 2025 time at position 2 stays trusted.
  tree.agregar_dato(real_at(parse_local_time("01/06/2024 10:00", "%d/%m/%Y %H:%M").value()), 0);
  tree.agregar_dato(real_at(0), 1);
  tree.agregar_dato(real_at(T), 2);
  EXPECT_FALSE(tree.obtener(0)->timestamp_real);
  EXPECT_FALSE(tree.obtener(1)->timestamp_real);
  EXPECT_TRUE(tree.obtener(2)->timestamp_real);
}

TEST(DatosTree, ReservedFirstSampleFollowsChanges) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 5);
  tree.agregar_dato(real_at(T + 60), 9);
  EXPECT_EQ(tree.posicion_primera_muestra_real(), 5);
  // Overwriting position 5 with an untimed sample takes away its role, so the next real one, at 9,
  // becomes the reserved sample.
  tree.agregar_dato(plain(), 5);
  EXPECT_EQ(tree.posicion_primera_muestra_real(), 9);
  tree.agregar_dato(real_at(T - 60), 2);
  EXPECT_EQ(tree.posicion_primera_muestra_real(), 2);
}

TEST(DatosTree, VisibleValuesLeaveOutTheReservedSample) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 0);
  for (std::int64_t p = 1; p < 10; ++p) {
    auto d = plain();
    d.temperatura = static_cast<std::int32_t>(p);
    tree.agregar_dato(d, p);
  }
  // The limit picks the newest samples but returns them oldest first: 7, 8, 9.
  const auto last3 = tree.values_visibles(3);
  ASSERT_EQ(last3.size(), 3U);
  EXPECT_EQ(last3[0]->temperatura, 7);
  EXPECT_EQ(last3[2]->temperatura, 9);
  EXPECT_TRUE(tree.values_visibles(0).empty());
  const auto all = tree.values_visibles();
  ASSERT_EQ(all.size(), 9U);
  EXPECT_EQ(all.front()->temperatura, 1);
}

TEST(DatosTree, VisibleValuesLimitReachingTheReservedSample) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 0);
  tree.agregar_dato(plain(), 1);
  // Two samples are held and the limit allows five, but the reserved one must not be used to fill
  // it up.
  EXPECT_EQ(tree.values_visibles(5).size(), 1U);
}

TEST(DatosTree, InterpolatesBetweenTrustedTimes) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 10);
  tree.agregar_dato(plain(), 11);
  tree.agregar_dato(plain(), 12);
  tree.agregar_dato(real_at(T + 30), 13);
  // 30 seconds over 3 positions is 10 seconds a step. Samples with a real time get no calculated
  // one.
  tree.interpolar_timestamps_por_bloques();
  EXPECT_EQ(calc(tree, 11), T + 10);
  EXPECT_EQ(calc(tree, 12), T + 20);
  EXPECT_FALSE(calc(tree, 10).has_value());
}

TEST(DatosTree, MarksCutBlocks) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 10);
  tree.agregar_dato(plain(), 11);
  // Without this mark position 11 would get T + 10; with it, neither side has two anchors to draw
  // a line between.
  tree.agregar_dato(mark(), 12);
  tree.agregar_dato(real_at(T + 30), 13);
  tree.interpolar_timestamps_por_bloques();
  EXPECT_FALSE(calc(tree, 11).has_value());
  EXPECT_FALSE(calc(tree, 12).has_value());
}

TEST(DatosTree, HalfGoesToTheEvenSecond) {
  // T is even, so T + 0.5 goes down to T, while T + 1.5 goes up to T + 2. Plain rounding up would
  // give T + 1 in the first case.
  for (const auto& [t0, expected] : {std::pair{T, T}, std::pair{T + 1, T + 2}}) {
    DatosTree tree;
    tree.agregar_dato(real_at(t0), 0);
    tree.agregar_dato(plain(), 1);
    tree.agregar_dato(real_at(t0 + 1), 2);
    tree.interpolar_timestamps_por_bloques();
    EXPECT_EQ(calc(tree, 1), expected);
  }
}

TEST(DatosTree, OneLinePerBlockAndGapsTakeTheirShare) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 0);
  tree.agregar_dato(plain(), 3);
  tree.agregar_dato(real_at(T + 100), 5);
  tree.agregar_dato(real_at(T + 900), 9);
  tree.interpolar_timestamps_por_bloques();
  // The line joins the first and last anchors, 0 and 9, at 100 seconds a position. Using the
  // nearer anchor at 5 would give T + 60. Positions not held still count as steps.
  EXPECT_EQ(calc(tree, 3), T + 300);
}

TEST(DatosTree, NoExtrapolationAndStaleTimesCleared) {
  DatosTree tree;
  auto before = plain();
  // The old values 42 and 43 lie outside the anchored stretch, so they must be removed rather than
  // kept or extended.
  before.timestamp_calculado = 42;
  tree.agregar_dato(before, 0);
  tree.agregar_dato(real_at(T), 1);
  tree.agregar_dato(real_at(T + 10), 2);
  auto after = plain();
  after.timestamp_calculado = 43;
  tree.agregar_dato(after, 3);
  tree.interpolar_timestamps_por_bloques();
  EXPECT_FALSE(calc(tree, 0).has_value());
  EXPECT_FALSE(calc(tree, 3).has_value());
}

TEST(DatosTree, IgnoredPositionsKeepTheirTimeAndAnchorNothing) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 0);
  auto ignored = plain();
  ignored.timestamp_calculado = 7;
  tree.agregar_dato(ignored, 1);
  tree.agregar_dato(plain(), 2);
  tree.agregar_dato(real_at(T + 1000), 3);  // ignored: the line runs 0..4 instead
  tree.agregar_dato(real_at(T + 40), 4);
  tree.interpolar_timestamps_por_bloques({1, 3});
  // The line would give T + 10 here, but an ignored position is not written to. Position 2 still
  // counts it as a step: 40 seconds over 4 positions, twice 10.
  EXPECT_EQ(calc(tree, 1), 7);
  EXPECT_EQ(calc(tree, 2), T + 20);
}

// What the store must write at close: samples received, and calculated times
// an interpolation actually changed, never those it computed again unchanged.
TEST(DatosTree, ChangeMarksOnlyWhatDiffers) {
  DatosTree tree;
  tree.colocar_cargado(0, real_at(T));
  tree.colocar_cargado(1, plain());
  tree.colocar_cargado(2, plain());
  tree.colocar_cargado(3, real_at(T + 180));
  tree.colocar_cargado(4, plain());
  EXPECT_TRUE(tree.cambiadas().empty());

  tree.interpolar_timestamps_por_bloques();
  std::vector<std::int64_t> marcadas;
  tree.cambiadas().for_each([&](std::int64_t p) { marcadas.push_back(p); });
  // They now hold T + 60 and T + 120. Position 4 lies after the last anchor and had no time
  // before, so nothing changed there.
  EXPECT_EQ(marcadas, (std::vector<std::int64_t>{1, 2}));

  tree.olvidar_cambios();
  tree.interpolar_timestamps_por_bloques();
  EXPECT_TRUE(tree.cambiadas().empty());

  // Ignoring position 3 leaves 1 and 2 without an anchor on the right.
  tree.interpolar_timestamps_por_bloques({3});
  // Losing a calculated time is a change too, since the stored one has to go.
  EXPECT_EQ(tree.cambiadas().size(), 2u);
  tree.olvidar_cambios();

  tree.agregar_dato(real_at(T + 240), 4);
  tree.agregar_dato(plain(), 300);
  // Forgetting a single position leaves the other pending changes alone, here 300.
  tree.olvidar_cambio(4);
  marcadas.clear();
  tree.cambiadas().for_each([&](std::int64_t p) { marcadas.push_back(p); });
  EXPECT_EQ(marcadas, (std::vector<std::int64_t>{300}));
}

TEST(DatosTree, ExportableData) {
  DatosTree tree;
  tree.agregar_dato(real_at(T), 0);        // reserved
  tree.agregar_dato(real_at(T + 60), 1);   // exported
  tree.agregar_dato(mark(), 2);            // mark
  tree.agregar_dato(plain(), 3);           // no usable time
  tree.agregar_dato(real_at(T + 120), 4);  // ignored
  tree.agregar_dato(plain(), 5);           // replaced by a sample with a time
  DatoT replacement = plain();
  replacement.timestamp_calculado = T + 300;
  // The first argument lists ignored positions, the second samples to use in place of the held
  // ones. Position 99 is not in the tree, so its replacement adds nothing.
  const auto out = tree.datos_exportables({4}, {{5, replacement}, {99, real_at(T)}});
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0].first, 1);
  EXPECT_EQ(out[1].first, 5);
  EXPECT_EQ(out[1].second.get_timestamp_efectivo(), T + 300);
}

}  // namespace
}  // namespace tarnel
