/*
 * Runs the export program as a separate process and judges it by what a script would see: exit
 * code, standard output, standard error and the files written. The set-up stores one logger with a
 * day of samples and one with nothing but its start-up record. Each run gets its input from a file
 * and leaves both outputs in files, which are read back once it has ended. The tests go from
 * generating reports, through refused options, to signing and checking the results.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "audit/RegistroAuditoria.h"
#include "foundations/constants.h"
#include "foundations/time_texts.h"
#include "informe/PeriodoInforme.h"
#include "informe/RegistroInformes.h"
#include "informe_prueba.h"
#include "support/build_tree.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

struct Ejecucion {
  // Stays -1 for a run that did not end by a normal exit.
  int codigo = -1;
  std::string salida;
  std::string errores;
};

// The line break that ends the text adds no empty line: "a\nb\n" gives two lines, and empty text
// gives none.
std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> out;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);) {
    out.push_back(l);
  }
  return out;
}

bool contiene(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// tarnel-exportar run as a script runs it, on the fixture's data folder.
class InformeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::int64_t dia = parse_local_time("12/03/2025 00:00:00", "%d/%m/%Y %H:%M:%S").value();
    // Position 0 lies ten minutes before the day; the 144 samples after it run from 00:00 to
    // 23:50.
    std::vector<test::Fila> filas = {{0, dia - 600, test::crudo(5), std::nullopt}};
    for (std::int64_t i = 0; i < 144; ++i) {
      filas.push_back({i + 1, dia + i * 600, test::crudo(4.5), std::nullopt});
    }
    carpeta.guardar("Cámara 1", TIPO_DISPOSITIVO_TEMPERATURA, filas, test::crudo(8), test::crudo(2));
    // Its only row falls on 11 March, inside the month asked for, yet a start-up record is no
    // sample, so this logger gets no report.
    carpeta.guardar("Vacía", TIPO_DISPOSITIVO_TEMPERATURA, {{0, dia - 600, test::crudo(5), std::nullopt}},
                    test::crudo(8), test::crudo(2), Mac({25, 3, 17, 10, 0, 2}));
  }

  Ejecucion ejecutar(const std::vector<std::string>& argumentos, const std::string& entrada = {}) const {
    std::string comando = test::citado(test::in_build_tree(TARNEL_EXPORTAR));
    for (const auto& a : argumentos) {
      // Quoted one by one, so that names with blanks and accents arrive as single arguments.
      comando += " " + test::citado(a);
    }
    const auto fichero_entrada = carpeta.salida() / "stdin";
    // Written even when there is no input: the program then meets the end of the input at once
    // instead of waiting on the terminal.
    std::ofstream(fichero_entrada) << entrada;
    const auto salida = carpeta.salida() / "stdout";
    const auto errores = carpeta.salida() / "stderr";
    comando += " <" + test::citado(fichero_entrada) + " >" + test::citado(salida) + " 2>" + test::citado(errores);
    const int estado = std::system(comando.c_str());
    // The shell hands on the program's exit code; the outputs are read only now, when the command
    // has finished.
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, test::file_bytes(salida), test::file_bytes(errores)};
  }

  std::vector<std::string> comunes() const {
    return {"--datos", carpeta.datos().string(), "--carpeta", destino().string()};
  }
  std::filesystem::path destino() const { return carpeta.salida() / "informes"; }
  std::filesystem::path marzo() const { return destino() / "Cámara 1 - 2025-03-01 a 2025-03-31.pdf"; }

  Ejecucion generar_marzo() const {
    auto a = comunes();
    a.insert(a.end(), {"--formato", "pdf", "--desde", "2025-03-01", "--hasta", "2025-03-31"});
    return ejecutar(a);
  }

  test::CarpetaInforme carpeta;
};

TEST_F(InformeCli, OneReportPerDeviceWithSamplesNamedByItsDays) {
  // A logger without samples is no failure: the code is still 0. Standard output holds just the
  // paths written, and the notice goes to standard error.
  const auto r = generar_marzo();
  EXPECT_EQ(r.codigo, 0) << r.errores;
  EXPECT_EQ(lineas(r.salida), std::vector<std::string>{marzo().string()});
  EXPECT_TRUE(contiene(r.errores, "«Vacía»: No hay muestras entre el 01/03/2025 y el 31/03/2025.")) << r.errores;
  EXPECT_TRUE(contiene(test::texto_pdf(marzo()), "Informe de temperatura"));
  // Noted in the trail, so that it can be checked and signed.
  const auto entrada = RegistroAuditoria(carpeta.bd()).ultima(accion_auditoria::INFORME);
  ASSERT_TRUE(entrada);
  EXPECT_TRUE(contiene(entrada->detalle, "\"desde\":\"2025-03-01\""));
}

TEST_F(InformeCli, WithoutDaysItIsTheLastWholeMonth) {
  auto a = comunes();
  a.insert(a.end(), {"--formato", "pdf", "--dispositivo", "Vacía"});
  const auto r = ejecutar(a);
  EXPECT_EQ(r.codigo, 0) << r.errores;
  // The program runs on the real clock, not on the fixture's, so the expected month comes from the
  // current time: a run in May names 1 to 30 April. The logger without samples makes the notice
  // appear whatever month that is.
  const auto mes = PeriodoInforme::mes_anterior(timestamp_now());
  EXPECT_TRUE(contiene(r.errores, "No hay muestras entre el " + mes.desde().texto() + " y el " + mes.hasta().texto()))
      << r.errores;
}

TEST_F(InformeCli, RefusesDaysThatAreNoPeriodAndOptionsOutOfPlace) {
  struct Caso {
    std::vector<std::string> argumentos;
    const char* error;
  };
  // A day that does not exist, a period that ends before it begins, options without the one they
  // belong to, a signature without a meaning and one with an unknown meaning.
  const std::vector<Caso> casos = {
      {{"--formato", "pdf", "--desde", "2025-02-30"}, "«2025-02-30» no es una fecha AAAA-MM-DD"},
      {{"--formato", "pdf", "--desde", "2025-03-10", "--hasta", "2025-03-01"}, "después de su último día"},
      {{"--desde", "2025-03-01"}, "--desde y --hasta solo sirven con --formato pdf"},
      {{"--significado", "Aprobado"}, "solo sirven con --firmar"},
      {{"--firmar", "x.pdf"}, "--firmar necesita --significado"},
      {{"--firmar", "x.pdf", "--significado", "Leído"}, "Leído"},
  };
  for (const Caso& c : casos) {
    auto a = comunes();
    a.insert(a.end(), c.argumentos.begin(), c.argumentos.end());
    const auto r = ejecutar(a);
    // Code 2 is for a wrong command line; a refused signature or a failed check gives 1, as the
    // next test shows.
    EXPECT_EQ(r.codigo, 2) << c.error;
    EXPECT_TRUE(contiene(r.errores, c.error)) << r.errores;
  }
  // The options are refused before the destination folder is created.
  EXPECT_FALSE(std::filesystem::exists(destino()));
}

TEST_F(InformeCli, SignsWithThePasswordFromTheStandardInputAndChecksEachFile) {
  ASSERT_EQ(generar_marzo().codigo, 0);
  const std::vector<std::string> datos = {"--datos", carpeta.datos().string()};
  // Takes the options by value and puts the data folder in front. No destination is given in these
  // runs.
  const auto con = [&](std::vector<std::string> mas) {
    mas.insert(mas.begin(), datos.begin(), datos.end());
    return mas;
  };
  // First use: the password given sets it.
  auto r = ejecutar(con({"--firmar", marzo().string(), "--significado", "Aprobado", "--firmante", "Ana Pérez",
                         "--motivo", "Cierre de marzo"}),
                    "frio-seguro-1\n");
  ASSERT_EQ(r.codigo, 0) << r.errores;
  // Without a destination the signed file lands beside the report it was made from.
  const std::filesystem::path firmado = destino() / "Cámara 1 - 2025-03-01 a 2025-03-31 - firma 1.pdf";
  EXPECT_EQ(lineas(r.salida), std::vector<std::string>{firmado.string()});
  EXPECT_TRUE(contiene(r.errores, "Contraseña de firma establecida para Ana Pérez"));
  EXPECT_TRUE(contiene(test::texto_pdf(firmado), "Cierre de marzo"));

  // The password is set by now, so another one counts as wrong instead of setting it anew.
  r = ejecutar(con({"--firmar", firmado.string(), "--significado", "Verificado", "--firmante", "Ana Pérez"}),
               "otra-clave\n");
  EXPECT_EQ(r.codigo, 1);
  EXPECT_TRUE(contiene(r.errores, "Ana Pérez: contraseña de firma incorrecta (2 intentos más antes del bloqueo)"))
      << r.errores;

  // Signing wrote a new file and left the original as it was generated, so both pass, each with
  // its own last event.
  r = ejecutar(con({"--verificar-informe", marzo().string()}));
  EXPECT_EQ(r.codigo, 0) << r.errores;
  EXPECT_TRUE(contiene(r.salida, "Informe sin cambios desde su generación el ")) << r.salida;
  r = ejecutar(con({"--verificar-informe", firmado.string()}));
  EXPECT_EQ(r.codigo, 0) << r.errores;
  EXPECT_TRUE(contiene(r.salida, "Informe sin cambios desde la firma de Ana Pérez (Aprobado) el ")) << r.salida;

  std::string bytes = test::file_bytes(firmado);
  // Flips one bit of one byte, a third of the way into the file.
  bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x20);
  const auto cambiado = carpeta.salida() / "cambiado.pdf";
  std::ofstream(cambiado, std::ios::binary) << bytes;
  r = ejecutar(con({"--verificar-informe", cambiado.string()}));
  // The verdict is the whole of standard output, and the code lets a script tell it from a good
  // one.
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.salida, "Informe desconocido o modificado\n");
}

}  // namespace
}  // namespace tarnel
