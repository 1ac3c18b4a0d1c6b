/*
 * Stores samples by position and answers which are missing, shown or exported. Two answers are
 * cached, the first missing position and the first real sample, each with a validity flag: edits
 * adjust or drop them, and the queries rebuild them on demand. The first real sample is held back
 * from both the visible and the exported lists. Interpolation gives untrusted samples a calculated
 * time, so it has to run before an export that should include them. Positions changed by adding or
 * interpolating are noted in cambiadas_.
 */
#include "model/DatosTree.h"

#include <algorithm>

#include "foundations/readings.h"

namespace tarnel {

bool DatosTree::es_muestra_real(const DatoT& dato) {
  return dato.timestamp_real && dato.timestamp > 0 && !dato.timestamp_marca_nuevo_periodo;
}

void DatosTree::agregar_dato(DatoT dato, std::int64_t posicion) {
  // Must come before nuevo_real is worked out, so that a clock never set cannot supply the first
  // real sample. The raw time stays; only the trust is withdrawn.
  if (dato.timestamp_real && dato.es_anterior_a(2025)) {
    dato.timestamp_real = false;
  }
  // Looked up before the insertion, which overwrites the sample this pointer refers to.
  const DatoT* previous = tree_.find(posicion);
  const bool previous_real = previous != nullptr && es_muestra_real(*previous);
  const bool nuevo_real = es_muestra_real(dato);
  tree_.insert_or_assign(posicion, std::move(dato));
  cambiadas_.marcar(posicion);

  // Only filling the gap itself moves it, past whatever is already stored: with 0, 1 and 3
  // present, adding 2 moves it from 2 to 4.
  if (primera_faltante_valida_ && primera_faltante_ == posicion) {
    while (tree_.contains(primera_faltante_)) {
      ++primera_faltante_;
    }
  }
  if (primera_real_valida_) {
    if (nuevo_real && (!primera_real_ || *primera_real_ > posicion)) {
      primera_real_ = posicion;
    } else if (primera_real_ == posicion && previous_real && !nuevo_real) {
      // The cached sample was replaced by one that is not real; the next real one is unknown, so
      // the next query searches again.
      primera_real_valida_ = false;
    }
  }
}

// Unlike agregar_dato, keeps the sample's trust as given and marks no change; the caches are
// dropped instead of being adjusted for each sample.
void DatosTree::colocar_cargado(std::int64_t posicion, DatoT dato) {
  tree_.insert_or_assign(posicion, std::move(dato));
  primera_faltante_valida_ = false;
  primera_real_valida_ = false;
}

void DatosTree::quitar_dato(std::int64_t posicion) {
  if (!tree_.erase(posicion)) {
    return;
  }
  // Removing below the gap opens an earlier one; above it, the first gap stays. Negative positions
  // do not count, as the search starts at 0.
  if (primera_faltante_valida_ && posicion >= 0 && posicion < primera_faltante_) {
    primera_faltante_ = posicion;
  }
  if (primera_real_valida_ && primera_real_ == posicion) {
    primera_real_valida_ = false;
  }
}

std::int64_t DatosTree::primera_posicion_faltante_hasta(std::int64_t limite) {
  limite = std::max<std::int64_t>(0, limite);
  if (!primera_faltante_valida_) {
    primera_faltante_ = 0;
    primera_faltante_valida_ = true;
  }
  while (tree_.contains(primera_faltante_)) {
    ++primera_faltante_;
  }
  // The limit caps the answer, not the cache: with 0 to 2 stored, a limit of 2 gives 2 and a later
  // limit of 10 gives 3.
  return std::min(primera_faltante_, limite);
}

std::optional<std::int64_t> DatosTree::posicion_primera_muestra_real() {
  if (!primera_real_valida_) {
    primera_real_.reset();
    tree_.for_each([this](std::int64_t pos, const DatoT& d) {
      if (es_muestra_real(d)) {
        primera_real_ = pos;
        return false;
      }
      return true;
    });
    // Set even when nothing was found, so "no real sample" is remembered too.
    primera_real_valida_ = true;
  }
  return primera_real_;
}

// The pointers refer to the tree's own samples, so they must not be kept past their removal.
std::vector<const DatoT*> DatosTree::values_ordered() const {
  std::vector<const DatoT*> out;
  out.reserve(tree_.size());
  tree_.for_each([&out](std::int64_t, const DatoT& d) {
    out.push_back(&d);
    return true;
  });
  return out;
}

std::vector<const DatoT*> DatosTree::values_visibles(std::optional<std::int64_t> limite) {
  const auto reservada = posicion_primera_muestra_real();
  std::vector<const DatoT*> out;
  if (limite) {
    if (*limite <= 0) {
      return out;
    }
    // Walk from the newest end so that a long history costs only the rows shown.
    const auto wanted = static_cast<std::size_t>(*limite);
    out.reserve(std::min(wanted, tree_.size()));
    tree_.for_each_reverse([&](std::int64_t pos, const DatoT& d) {
      // With no real sample, reservada is empty and differs from every position, so nothing is
      // left out. The skipped sample does not use up the limit.
      if (pos != reservada) {
        out.push_back(&d);
      }
      return out.size() < wanted;
    });
    // Collected newest first; callers get ascending positions as in the unlimited case.
    std::reverse(out.begin(), out.end());
    return out;
  }
  out.reserve(tree_.size());
  tree_.for_each([&](std::int64_t pos, const DatoT& d) {
    if (pos != reservada) {
      out.push_back(&d);
    }
    return true;
  });
  return out;
}

void DatosTree::interpolar_timestamps_por_bloques(const Posiciones& ignoradas) {
  std::vector<std::pair<std::int64_t, DatoT*>> bloque;
  bloque.reserve(1024);

  const auto fijar = [this](std::int64_t pos, DatoT& d, std::optional<std::int64_t> calculado) {
    if (d.timestamp_calculado != calculado) {
      d.timestamp_calculado = calculado;
      cambiadas_.marcar(pos);
    }
  };
  // Each untrusted time gets its final value in one step, so that a sample
  // whose calculated time comes out as before is not counted as changed.
  const auto interpolar = [&bloque, &fijar]() {
    const std::pair<std::int64_t, DatoT*>* primera = nullptr;
    const std::pair<std::int64_t, DatoT*>* ultima = nullptr;
    for (auto& entry : bloque) {
      if (entry.second->timestamp_real) {
        if (primera == nullptr) {
          primera = &entry;
        }
        ultima = &entry;
      }
    }
    // A slope needs two real times at different positions; a block with fewer gets no calculated
    // times.
    const bool con_tramo = primera != nullptr && primera != ultima && ultima->first - primera->first > 0;
    const double t0 = con_tramo ? static_cast<double>(primera->second->timestamp) : 0.0;
    const double por_posicion =
        con_tramo ? (static_cast<double>(ultima->second->timestamp) - t0) /
                        static_cast<double>(ultima->first - primera->first)
                  : 0.0;
    for (auto& [pos, d] : bloque) {
      if (d->timestamp_real || d->es_marca()) {
        continue;
      }
      std::optional<std::int64_t> calculado;
      // Only positions strictly between the first and last real times are filled. The rest are set
      // to no value, which also clears an earlier result.
      if (con_tramo && pos > primera->first && pos < ultima->first) {
        // If positions 10 and 14 are 1200 s apart, each step is 300 s and position 12 gets the
        // first time plus 600. Real times in between do not bend the line.
        calculado = round_half_even(t0 + por_posicion * static_cast<double>(pos - primera->first));
      }
      fijar(pos, *d, calculado);
    }
  };

  tree_.for_each([&](std::int64_t pos, DatoT& d) {
    // An ignored sample is no anchor, keeps its calculated time as it was, and does not end a
    // block even if it is a mark.
    if (!ignoradas.empty() && ignoradas.contains(pos)) {
      return true;
    }
    if (d.es_marca()) {
      // A mark separates periods, so no line is drawn across it.
      interpolar();
      bloque.clear();
    } else {
      bloque.emplace_back(pos, &d);
    }
    return true;
  });
  // The last block has no mark after it to trigger this.
  interpolar();
}

std::vector<std::pair<std::int64_t, DatoT>> DatosTree::datos_exportables(const Posiciones& ignoradas,
                                                                          const Reemplazos& reemplazos) {
  const auto reservada = posicion_primera_muestra_real();
  std::vector<std::pair<std::int64_t, DatoT>> out;
  out.reserve(tree_.size());
  tree_.for_each([&](std::int64_t pos, const DatoT& propio) {
    if (pos == reservada || ignoradas.contains(pos)) {
      return true;
    }
    const auto reemplazo = reemplazos.find(pos);
    // A replacement counts only for a position the tree holds, and its own time and mark decide
    // whether it is exported.
    const DatoT& d = reemplazo != reemplazos.end() ? reemplazo->second : propio;
    if (d.es_marca() || d.get_timestamp_efectivo() <= 0) {
      return true;
    }
    out.emplace_back(pos, d);
    return true;
  });
  return out;
}

}  // namespace tarnel
