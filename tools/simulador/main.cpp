// tarnel-simulador: a USB radio receiver on a pseudo-terminal with simulated
// loggers behind it. Prints the port path on stdout, presses the loggers'
// buttons a moment after Tarnel opens the port, and serves until SIGINT or
// SIGTERM. For the demo:
//   tarnel-simulador --registrador temp:250317000001:2000 --registrador temphum:250317000002:1500 --rapido

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LoggerNetwork.h"
#include "SimulatedReceiver.h"
#include "logger_argument.h"

namespace {

using Reloj = std::chrono::steady_clock;

// Option values are fractional seconds, while the clock counts whole ticks; the cast drops
// whatever is smaller than one tick.
Reloj::duration segundos(double s) {
  return std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(s));
}

// Returns the process exit code: 0 after a signal or a simulated unplugging, 1 if serving fails, 2
// for a bad --registrador text. Errors in the options themselves return CLI11's own code.
int ejecutar(int argc, char** argv) {
  tarnel::sim::ReceiverOptions options;
  CLI::App app{"Simulador del receptor USB de Tarnel y de los registradores a su alcance"};
  app.add_option("--transporte", options.transport, "btd o rfstar")->check(CLI::IsMember({"btd", "rfstar"}));
  app.add_option("--nombre", options.name, "nombre del receptor btd");
  app.add_option("--rol", options.role, "rol del receptor rfstar");
  app.add_option("--version-firmware", options.version, "version del receptor rfstar");
  bool silent = false;
  app.add_flag("--sin-respuesta", silent, "no contesta a las consultas de identidad");
  app.add_option("--retraso", options.answer_delay_seconds, "segundos antes de cada respuesta");
  // -1 stands for "not given", so that 0 remains a usable value. The same convention serves
  // reiniciar and desenchufar, and only values from 0 up are passed on.
  int answers = -1;
  app.add_option("--respuestas", answers, "respuestas antes de quedar en silencio");

  std::vector<std::string> registradores_texto;
  app.add_option("--registrador", registradores_texto, tarnel::sim::logger_argument_help())->type_name("TIPO:MAC:N");
  bool rapido = false;
  app.add_flag("--rapido", rapido, "todos los registradores contestan a las solicitudes de lote rapido");
  double pulsar_tras = 1.0;
  app.add_option("--pulsar-tras", pulsar_tras,
                 "segundos tras la primera consulta de Tarnel hasta pulsar el boton de cada registrador (negativo: "
                 "nunca)");
  double repetir_pulsacion = 3.0;
  app.add_option("--repetir-pulsacion", repetir_pulsacion,
                 "segundos entre pulsaciones del boton de un registrador al que Tarnel aun no ha enviado la hora");
  double anuncio_cada = 0.0;
  app.add_option("--anuncio-cada", anuncio_cada,
                 "cada cuantos segundos se anuncia cada registrador con su paquete de configuracion (0: nunca)");
  double muestra_cada = 0.0;
  app.add_option("--muestra-cada", muestra_cada, "cada cuantos segundos graba cada registrador una muestra (0: nunca)");

  tarnel::sim::LoggerFaults fallos;
  app.add_option("--perder-cada", fallos.perder_cada, "se pierde una de cada K respuestas");
  std::string crc;
  app.add_option("--crc-erroneo", crc, "CRC-32 erroneo en los lotes rapidos: una-vez o siempre")
      ->check(CLI::IsMember({"una-vez", "siempre"}));
  app.add_option("--repetir-pagina-cada", fallos.repetir_pagina_cada, "una de cada K paginas se envia dos veces");
  app.add_option("--posicion-v2-erronea", fallos.posicion_v2_erronea,
                 "las N primeras paginas V2 indican otra posicion");
  int reiniciar = -1;
  app.add_option("--reiniciar-lote-tras", reiniciar,
                 "una vez: tras J fragmentos el lote empieza de nuevo en el fragmento 0");
  app.add_flag("--ruido", fallos.basura, "bytes de ruido entre las tramas");
  int desenchufar = -1;
  app.add_option("--desenchufar-tras", desenchufar, "el receptor se desconecta tras N respuestas");
  // The macro returns from this function on a parse error and also on --help, so nothing below
  // runs in those cases. The bound variables hold the user's values only from here on.
  CLI11_PARSE(app, argc, argv);

  options.answer_identity = !silent;
  if (answers >= 0) {
    options.answers_before_silence = answers;
  }
  if (crc == "una-vez") {
    fallos.crc_erroneo = tarnel::sim::CrcFault::una_vez;
  } else if (crc == "siempre") {
    fallos.crc_erroneo = tarnel::sim::CrcFault::siempre;
  }
  if (reiniciar >= 0) {
    fallos.reiniciar_lote_tras = reiniciar;
  }

  std::vector<tarnel::sim::LoggerOptions> registradores;
  // Every logger text is parsed before the receiver exists, so a mistake in one of them ends the
  // run before any port path is printed.
  try {
    for (const std::string& e : registradores_texto) {
      tarnel::sim::LoggerOptions o = tarnel::sim::parse_logger_argument(e);
      // The global flag can only switch fast batches on; a logger that asked for them in its own
      // text keeps them without it.
      o.rapido = o.rapido || rapido;
      // Each logger gets its own copy of the same fault settings.
      o.fallos = fallos;
      registradores.push_back(std::move(o));
    }
  } catch (const std::exception& e) {
    std::cerr << "tarnel-simulador: " << e.what() << std::endl;
    return 2;
  }

  // Signals are taken by sigtimedwait below, never by the serving thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A new thread inherits the signal mask of the one that creates it, so the block must come
  // before the receiver is built. Without it, SIGINT or SIGTERM would take its default action and
  // kill the process instead of ending the loop below.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    tarnel::sim::SimulatedReceiver receiver(options);
    // Declared after the receiver it refers to, so it is destroyed first.
    tarnel::sim::LoggerNetwork red(receiver);
    if (desenchufar >= 0) {
      red.desenchufar_tras(desenchufar);
    }
    for (const auto& o : registradores) {
      red.add(o);
      // Progress goes to stderr, which leaves stdout to the port path for a script that reads it.
      std::cerr << "registrador " << o.mac.to_decimal_string() << ": "
                << (o.tipo == tarnel::sim::LoggerKind::temp_hum ? "temphum" : "temp") << ", " << o.registros
                << " registros" << (o.rapido ? ", lotes rapidos" : "") << std::endl;
    }
    // The loggers are already in the network when the path appears, so whoever opens the port at
    // once finds them there. endl flushes, which matters when stdout is a pipe.
    std::cout << receiver.port_path() << std::endl;

    // The buttons are pressed a moment after Tarnel's first identity query, and
    // again every few seconds for each logger that has not been given the time
    // yet (Tarnel serves one logger at a time and holds the others off).
    std::optional<Reloj::time_point> pulsar_en;
    auto siguiente_anuncio = Reloj::now() + segundos(anuncio_cada);
    auto siguiente_muestra = Reloj::now() + segundos(muestra_cada);
    const timespec tick{0, 100'000'000};
    // This call is both the clock and the exit test: it waits up to 100 ms, returns -1 on timeout
    // to run one more pass, and returns the signal number, which ends the loop. All the intervals
    // below are therefore only as fine as one tick.
    while (sigtimedwait(&signals, nullptr, &tick) < 0) {
      const auto ahora = Reloj::now();
      // Armed once, on the first pass that sees a query. A negative pulsar_tras leaves pulsar_en
      // empty, so no button is ever pressed.
      if (!pulsar_en && pulsar_tras >= 0 && receiver.identity_queries() > 0) {
        pulsar_en = ahora + segundos(pulsar_tras);
      }
      if (pulsar_en && ahora >= *pulsar_en) {
        for (const auto& o : registradores) {
          // A logger drops out of the presses once it holds a timestamp, and the rest go on being
          // pressed.
          if (const auto l = red.logger(o.mac); l && !l->ultimo_timestamp()) {
            red.pulsar_boton(o.mac);
            std::cerr << "boton pulsado: " << o.mac.to_decimal_string() << std::endl;
          }
        }
        // Re-armed even when nobody was pressed. With the defaults and a query seen at second 5,
        // the rounds come at about 6, 9 and 12.
        pulsar_en = ahora + segundos(repetir_pulsacion);
      }
      // The test for a positive interval is what makes 0 mean never, since a zero interval would
      // otherwise be due on every pass.
      if (anuncio_cada > 0 && ahora >= siguiente_anuncio) {
        red.anunciar_todos();
        // Counted from now rather than from the missed deadline, so a slow pass delays later
        // announcements instead of causing a burst of them.
        siguiente_anuncio = ahora + segundos(anuncio_cada);
      }
      if (muestra_cada > 0 && ahora >= siguiente_muestra) {
        for (const auto& o : registradores) {
          if (const auto l = red.logger(o.mac)) {
            l->tomar_muestra();
          }
        }
        siguiente_muestra = ahora + segundos(muestra_cada);
      }
      if (red.desenchufado()) {
        std::cerr << "tarnel-simulador: receptor desconectado" << std::endl;
        // Leaves through the normal return, so a requested unplugging exits with 0.
        break;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "tarnel-simulador: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace

// Catches what escapes the inner handlers, such as an exception while the options are being
// declared, so that the process ends with a message and code 1 instead of std::terminate.
int main(int argc, char** argv) {
  try {
    return ejecutar(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "tarnel-simulador: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "tarnel-simulador: error desconocido" << std::endl;
  }
  return 1;
}
