// The logger half of tarnel-simulador: the command-line form of a logger, and
// the program itself driving a demo download of two loggers into the engine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "SistemaPty.h"
#include "foundations/constants.h"
#include "logger_argument.h"
#include "model/DatoT.h"
#include "support/build_tree.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the child
// inherits the environment of the test.
extern char** environ;

namespace tarnel::test {
namespace {

TEST(EspecificacionRegistrador, ReadsTypeIdentifierRecordsAndOptions) {
  // Type, identifier and record count come first, in fixed order; the options follow. Thresholds
  // are raw 1/128 degree values, so 3200 is 25.0 and -64 is -0.5. A repeated marca adds to the
  // list instead of replacing the earlier one.
  const auto o = sim::parse_logger_argument(
      "temphum:250317000002:1500:v2:rapido:bat=175:alta=3200:baja=-64:pagina=20:"
      "marca=10:marca=99:sin-arranque");
  EXPECT_EQ(o.tipo, sim::LoggerKind::temp_hum);
  EXPECT_EQ(o.mac, Mac::from_decimal_string("250317000002"));
  EXPECT_EQ(o.registros, 1500);
  EXPECT_EQ(o.reservado, VERSION_PROTOCOLO_V2);
  EXPECT_TRUE(o.rapido);
  EXPECT_EQ(o.lectura_bat, 175);
  EXPECT_EQ(o.umbral_alarma_temp_alta, 3200);
  EXPECT_EQ(o.umbral_alarma_temp_baja, -64);
  EXPECT_EQ(o.registros_por_pagina, 20);
  EXPECT_EQ(o.marcas_periodo, (std::vector<std::int64_t>{10, 99}));
  EXPECT_FALSE(o.registro_arranque);

  const auto t = sim::parse_logger_argument("temp:250317000001:2000:feasycom");
  EXPECT_EQ(t.tipo, sim::LoggerKind::temperatura);
  EXPECT_EQ(t.reservado, MARCA_CONFIG_FEASYCOM);
  EXPECT_FALSE(t.rapido);
}

// Scripted readings: excursions and runs of codes in the flash, the live
// temperature of the check-ins, and the times of the records.
TEST(EspecificacionRegistrador, ScriptsTheFlashAndTheLiveReadings) {
  // An excursion reads start+count@value: 200+36@32767 covers records 200 to 235.
  const auto o = sim::parse_logger_argument(
      "temp:250317000001:300:exc=100+75@1152:exc=200+36@32767:actual=1152:vivo=1152,947,32767:inicio=1742130000:"
      "intervalo=300");
  ASSERT_EQ(o.excursiones.size(), 2U);
  EXPECT_EQ(o.excursiones[0].desde, 100);
  EXPECT_EQ(o.excursiones[0].registros, 75);
  EXPECT_EQ(o.excursiones[0].temperatura, 1152);
  EXPECT_EQ(o.temperatura_actual, 1152);
  EXPECT_EQ(o.temperaturas_en_vivo, (std::vector<std::int64_t>{1152, 947, 32767}));
  EXPECT_EQ(o.primer_instante, 1742130000);
  EXPECT_EQ(o.intervalo_segundos, 300);

  sim::SimulatedLogger logger(o);
  // A run of a code is that code, record after record; the times follow the interval.
  for (const std::int64_t p : {200, 235}) {
    // The first and the last record of the run, so an error of one at either end shows.
    EXPECT_EQ(DatoT::from_bytes(logger.registro(p)).temperatura, 32767) << p;
  }
  // Record 236 is the first after the run. Sensor codes start at 32752, so a lower value is an
  // ordinary temperature again.
  EXPECT_EQ(DatoT::from_bytes(logger.registro(236)).temperatura < 32752, true);
  EXPECT_EQ(DatoT::from_bytes(logger.registro(2)).timestamp, 1742130000 + 2 * 300);
  // Each check-in takes the next live reading; the last one stays.
  const auto en_vivo = [&] { return from_signed(subarray(logger.paquete_configuracion(), 7, 2)); };
  // Every call builds a new check-in packet and uses up one reading, so these expectations depend
  // on their order. The temperature is the signed pair of bytes at offset 7.
  EXPECT_EQ(en_vivo(), 1152);
  EXPECT_EQ(en_vivo(), 947);
  EXPECT_EQ(en_vivo(), 32767);
  EXPECT_EQ(en_vivo(), 32767);
}

// A cold room's records: the generated pattern from the base on, 4 °C wide.
TEST(EspecificacionRegistrador, TheRecordsStartAtTheBaseTemperature) {
  const auto o = sim::parse_logger_argument("temp:250317000001:600:base=384");
  // 384 / 128 = 3.0 degrees, and 512 steps are 4 degrees, so the values allowed below run from 384
  // to 895.
  EXPECT_EQ(o.temperatura_base, 384);
  sim::SimulatedLogger logger(o);
  for (std::int64_t p = 1; p < 600; ++p) {
    const auto t = DatoT::from_bytes(logger.registro(p)).temperatura;
    EXPECT_GE(t, 384) << p;
    EXPECT_LT(t, 384 + 512) << p;
  }
}

TEST(EspecificacionRegistrador, RefusesWhatItCannotRead) {
  // Each text departs from the accepted form in one place. 10x matters because the usual number
  // conversions stop at the first letter and would take it as 10; the whole field has to be a
  // number.
  for (const char* mala : {"temp:250317000001", "frio:250317000001:10", "temp:2503170000:10", "temp:25031700000A:10",
                           "temp:250317000001:-1", "temp:250317000001:diez", "temp:250317000001:10:v3",
                           "temp:250317000001:10:bat=", "temp:250317000001:10:base=x", "temp:990317000001:10x", "temp:250317000001:10:exc=5+3",
                           "temp:250317000001:10:exc=5@3+2", "temp:250317000001:10:vivo=1,x",
                           "temp:250317000001:10:intervalo=0"}) {
    EXPECT_THROW(sim::parse_logger_argument(mala), std::invalid_argument) << mala;
  }
}

// tarnel-simulador as a child process whose standard output the test reads.
class Programa {
 public:
  explicit Programa(std::vector<std::string> argumentos) {
    // tubo[0] is the end to read from and tubo[1] the end to write to.
    int tubo[2];
    if (::pipe(tubo) != 0) {
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // The actions run in the child in the order they are added, before the program starts: its
    // standard output becomes the pipe, and the reading end, which belongs to the test, is closed.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string programa = test::in_build_tree(TARNEL_SIMULADOR).string();
    argumentos.insert(argumentos.begin(), programa);
    // argv points into the strings of argumentos, so it is filled only after the program name has
    // been inserted, as an insertion moves the strings and would leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& a : argumentos) {
      argv.push_back(a.data());
    }
    // The list must end in a null pointer; posix_spawn receives no count.
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, programa.c_str(), &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[1]);
    // The test has closed its copy of the writing end, so reading gives end of file once the child
    // is gone instead of waiting for more.
    salida_ = tubo[0];
    // posix_spawn returns the error number itself and does not report it through errno.
    if (error != 0) {
      throw std::runtime_error("posix_spawn");
    }
  }
  ~Programa() {
    // The check is essential: kill with -1 would signal every process the user may signal. The
    // wait after it reaps the child, so no zombie is left.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(salida_);
  }

