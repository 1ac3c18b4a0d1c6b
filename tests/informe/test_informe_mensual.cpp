#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundations/time_texts.h"
#include "informe/InformesMensualesPdf.h"
#include "informe_prueba.h"
#include "notify/CanalCorreo.h"
#include "support/eventually.h"
#include "support/qt/QtTestApplication.h"
#include "support/smtp/ServidorSmtp.h"

namespace tarnel {
namespace {

using test::crudo;
using test::Fila;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// The settings name no password, so nothing is ever asked of a store.
class SinSecretos final : public SecretStore {
 public:
  std::string proteger(const std::string&, const std::string&) override { throw std::runtime_error("sin almacén"); }
  std::string recuperar(const std::string&, std::string_view) override { throw std::runtime_error("sin almacén"); }
  bool reconoce(std::string_view) const override { return false; }
};

std::int64_t local(const char* texto) { return parse_local_time(texto, "%d/%m/%Y %H:%M:%S").value(); }

// Hourly samples of one local day.
std::vector<Fila> dia(const char* inicio, double grados) {
  std::vector<Fila> out{{0, local(inicio) - 3600, crudo(grados), std::nullopt}};
  for (std::int64_t h = 0; h < 24; ++h) {
    out.push_back({h + 1, local(inicio) + h * 3600, crudo(grados), std::nullopt});
  }
  return out;
}

// The mail channel with the real reports, on the first day of April: March's
// report of the logger that has samples in it goes attached, drawn from the
// store as the window draws it and known to the trail as generated; the one
// with samples only in April gets none.
TEST(InformeMensual, LastMonthsReportOfEachLoggerWithSamplesGoesAttachedAndChecksOut) {
  test::ensure_qt_application();
  test::CarpetaInforme carpeta;
  const Mac camara = carpeta.guardar("Cámara 1", 1, dia("12/03/2025 00:00:00", 4.0), crudo(8), crudo(2));
  carpeta.guardar("Sala nueva", 1, dia("02/04/2025 00:00:00", 20.0), crudo(25), crudo(15), Mac({25, 3, 17, 10, 0, 2}));
  const ServicioInformes servicio = carpeta.servicio();

  test::ServidorSmtp servidor(carpeta.salida());
  auto ajustes = servidor.ajustes();
  ajustes.informe_mensual = true;
  FicheroAjustesCorreo(carpeta.datos() / "correo.json", nullptr).escribir(ajustes);
  OpcionesCanalCorreo o;
  o.ruta_ajustes = carpeta.datos() / "correo.json";
  o.secretos = std::make_shared<SinSecretos>();
  o.reloj = std::make_shared<test::ManualClock>(1000.0, local("01/04/2025 00:05:00"));
  std::vector<std::string> lineas;
  std::mutex lineas_mutex;
  o.log = [&](const std::string& l) {
    const std::lock_guard lock(lineas_mutex);
    lineas.push_back(l);
  };
  o.informes = std::make_shared<InformesMensualesPdf>(carpeta.store(), servicio);
  CanalCorreo canal(std::move(o));
  canal.iniciar();

  const auto recibidos = servidor.esperar(1);
  ASSERT_THAT(recibidos, SizeIs(1));
  const auto& correo = recibidos[0];
  EXPECT_EQ(correo.asunto, "[Tarnel] Informe mensual de Cámara 1: 03/2025");
  ASSERT_THAT(correo.adjuntos, SizeIs(1));
  const auto& pdf = correo.adjuntos[0];
  EXPECT_EQ(pdf.nombre, servicio.nombre_fichero(carpeta.store(), camara, PeriodoInforme::mes(2025, 3)));
  EXPECT_THAT(pdf.nombre, HasSubstr("Cámara 1"));
  EXPECT_EQ(pdf.tipo, "application/pdf");
  EXPECT_THAT(correo.cuerpo, HasSubstr("«" + pdf.nombre + "»"));

  // The attachment as the recipient saves it: the month's report, unchanged since its generation.
  const auto fichero = carpeta.salida() / "adjunto.pdf";
  std::ofstream(fichero, std::ios::binary) << pdf.datos;
  const std::string texto = test::texto_pdf(fichero);
  EXPECT_THAT(texto, HasSubstr("Informe de temperatura"));
  EXPECT_THAT(texto, HasSubstr("Cámara 1"));
  EXPECT_THAT(texto, HasSubstr("01/03/2025"));
  EXPECT_THAT(texto, HasSubstr("31/03/2025"));
  const auto estado = servicio.comprobar(fichero);
  ASSERT_TRUE(estado.has_value());
  EXPECT_THAT(*estado, HasSubstr("Informe sin cambios desde su generación el "));

  // The month is not asked again: nothing more goes once the calendar has looked again.
  const std::uint64_t antes = canal.revisiones();
  EXPECT_TRUE(test::eventually(
      [&] {
        canal.despertar();
        return canal.revisiones() >= antes + 2 && canal.pendientes() == 0;
      },
      std::chrono::seconds(30)));
  EXPECT_THAT(servidor.recibidos(), SizeIs(1));
  canal.parar();
  const std::lock_guard lock(lineas_mutex);
  for (const auto& l : lineas) {
    EXPECT_THAT(l, ::testing::Not(HasSubstr("Informe mensual no enviado"))) << l;
  }
}

}  // namespace
}  // namespace tarnel
