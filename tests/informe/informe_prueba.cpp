/*
 * Runs shell commands and captures their output, which is how the PDF readers get a report's text
 * and page count, and builds a temporary data folder with the database that the report service
 * works on. The constructor creates the folders before it opens the store on the database path.
 * After that, guardar puts a logger into the store and saves its settings and samples. The trail
 * and the service are new objects on every call, tied together by the same database path and the
 * same manual clock.
 */
#include "informe_prueba.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include <sys/wait.h>

#include "foundations/constants.h"
#include "foundations/readings.h"

namespace tarnel::test {

std::string salida_de(const std::string& orden, int* estado) {
  std::string out;
  FILE* p = popen(orden.c_str(), "r");
  if (p == nullptr) {
    throw std::runtime_error("no se pudo ejecutar " + orden);
  }
  std::array<char, 4096> buffer{};
  // Appends by the count read, so output longer than the buffer or holding zero bytes arrives
  // whole: 5000 bytes come as 4096 and then 904.
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), p)) > 0;) {
    out.append(buffer.data(), n);
  }
  const int s = pclose(p);
  // A command ended by a signal has no exit status; -1 cannot be confused with a real one, which
  // is 0 to 255.
  if (estado != nullptr) {
    *estado = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  return out;
}

// Inside single quotes the shell takes everything literally except the quote itself, so each quote
// closes the string, adds an escaped one and opens it again: a'b becomes 'a'\''b'.
std::string citado(const std::filesystem::path& ruta) {
  std::string out = "'";
  for (const char c : ruta.string()) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

std::string texto_pdf(const std::filesystem::path& pdf, int pagina) {
  // Page 3 gives " -f 3 -l 3", the same first and last page; 0 leaves both options out.
  const std::string paginas = pagina > 0 ? " -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) : "";
  int estado = -1;
  // Error messages are merged into the text, so that the exception below can carry them.
  std::string texto = salida_de("pdftotext -enc UTF-8 -layout" + paginas + " " + citado(pdf) + " - 2>&1", &estado);
  if (estado != 0) {
    throw std::runtime_error("pdftotext: " + texto);
  }
  return texto;
}

int paginas_pdf(const std::filesystem::path& pdf) {
  const std::string info = salida_de("pdfinfo " + citado(pdf) + " 2>&1");
  const auto p = info.find("Pages:");
  // Skips the six characters of the label; stoi passes over the blanks after it. Without the
  // label, as when pdfinfo fails, the result is -1.
  return p == std::string::npos ? -1 : std::stoi(info.substr(p + 6));
}

CarpetaInforme::CarpetaInforme() : reloj_(std::make_shared<ManualClock>()) {
  std::filesystem::create_directories(datos());
  std::filesystem::create_directories(salida());
  store_ = std::make_unique<MapaStore>(bd());
  store_->seguir_muestras(std::make_shared<CadenaBloques>(auditoria()));
  store_->cargar();
}

std::shared_ptr<RegistroAuditoria> CarpetaInforme::auditoria() const {
  return std::make_shared<RegistroAuditoria>(bd(), AutorAuditoria{"ana", "Ana Pérez", "PC-FRIO"}, reloj_);
}

Mac CarpetaInforme::guardar(const std::string& nombre, std::int64_t tipo, const std::vector<Fila>& filas,
                            std::int64_t alta, std::int64_t baja, const Mac& mac) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac;
  d->configuracion.tipo_dispositivo = tipo;
  d->configuracion.reservado = VERSION_PROTOCOLO_V2;
  d->configuracion.nombre = nombre;
  d->configuracion.umbral_alarma_temp_alta = static_cast<std::int32_t>(alta);
  d->configuracion.umbral_alarma_temp_baja = static_cast<std::int32_t>(baja);
  std::vector<std::int64_t> posiciones;
  for (const Fila& f : filas) {
    DatoT dato;
    dato.temperatura = f.temperatura;
    dato.temperatura_float = temperature_to_float(f.temperatura);
    dato.timestamp = f.hora;
    dato.timestamp_real = true;
    if (f.humedad) {
      dato.humedad = *f.humedad;
      dato.humedad_float = humedad_to_float(*f.humedad);
      dato.tiene_humedad_flag = true;
    }
    d->datos_tree.colocar_cargado(f.posicion, dato);
    posiciones.push_back(f.posicion);
  }
  // One past the last row's position, so the rows must come in ascending order: 0 to 144 gives
  // 145.
  d->configuracion.puntero_flash_ext_dato = filas.empty() ? 0 : filas.back().posicion + 1;
  store_->put(mac, d);
  store_->guardar_dispositivo(*d);
  store_->guardar_datos(*d, posiciones);
  return mac;
}

void CarpetaInforme::registrar_reglas(const Mac& mac, const UmbralesVigentes& reglas) const {
  const HistorialUmbrales historial(bd());
  historial.crear_tabla();
  historial.registrar(mac, reglas);
}

ServicioInformes CarpetaInforme::servicio() const {
  OpcionesInformes o;
  o.ruta_bd = bd();
  o.auditoria = auditoria();
  o.version = "Tarnel 2.3.1";
  o.reloj = reloj_;
  return ServicioInformes(std::move(o));
}

}  // namespace tarnel::test
