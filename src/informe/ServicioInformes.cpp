/*
 * Generates PDF reports of a device's readings, signs them and tells whether a file is still as it
 * was written. Generation copies the readings under the store's lock, adds alarm rules, excursions
 * and seals from the database, turns the result into JSON and draws the PDF from that JSON.
 * Signing finds a file by its SHA-256, checks the signer and draws the stored content again with
 * the signatures added. In both cases the trail is noted before the file is written. Without a
 * database, reports are still generated, but they are not noted and cannot be signed.
 */
#include "informe/ServicioInformes.h"

#include <QTimeZone>

#include <algorithm>
#include <fstream>

#include "alarms/AlmacenAlarmas.h"
#include "alarms/AlmacenReconocimientos.h"
#include "alarms/HistorialUmbrales.h"
#include "audit/DetalleAuditoria.h"
#include "audit/resumen_hex.h"
#include "chart/SeriesReducer.h"
#include "foundations/FicheroTemporal.h"
#include "foundations/byte_helpers.h"
#include "foundations/folders.h"
#include "foundations/lectura_fichero.h"
#include "foundations/time_texts.h"
#include "informe/PdfInforme.h"
#include "informe/RedaccionInforme.h"
#include "reports/LecturasRegistro.h"
#include "reports/muestras_exportables.h"
#include "reports/nombre_fichero.h"
#include "storage/MapaStore.h"