  // The first line it writes, waiting at most 10 s.
  std::string primera_linea() {
    std::string linea;
    char c = 0;
    pollfd entrada{salida_, POLLIN, 0};
    // Reads byte by byte so that nothing after the line break is taken from the pipe. Silence, a
    // closed pipe or an error also ends the loop, and what was read so far is returned, possibly
    // an empty text.
    while (::poll(&entrada, 1, 10000) > 0 && ::read(salida_, &c, 1) == 1 && c != '\n') {
      linea.push_back(c);
    }
    return linea;
  }
  // Sends SIGTERM and returns the exit status.
  int terminar() {
    ::kill(pid_, SIGTERM);
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
    // The child has been reaped and its number may be reused, so the destructor must not signal it
    // again.
    pid_ = -1;
    // A child killed by the signal has no exit status and gives -1. A result of 0 therefore means
    // that the program caught SIGTERM and ended by itself.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

 private:
  pid_t pid_ = -1;
  int salida_ = -1;
};

TEST(Simulador, DemoPairsAndDownloadsBothLoggersAfterTarnelOpensThePortAndEndsOnSigterm) {
  Programa programa({"--registrador", "temp:250317000001:300", "--registrador", "temphum:250317000002:400:v2",
                     "--rapido", "--pulsar-tras", "0.1", "--repetir-pulsacion", "0.2"});
  // The program prints the path of its port first, and reading it also makes the test wait until
  // the port exists.
  const std::string puerto = programa.primera_linea();
  ASSERT_TRUE(puerto.starts_with("/dev/")) << puerto;
  SistemaPty s;
  s.conectar(puerto);
  // One FIN for each logger; with a single session at a time, the two downloads follow one
  // another.
  ASSERT_TRUE(eventually([&] { return s.logs.count("FIN") == 2; }));
  EXPECT_TRUE(s.logs.has_prefix("Hay un dispositivo nuevo: 19 03 11 00 00 01 | Temperatura | "));
  EXPECT_TRUE(s.logs.has_prefix("Hay un dispositivo nuevo: 19 03 11 00 00 02 | Temp-Hum | "));
  EXPECT_EQ(programa.terminar(), 0);

  // A second store on the same file shows what was really written, apart from what the engine
  // holds in memory.
  MapaStore otro(s.dir / "tarnel.db");
  otro.cargar();
  const auto t = otro.obtener(Mac::from_decimal_string("250317000001"));
  const auto h = otro.obtener(Mac::from_decimal_string("250317000002"));
  ASSERT_TRUE(t && h);
  EXPECT_EQ(t->datos_tree.size(), 300U);
  EXPECT_EQ(h->datos_tree.size(), 400U);
  // Samples count from 0, so 399 is the last of the 400, and it must still carry its humidity.
  EXPECT_TRUE(h->datos_tree.obtener(399)->tiene_humedad());
}

}  // namespace
}  // namespace tarnel::test
