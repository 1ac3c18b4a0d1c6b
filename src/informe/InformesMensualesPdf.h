#pragma once
// Last month's PDF report of each device, for the monthly e-mails: the
// reports the window writes, drawn in memory and noted in the audit trail
// under the attachment's name, so that a recipient can have a copy checked.

#include <memory>
#include <vector>

#include "informe/ServicioInformes.h"
#include "notify/CanalCorreo.h"

namespace tarnel {

class MapaStore;

class InformesMensualesPdf final : public InformesMensuales {
 public:
  // Both must outlive the mail channel's worker.
  InformesMensualesPdf(MapaStore& store, const ServicioInformes& informes) : store_(store), informes_(informes) {}

  // The devices without a sample in the month have none. Throws when one cannot be made.
  std::vector<Informe> informes(int anio, int mes) override;

 private:
  MapaStore& store_;
  const ServicioInformes& informes_;
};

}  // namespace tarnel