namespace tarnel {

// A report drawn in memory, before its file or its trail entry exists. `contenido` is `json`
// parsed back, and `pdf` carries no signatures yet.
struct ServicioInformes::Producido {
  ContenidoInforme contenido;
  std::string json;
  PdfInforme::Resultado pdf;
  Mac mac;
};

namespace {

ByteView bytes_de(const QByteArray& b) {
  return as_bytes(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
}

// Writes through a temporary file that is confirmed only after every byte went out; a failed write
// throws before confirmar().
void escribir(const std::filesystem::path& ruta, const QByteArray& bytes) {
  FicheroTemporal temporal(ruta);
  {
    // The inner block closes the stream before confirmar(). The flush comes before the check
    // because a buffered write may fail only when it reaches the disk.
    std::ofstream out(temporal.ruta(), std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    out.flush();
    if (!out) {
      throw std::runtime_error("No se pudo escribir " + path_text(ruta));
    }
  }
  temporal.confirmar();
}

// The chart's view of the period: every pixel column of the page's plot.
ChartView vista_de(const PeriodoInforme& periodo, bool con_humedad) {
  const ChartPainter pintor(PdfInforme::fuentes_grafica());
  const double ancho = pintor.plot_width(PdfInforme::area_grafica(), con_humedad);
  // fin() is the first second after the period, so the view ends one second earlier: a period from
  // 1000 to 2000 is drawn from 1000 to 1999. At least one column is asked for, even if the plot's
  // width truncates to 0.
  return {periodo.inicio(), periodo.fin() - 1, std::max(1, static_cast<int>(ancho))};
}

std::string usuario_de(const AutorAuditoria& a) {
  return a.nombre_completo.empty() ? a.usuario : a.usuario + " (" + a.nombre_completo + ")";
}

}  // namespace

// Fills in the options left empty so that the methods can use them unchecked. The clock comes
// first because the default audit register receives it. `sellar` and `verificacion` may stay empty
// and are tested where they are used.
ServicioInformes::ServicioInformes(OpcionesInformes opciones) : opciones_(std::move(opciones)) {
  if (!opciones_.reloj) {
    opciones_.reloj = system_clock();
  }
  if (!opciones_.auditoria) {
    opciones_.auditoria = std::make_shared<RegistroAuditoria>(opciones_.ruta_bd, autor_del_sistema(), opciones_.reloj);
  }
  if (!opciones_.log) {
    opciones_.log = [](const std::string&) {};
  }
}

// Looked up on each call, so a database created after the service is noticed.
bool ServicioInformes::con_base() const { return std::filesystem::exists(opciones_.ruta_bd); }

// The lock is held for as long as the device is used. An unknown device gives an empty name.
std::string ServicioInformes::nombre_fichero(MapaStore& store, const Mac& mac, const PeriodoInforme& periodo) const {
  const auto lock = store.bloquear();
  const auto device = store.obtener(mac);
  return device ? periodo.nombre_fichero(nombre_base_exportacion(*device, store.values())) : std::string();
}

bool ServicioInformes::tiene_muestras(MapaStore& store, const Mac& mac, const PeriodoInforme& periodo) const {
  const auto lock = store.bloquear();
  const auto device = store.obtener(mac);
  if (!device) {
    return false;
  }
  bool alguna = false;
  // Returning false ends the walk at the first sample that counts. `alguna` is assigned anew for
  // each sample, so going on after a match could lose it.
  device->datos_tree.tree().for_each([&](std::int64_t, const DatoT& d) {
    alguna = !d.es_marca() && d.tiene_timestamp_usable() && periodo.contiene(d.get_timestamp_efectivo());
    return !alguna;
  });
  return alguna;
}

// Gathers the data and draws the unsigned PDF; noting the report and writing its file are left to
// the callers. An unknown device throws, while a period without samples returns nothing.
std::optional<ServicioInformes::Producido> ServicioInformes::producir(MapaStore& store, const Mac& mac,
                                                                       const PeriodoInforme& periodo) const {
  DatosInforme d;
  d.periodo = periodo;
  d.identificador = mac.to_decimal_string();
  std::int64_t alta = 0;
  std::int64_t baja = 0;
  {
    // Copied under the lock; everything else is read and drawn without it.
    const auto lock = store.bloquear();
    const auto device = store.obtener(mac);
    if (!device) {
      throw std::runtime_error("No existe el dispositivo " + mac.to_decimal_string());
    }
    const Configuracion& cfg = device->configuracion;
    d.nombre = cfg.get_nombre().empty() ? d.identificador : cfg.get_nombre();
    // Either sign is enough: a device configured for humidity, or readings that already contain
    // it.
    d.con_humedad = cfg.es_dispositivo_temp_hum() || _hay_datos_con_humedad(*device);
    alta = cfg.umbral_alarma_temp_alta;
    baja = cfg.umbral_alarma_temp_baja;
    d.muestras = _preparar_muestras_exportables(*device);
    // The same test as in tiene_muestras: marks and samples without a usable time do not count.
    // The copy holds the whole record, so it being non-empty says nothing about the period.
    const bool alguna = std::any_of(d.muestras.begin(), d.muestras.end(), [&](const MuestraExportable& m) {
      return !m.dato.es_marca() && m.dato.tiene_timestamp_usable() && periodo.contiene(m.dato.get_timestamp_efectivo());
    });
    if (!alguna) {
      return std::nullopt;
    }
    // The chart uses the limits in force now, even for an old period; the rules over time go
    // separately into `reglas`.
    d.grafica.sujeto = {d.nombre, alta, baja, d.con_humedad};
    d.grafica.vista = vista_de(periodo, d.con_humedad);
    SeriesReducer reductor;
    reductor.update(device->datos_tree, d.grafica.vista, UmbralesExcursion{alta, baja, 0}, d.con_humedad);
    d.grafica.serie = reductor.series();
    d.grafica.segundos_columna = reductor.column_width();
  }
  const bool base = con_base();
  // Without a database these stay at their defaults, and the rules are worked out from an empty
  // history and the current limits.
  AjustesAlarma ajustes;
  TramosUmbrales historial;
  if (base) {
    ajustes = AlmacenAlarmas(opciones_.ruta_bd).ajustes(mac);
    historial = HistorialUmbrales(opciones_.ruta_bd).tramos(mac);
    for (auto& n : AlmacenReconocimientos(opciones_.ruta_bd).excursiones(mac)) {
      const TramoExcursion t = n.tramo();
      // Keeps the excursions that share at least one second with the period. For a period from
      // 1000 to 2000, one from 900 to 1000 is out, one from 900 to 1001 is in, and one starting at
      // 2000 is out. One still open counts as ending at fin(), so it is in whenever it began
      // before then.
      if (t.inicio < periodo.fin() && t.fin.value_or(periodo.fin()) > periodo.inicio()) {
        d.numeradas.push_back(std::move(n));
      }
    }
  }
  d.reglas = reglas_o_actuales(historial, alta, baja, ajustes);

  IntegridadInforme& integridad = d.integridad;
  if (base) {
    // Two seals: the newest up to the period's end, and one for the moment of generation, made now
    // if `sellar` is set.
    integridad.al_final = ultimas_cabezas(opciones_.ruta_bd, periodo.fin());
    integridad.al_generar = opciones_.sellar ? opciones_.sellar() : ultimas_cabezas(opciones_.ruta_bd);
    // A check that cannot be completed does not stop the report: the reason is kept and goes into
    // it in place of a result.
    try {
      integridad.verificacion =
          verificar_registro(opciones_.ruta_bd, opciones_.verificacion ? opciones_.verificacion() : OpcionesVerificacion{});
    } catch (const std::exception& e) {
      integridad.sin_verificar = e.what();
    }
  } else {
    integridad.sin_verificar = "esta carpeta de datos no tiene base de datos ni registro de auditoría";
  }

  d.generado = opciones_.reloj->wall_seconds();
  d.version = opciones_.version;
  const AutorAuditoria& autor = opciones_.auditoria->autor();
  d.equipo = autor.equipo;
  d.usuario = usuario_de(autor);
  d.zona = QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString();

  Producido p;
  p.mac = mac;
  const ContenidoInforme redactado = redactar_informe(d);
  p.json = contenido_a_json(redactado);
  // Drawn from what is kept, so that a signature's drawing is this one's.
  p.contenido = contenido_de_json(p.json);
  p.pdf = PdfInforme::escribir(p.contenido, {}, QString::fromStdString(opciones_.version));
  return p;
}

std::optional<ServicioInformes::Escrito> ServicioInformes::generar(MapaStore& store, const Mac& mac,
                                                                   const PeriodoInforme& periodo,
                                                                   const std::filesystem::path& ruta) const {
  auto p = producir(store, mac, periodo);
  if (!p) {
    return std::nullopt;
  }
  // Taken over the exact bytes written below, since this digest is the only key by which firmar
  // and comprobar find the file later.
  const Resumen sha = sha256(bytes_de(p->pdf.pdf));
  if (con_base()) {
    // Noted before the file is there: a report on disk is always one the trail knows.
    const RegistroInformes registro(opciones_.auditoria);
    registro.crear_tablas();
    registro.anotar_generacion(mac, p->contenido, p->json, ruta, sha, p->pdf.paginas);
  }
  escribir(ruta, p->pdf.pdf);
  opciones_.log("Informe PDF generado: " + path_text(ruta) + " | sha256=" + a_hex(sha));
  return Escrito{ruta, sha, p->pdf.paginas, 0};
}

// Like generar, but it returns the bytes instead of writing a file. For an unknown device the name
// comes back empty and producir then throws.
std::optional<ServicioInformes::Adjunto> ServicioInformes::generar_adjunto(MapaStore& store, const Mac& mac,
                                                                           const PeriodoInforme& periodo) const {
  const std::string nombre = nombre_fichero(store, mac, periodo);
  auto p = producir(store, mac, periodo);
  if (!p) {
    return std::nullopt;
  }
  // An attachment has no path, so the trail gets "correo: " and the file name. Its digest is noted
  // as for a file, so a saved copy can also be signed and checked.
  if (con_base()) {
    const RegistroInformes registro(opciones_.auditoria);
    registro.crear_tablas();
    registro.anotar_generacion(mac, p->contenido, p->json, "correo: " + nombre, sha256(bytes_de(p->pdf.pdf)),
                               p->pdf.paginas);
  }
  return Adjunto{nombre, p->pdf.pdf};
}

bool ServicioInformes::firmante_conocido(const std::string& nombre) const {
  return con_base() && Firmantes(opciones_.ruta_bd, opciones_.reloj).existe(nombre);
}

// Names the signed file after its origin and the number of signatures. The last " - firma " (9
// characters) is removed only when nothing but digits follows: "Enero - firma 2" with 3 signatures
// gives "Enero - firma 3.pdf", while "Enero - firma dos" keeps its whole name.
std::filesystem::path ServicioInformes::destino_firma(const std::filesystem::path& origen, std::size_t firmas) {
  std::string base = path_text(origen.stem());
  // "… - firma 2" signed again is "… - firma 3", not "… - firma 2 - firma 3".
  if (const auto marca = base.rfind(" - firma "); marca != std::string::npos &&
                                                  marca + 9 < base.size() &&
                                                  std::all_of(base.begin() + static_cast<std::ptrdiff_t>(marca + 9),
                                                              base.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    base.resize(marca);
  }
  const std::string nombre = base + " - firma " + std::to_string(firmas);
  std::filesystem::path destino = origen.parent_path() / path_from_text(nombre + ".pdf");
  // Two people signing the same version: neither file is overwritten.
  for (int n = 2; std::filesystem::exists(destino); ++n) {
    // The counter starts at 2, so the first clash gives "Enero - firma 3 (2).pdf".
    destino = origen.parent_path() / path_from_text(nombre + " (" + std::to_string(n) + ").pdf");
  }
  return destino;
}

// Refusals the user can act on are thrown as RechazoInforme; an unreadable file or missing content
// is a std::runtime_error. The file and the reason are checked before the signer, so a refused
// file never registers a new signer.
ServicioInformes::Escrito ServicioInformes::firmar(const Firma& firma) const {
  if (std::find(SIGNIFICADOS_FIRMA.begin(), SIGNIFICADOS_FIRMA.end(), firma.significado) == SIGNIFICADOS_FIRMA.end()) {
    throw RechazoInforme("Significado de la firma «" + firma.significado + "»: debe ser Revisado, Aprobado o Verificado");
  }
  // The normalised name is the one used from here on, for the lookup, the password check, the PDF
  // and the trail.
  const std::string nombre = Firmantes::normalizar(firma.firmante);
  if (nombre.empty()) {
    throw RechazoInforme("Falta el nombre de quien firma");
  }
  if (!con_base()) {
    throw RechazoInforme("Esta carpeta de datos no tiene base de datos: no hay informes que firmar");
  }
  const auto bytes = leer_fichero(firma.origen);
  if (!bytes) {
    throw std::runtime_error("No se pudo leer " + path_text(firma.origen));
  }
  const Resumen sha_origen = sha256(as_bytes(*bytes));
  const RegistroInformes registro(opciones_.auditoria);
  // Any changed byte gives another digest, so an edited copy is unknown here, whatever its name.
  const auto version = registro.buscar(sha_origen);
  if (!version) {
    throw RechazoInforme(std::string(TEXTO_INFORME_DESCONOCIDO) +
                         ": solo se firma un informe que Tarnel generó o firmó, tal como lo escribió");
  }
  if (firma.motivo.empty() && opciones_.auditoria->motivo_obligatorio()) {
    throw RechazoInforme("Falta el motivo de la firma");
  }
  std::optional<Mac> mac;
  try {
    mac = Mac::from_decimal_string(version->dispositivo);
  } catch (const std::invalid_argument&) {
    // An entry without its device still signs; the new entry names none either.
  }
  const Firmantes firmantes(opciones_.ruta_bd, opciones_.reloj);
  firmantes.crear_tabla();
  // A name not seen before is registered with the password given, so the first signature sets it.
  // A name or password that dar_de_alta rejects becomes a refusal with its message.
  if (!firmantes.existe(nombre)) {
    try {
      firmantes.dar_de_alta(nombre, firma.contrasena);
    } catch (const std::invalid_argument& e) {
      throw RechazoInforme(e.what());
    }
    opciones_.auditoria->anotar(accion_auditoria::FIRMANTE, std::nullopt,
                                DetalleAuditoria().con("firmante", nombre).json());
  } else {
    const auto c = firmantes.comprobar(nombre, firma.contrasena);
    if (c.resultado != Firmantes::Resultado::correcta) {
      const std::string texto = Firmantes::texto(c, nombre);
      // Only the attempt that starts a lock is logged and noted here; other failed attempts just
      // end in the refusal below.
      if (c.bloqueo_nuevo) {
        opciones_.log("Firma bloqueada | " + texto);
        opciones_.auditoria->anotar(accion_auditoria::FIRMANTE_BLOQUEADO, mac,
                                    DetalleAuditoria().con("firmante", nombre).con("hasta", c.hasta.value_or(0)).json());
      }
      throw RechazoInforme(texto);
    }
  }
  // The content comes from the database, checked against the trail's digest, and not from the PDF
  // being signed.
  const ContenidoInforme contenido = contenido_de_json(registro.contenido(*version));
  // Earlier signatures are kept and the new one goes last, where anotar_firma and comprobar expect
  // it. Signing a file with 2 signatures gives 3, which is also the number in its default name.
  std::vector<FirmaInforme> firmas = version->firmas;
  firmas.push_back({nombre, opciones_.reloj->wall_seconds(), firma.significado, firma.motivo});
  const auto pdf = PdfInforme::escribir(contenido, firmas, QString::fromStdString(opciones_.version));
  const Resumen sha = sha256(bytes_de(pdf.pdf));
  const std::filesystem::path destino = firma.destino ? *firma.destino : destino_firma(firma.origen, firmas.size());
  // Noted before the file is written, as in generar: if the write fails, the trail has an entry
  // without a file, never a signed file without an entry.
  registro.anotar_firma(mac, *version, sha_origen, firmas, destino, sha, pdf.paginas, firma.motivo);
  escribir(destino, pdf.pdf);
  opciones_.log("Informe PDF firmado: " + path_text(destino) + " | firmante=" + nombre + " | " + firma.significado +
                " | sha256=" + a_hex(sha));
  return {destino, sha, pdf.paginas, static_cast<int>(firmas.size())};
}

// Nothing means that the file is unknown or that there is no database to ask. The file is read
// first, so an unreadable one throws in either case.
std::optional<std::string> ServicioInformes::comprobar(const std::filesystem::path& fichero) const {
  const auto bytes = leer_fichero(fichero);
  if (!bytes) {
    throw std::runtime_error("No se pudo leer " + path_text(fichero));
  }
  if (!con_base()) {
    return std::nullopt;
  }
  const auto version = RegistroInformes(opciones_.auditoria).buscar(sha256(as_bytes(*bytes)));
  if (!version) {
    return std::nullopt;
  }
  // The newest signature is the one that wrote this file, so it is the one named. The time shown
  // is that of the audit entry. A signed version whose signatures could not be read falls through
  // to the generation text.
  if (version->firmada && !version->firmas.empty()) {
    const FirmaInforme& f = version->firmas.back();
    return "Informe sin cambios desde la firma de " + f.nombre + " (" + f.significado + ") el " +
           timestamp_to_string(version->hora);
  }
  return "Informe sin cambios desde su generación el " + timestamp_to_string(version->hora);
}

}  // namespace tarnel
