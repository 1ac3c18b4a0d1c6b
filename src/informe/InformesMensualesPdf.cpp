/*
 * Makes a month's attachments in two passes: the devices' MACs and names are copied while the
 * store is locked, then each report is generated with that lock released, and a device that yields
 * no attachment is left out.
 */
#include "informe/InformesMensualesPdf.h"

#include "storage/MapaStore.h"
#include "storage/conexion_bd.h"

namespace tarnel {

std::vector<InformesMensuales::Informe> InformesMensualesPdf::informes(int anio, int mes) {
  // The mail worker waits for nobody: another program's lock may be waited out.
  const EsperaBloqueo espera(ESPERA_BLOQUEO_BD_S, nullptr);
  const PeriodoInforme periodo = PeriodoInforme::mes(anio, mes);
  std::vector<std::pair<Mac, std::string>> dispositivos;
  {
    // Held for the copy alone, as making the PDFs takes far longer. A device without a name goes
    // under its MAC in decimal.
    const auto lock = store_.bloquear();
    for (const auto& d : store_.values()) {
      const std::string nombre = d->configuracion.get_nombre();
      dispositivos.emplace_back(d->get_mac(), nombre.empty() ? d->get_mac().to_decimal_string() : nombre);
    }
  }
  std::vector<Informe> out;
  for (const auto& [mac, nombre] : dispositivos) {
    if (auto adjunto = informes_.generar_adjunto(store_, mac, periodo)) {
      out.push_back({nombre, AdjuntoCorreo{adjunto->nombre, "application/pdf",
                                           std::string(adjunto->pdf.constData(), static_cast<std::size_t>(adjunto->pdf.size()))}});
    }
  }
  return out;
}

}  // namespace tarnel
