#pragma once
// The stored JSON forms of configurations, samples and devices: the metadata
// column of the database and the JSON map. Writers put the keys in their fixed
// order; readers look keys up by name, take a default for a missing key,
// ignore unknown keys and read the forms of earlier versions. A value of the
// wrong kind makes a reader throw std::runtime_error naming the key.

#include <rapidjson/document.h>

#include "model/Configuracion.h"
#include "model/DatoT.h"
#include "model/Dispositivo.h"

namespace tarnel {

rapidjson::Document configuracion_to_dict(const Configuracion& configuracion);
Configuracion configuracion_from_dict(const rapidjson::Value& dict);

rapidjson::Document dato_to_dict(const DatoT& dato);
DatoT dato_from_dict(const rapidjson::Value& dict);

// The device without its samples.
rapidjson::Document dispositivo_metadata_to_dict(const Dispositivo& dispositivo);
// The device with "datos_tree" in ascending position order.
rapidjson::Document dispositivo_to_dict(const Dispositivo& dispositivo);
// Reads a metadata or whole device object; the tree holds the pairs of
// "datos_tree" as stored. Calculated times and the last reading are not
// recomputed here.
Dispositivo dispositivo_from_dict(const rapidjson::Value& dict);

}  // namespace tarnel
