#pragma once
// Every sample downloaded from one logger, keyed by flash position: where the
// next download starts, which sample is the hidden start-up record, what the
// views and exports show, and interpolated times for untrusted clocks.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/DatoT.h"
#include "model/PositionMap.h"
#include "model/PosicionesCambiadas.h"

namespace tarnel {

class DatosTree {
 public:
  using Posiciones = std::set<std::int64_t>;
  using Reemplazos = std::map<std::int64_t, DatoT>;
  // Highest flash position a stored sample may have: loaders refuse others.
  static constexpr std::int64_t POSICION_MAXIMA = 2147483647;

  // Stores a received sample; a clock never set (a time before 2025) loses its trust.
  void agregar_dato(DatoT dato, std::int64_t posicion);
  // Places a loaded sample as it was stored, without the checks of agregar_dato.
  // It is not counted as a change: it is what the store already holds.
  void colocar_cargado(std::int64_t posicion, DatoT dato);
  // Forgets the sample at the position (one that could not be stored), so that it counts as missing.
  void quitar_dato(std::int64_t posicion);

  // Smallest position from 0 that the tree lacks, capped at the limit (negative counts as 0).
  std::int64_t primera_posicion_faltante_hasta(std::int64_t limite);
  // Position of the reserved first sample (the logger's start-up record), or none.
  std::optional<std::int64_t> posicion_primera_muestra_real();

  std::vector<const DatoT*> values_ordered() const;
  // The samples to show, oldest first, without the reserved one; with a limit
  // only the newest `limit` of them.
  std::vector<const DatoT*> values_visibles(std::optional<std::int64_t> limite = std::nullopt);
  // Block-wise linear times between trusted times, cut at new-period marks.
  void interpolar_timestamps_por_bloques(const Posiciones& ignoradas = {});
  // (position, sample) pairs an export writes, ascending; copies, so that the
  // caller may write them without holding the device lock.
  std::vector<std::pair<std::int64_t, DatoT>> datos_exportables(const Posiciones& ignoradas = {},
                                                                 const Reemplazos& reemplazos = {});

  const PositionMap<DatoT>& tree() const { return tree_; }
  const DatoT* obtener(std::int64_t posicion) const { return tree_.find(posicion); }
  std::size_t size() const { return tree_.size(); }
  bool empty() const { return tree_.empty(); }

  // Positions whose sample was added, replaced or given another calculated
  // time since the store last wrote it; the store forgets them once written.
  const PosicionesCambiadas& cambiadas() const { return cambiadas_; }
  void olvidar_cambio(std::int64_t posicion) { cambiadas_.quitar(posicion); }
  void olvidar_cambios() { cambiadas_.clear(); }

 private:
  static bool es_muestra_real(const DatoT& dato);

  PositionMap<DatoT> tree_;
  PosicionesCambiadas cambiadas_;
  std::int64_t primera_faltante_ = 0;
  bool primera_faltante_valida_ = false;
  std::optional<std::int64_t> primera_real_;
  bool primera_real_valida_ = false;
};

}  // namespace tarnel
