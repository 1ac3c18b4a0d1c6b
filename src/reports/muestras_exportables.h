#pragma once
// The one preparation every export runs: calculated times recomputed, the
// positions damaged by two FeasyCom firmware faults repaired from valid
// neighbours where possible (left out otherwise), and the general export rule.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "model/DatoT.h"
#include "model/DatosTree.h"
#include "model/Dispositivo.h"
#include "reports/MuestraExportable.h"

namespace tarnel {

using Posiciones = DatosTree::Posiciones;
using ParReferencias = std::pair<std::int64_t, std::int64_t>;

struct ReconstruccionFeasycom {
  std::map<std::int64_t, DatoT> muestras;
  std::map<std::int64_t, ParReferencias> referencias;
};

bool _temperatura_no_exportable(const DatoT& dato);
bool _humedad_no_exportable(const DatoT& dato);
bool _es_vecino_valido_reconstruccion(const DatoT* dato);
bool _hay_datos_con_humedad(const Dispositivo& device);
bool _es_dispositivo_feasycom(const Dispositivo& device);

// Positions a page-program fault of early FeasyCom firmware can damage (6-byte blocks only).
Posiciones _posiciones_flash_conflictivas(const Dispositivo& device);
// Positions whose raw temperature is the FeasyCom failure value 0xFFFF.
Posiciones _posiciones_temperatura_ffff_feasycom(const Dispositivo& device);

std::optional<ParReferencias> _seleccionar_referencias_reconstruccion(const DatosTree& tree, std::int64_t posicion,
                                                                      const Posiciones& problematicas,
                                                                      bool permitir_unilaterales);
ReconstruccionFeasycom _reconstruir_posiciones_feasycom(const Dispositivo& device, const Posiciones& flash_conflictivas,
                                                        const Posiciones& temperatura_ffff);
// The note a rebuilt sample carries in the workbook.
std::string _nota_reconstruccion(std::int64_t posicion, const DatoT& original, bool conflicto_flash,
                                 const ParReferencias& referencias);

// Ascending by position. Rewrites the calculated times of the device's tree and
// nothing else; the caller holds the device lock for the whole call.
std::vector<MuestraExportable> _preparar_muestras_exportables(Dispositivo& device);

}  // namespace tarnel
