// tarnel-simulador: a USB radio receiver on a pseudo-terminal. Prints the port
// path on stdout and serves until SIGINT or SIGTERM.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "SimulatedReceiver.h"

namespace {

std::string hex(const tarnel::Bytes& bytes) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t b : bytes) {
    if (!out.empty()) {
      out.push_back(' ');
    }
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  tarnel::sim::ReceiverOptions options;
  CLI::App app{"Simulador del receptor USB de Tarnel"};
  app.add_option("--transporte", options.transport, "btd o rfstar")->check(CLI::IsMember({"btd", "rfstar"}));
  app.add_option("--nombre", options.name, "nombre del receptor btd");
  app.add_option("--rol", options.role, "rol del receptor rfstar");
  app.add_option("--version-firmware", options.version, "version del receptor rfstar");
  bool silent = false;
  app.add_flag("--sin-respuesta", silent, "no contesta a las consultas de identidad");
  app.add_option("--retraso", options.answer_delay_seconds, "segundos antes de cada respuesta");
  int answers = -1;
  app.add_option("--respuestas", answers, "respuestas antes de quedar en silencio");
  CLI11_PARSE(app, argc, argv);
  options.answer_identity = !silent;
  if (answers >= 0) {
    options.answers_before_silence = answers;
  }

  // Signals are taken by sigwait below, never by the serving thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    tarnel::sim::SimulatedReceiver receiver(options);
    receiver.set_packet_handler(
        [](const tarnel::Bytes& packet) { std::cerr << "paquete recibido: " << hex(packet) << std::endl; });
    std::cout << receiver.port_path() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
  } catch (const std::exception& e) {
    std::cerr << "tarnel-simulador: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
