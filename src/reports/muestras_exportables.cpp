/*
 * Selects the samples a device can export and repairs those damaged by known FeasyCom faults. Two
 * sets of suspect positions are gathered, one for flash page conflicts and one for failed
 * temperature readings. Where suitable neighbours exist, a corrected copy is built from their
 * mean; the remaining suspects are passed on as unrepaired. The original readings stay in the
 * tree, so the note attached to each repaired sample can quote them.
 */
#include "reports/muestras_exportables.h"

#include <array>
#include <cmath>
#include <string>

#include "foundations/constants.h"
#include "foundations/readings.h"

namespace tarnel {

bool _temperatura_no_exportable(const DatoT& dato) { return !dato.tiene_temperatura_exportable(); }

// Three separate ways to lack humidity: no such field, the raw no-data value, or a converted value
// that is NaN or infinite.
bool _humedad_no_exportable(const DatoT& dato) {
  return !dato.tiene_humedad() || dato.humedad == HUMEDAD_SIN_DATO || !std::isfinite(dato.humedad_float);
}

// Accepts null so that a tree lookup can be passed in directly. A neighbour needs a usable
// temperature and a positive time, as both may enter the mean.
bool _es_vecino_valido_reconstruccion(const DatoT* dato) {
  return dato != nullptr && !dato->es_marca() && !_temperatura_no_exportable(*dato) &&
         dato->temperatura != TEMPERATURA_RAW_FALLO_FEASYCOM && dato->get_timestamp_efectivo() > 0;
}

// The configuration answers at once when it can. Otherwise the samples are scanned, and the
// callback returns false at the first one with humidity to end the walk, which also keeps a later
// sample from overwriting the answer.
bool _hay_datos_con_humedad(const Dispositivo& device) {
  if (device.configuracion.es_dispositivo_temp_hum()) {
    return true;
  }
  bool alguna = false;
  device.datos_tree.tree().for_each([&alguna](std::int64_t, const DatoT& d) {
    alguna = d.tiene_humedad();
    return !alguna;
  });
  return alguna;
}

bool _es_dispositivo_feasycom(const Dispositivo& device) { return device.configuracion.usa_bluetooth_feasycom(); }

Posiciones _posiciones_flash_conflictivas(const Dispositivo& device) {
  Posiciones out;
  const int tam_bloque = device.configuracion.get_tamano_bloque_memoria();
  // Another device type or block size gives an empty set, and so no flash repairs.
  if (!_es_dispositivo_feasycom(device) || tam_bloque != TAM_BQ_MEM_TEMPERATURA) {
    return out;
  }
  device.datos_tree.tree().for_each([&](std::int64_t pos, const DatoT&) {
    if (posicion_flash_afectada_por_wrap_legacy(pos, tam_bloque)) {
      // The end hint makes insertion cheap when positions arrive in ascending order; in another
      // order the set would still be right, only slower to build.
      out.insert(out.end(), pos);
    }
    return true;
  });
  return out;
}

Posiciones _posiciones_temperatura_ffff_feasycom(const Dispositivo& device) {
  Posiciones out;
  if (!_es_dispositivo_feasycom(device)) {
    return out;
  }
  device.datos_tree.tree().for_each([&](std::int64_t pos, const DatoT& d) {
    // Marks are left out: this raw value counts as a failed reading only in an ordinary sample.
    if (d.temperatura == TEMPERATURA_RAW_FALLO_FEASYCOM && !d.es_marca()) {
      out.insert(out.end(), pos);
    }
    return true;
  });
  return out;
}

std::optional<ParReferencias> _seleccionar_referencias_reconstruccion(const DatosTree& tree, std::int64_t posicion,
                                                                      const Posiciones& problematicas,
                                                                      bool permitir_unilaterales) {
  // In order of preference: one neighbour on each side, the two after, the two before. Position 10
  // tries 9 and 11, then 11 and 12, then 8 and 9.
  std::array<ParReferencias, 3> candidatas = {{
      {posicion - 1, posicion + 1},
      {posicion + 1, posicion + 2},
      {posicion - 2, posicion - 1},
  }};
  // With one-sided pairs disallowed, only the first candidate is tried.
  const std::size_t cuantas = permitir_unilaterales ? candidatas.size() : 1;
  for (std::size_t i = 0; i < cuantas; ++i) {
    const auto [a, b] = candidatas[i];
    // The first of each pair is the lower, so testing it alone keeps both from being negative:
    // position 0 skips -1 and 1 and may use 1 and 2. Suspect positions are refused, so no repair
    // rests on a damaged sample.
    if (a < 0 || problematicas.contains(a) || problematicas.contains(b)) {
      continue;
    }
    if (_es_vecino_valido_reconstruccion(tree.obtener(a)) && _es_vecino_valido_reconstruccion(tree.obtener(b))) {
      return candidatas[i];
    }
  }
  return std::nullopt;
}

ReconstruccionFeasycom _reconstruir_posiciones_feasycom(const Dispositivo& device, const Posiciones& flash_conflictivas,
                                                        const Posiciones& temperatura_ffff) {
  ReconstruccionFeasycom out;
  // The union holds each position once, even when both faults affect it.
  Posiciones problematicas = flash_conflictivas;
  problematicas.insert(temperatura_ffff.begin(), temperatura_ffff.end());
  const DatosTree& tree = device.datos_tree;

  for (const auto p : problematicas) {
    const DatoT* original = tree.obtener(p);
    if (original == nullptr || original->es_marca()) {
      continue;
    }
    const bool conflicto_flash = flash_conflictivas.contains(p);
    // A flash conflict also replaces the time, which has to fall between two neighbours, so it
    // needs one on each side. A position with both faults follows this stricter rule.
    const bool unilaterales = temperatura_ffff.contains(p) && !conflicto_flash;
    const auto referencias = _seleccionar_referencias_reconstruccion(tree, p, problematicas, unilaterales);
    if (!referencias) {
      // Here and below, skipping a position leaves it out of the result, which the caller takes to
      // mean unrepaired.
      continue;
    }
    const DatoT& da = *tree.obtener(referencias->first);
    const DatoT& db = *tree.obtener(referencias->second);

    DatoT copia = *original;
    // Halves go to the even number: raw values 2150 and 2151 give 2150, while 2151 and 2152 give
    // 2152. The converted temperature is then recomputed to match the raw one.
    copia.temperatura = static_cast<std::int32_t>(
        round_half_even((static_cast<double>(da.temperatura) + static_cast<double>(db.temperatura)) / 2.0));
    copia.temperatura_float = temperature_to_float(copia.temperatura);
    if (conflicto_flash) {
      const std::int64_t ta = da.get_timestamp_efectivo();
      const std::int64_t tb = db.get_timestamp_efectivo();
      // The neighbours' times must increase. 1000 and 1600 give 1300; equal or reversed times
      // leave the sample unrepaired.
      if (tb <= ta) {
        continue;
      }
      // The recorded time is discarded and flagged as not real; the midpoint goes into the
      // calculated field instead.
      copia.timestamp = -1;
      copia.timestamp_real = false;
      copia.timestamp_calculado = round_half_even((static_cast<double>(ta) + static_cast<double>(tb)) / 2.0);
    } else if (original->get_timestamp_efectivo() <= 0) {
      continue;
    }
    // Both maps are filled together, so every repaired position also has the references its note
    // needs.
    out.muestras.emplace(p, std::move(copia));
    out.referencias.emplace(p, *referencias);
  }
  return out;
}

// Takes the sample as stored, not the repaired copy, because the note records the raw values that
// were replaced.
std::string _nota_reconstruccion(std::int64_t posicion, const DatoT& original, bool conflicto_flash,
                                 const ParReferencias& referencias) {
  const std::string motivo =
      conflicto_flash
          ? "Conflicto de escritura de página del firmware FeasyCom; se interpolaron temperatura y timestamp."
          : "Temperatura raw 0xFFFF del firmware FeasyCom; se interpoló la temperatura y se conservó el timestamp "
            "original.";
  return "Muestra reconstruida. " + motivo + " Posición " + std::to_string(posicion) + "; temperatura raw original " +
         std::to_string(original.temperatura) + "; timestamp raw original " + std::to_string(original.timestamp) +
         ". Se usó la media de las posiciones " + std::to_string(referencias.first) + " y " +
         std::to_string(referencias.second) + ".";
}

std::vector<MuestraExportable> _preparar_muestras_exportables(Dispositivo& device) {
  const Posiciones flash_conflictivas = _posiciones_flash_conflictivas(device);
  // Runs on the device's own tree, so other threads must be kept off the device meanwhile. It
  // takes the conflicting positions, which is why they are found first, and it comes before the
  // repairs, which read effective times.
  device.datos_tree.interpolar_timestamps_por_bloques(flash_conflictivas);
  const Posiciones temperatura_ffff = _posiciones_temperatura_ffff_feasycom(device);

  const ReconstruccionFeasycom reconstruccion =
      _reconstruir_posiciones_feasycom(device, flash_conflictivas, temperatura_ffff);
  // A set, so a position with both faults is entered once.
  Posiciones sin_reparar;
  const auto anotar_sin_reparar = [&](const Posiciones& problematicas) {
    for (const auto p : problematicas) {
      if (!reconstruccion.muestras.contains(p)) {
        sin_reparar.insert(p);
      }
    }
  };
  anotar_sin_reparar(flash_conflictivas);
  anotar_sin_reparar(temperatura_ffff);

  auto exportables = device.datos_tree.datos_exportables(sin_reparar, reconstruccion.muestras);
  std::vector<MuestraExportable> out;
  out.reserve(exportables.size());
  for (auto& [pos, dato] : exportables) {
    MuestraExportable muestra{pos, std::move(dato), std::nullopt};
    if (const auto ref = reconstruccion.referencias.find(pos); ref != reconstruccion.referencias.end()) {
      // The original is fetched again because dato has been moved from and may be the repaired
      // copy. The lookup cannot be null: only positions found in the tree were given references.
      muestra.correccion =
          _nota_reconstruccion(pos, *device.datos_tree.obtener(pos), flash_conflictivas.contains(pos), ref->second);
    }
    out.push_back(std::move(muestra));
  }
  return out;
}

}  // namespace tarnel
