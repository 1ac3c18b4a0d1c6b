#pragma once
// The command-line form of one simulated logger:
//   TIPO:MAC:REGISTROS[:OPCION]...
// TIPO "temp" or "temphum"; MAC the 12-digit decimal identifier; REGISTROS the
// records in its flash. Options: "v1" (default), "v2", "feasycom" (the page
// protocol and module mark), "rapido" (answers fast batch requests), "bat=N"
// (raw battery reading, 170..210), "alta=N" and "baja=N" (raw alarm
// thresholds, 1/128 °C), "pagina=N" (records per page), "marca=P" (a
// new-period mark at position P; repeatable), "sin-arranque" (no start-up
// record); scripted readings: "exc=DESDE+N@T" (N records from position DESDE
// at raw temperature T, or a run of a diagnostic code; repeatable),
// "actual=T" (the live temperature), "vivo=T1,T2,..." (the live temperature
// of each later check-in, the last one kept), "inicio=S" (Unix time of
// position 0) and "intervalo=S" (seconds between records).

#include <string>
#include <string_view>

#include "SimulatedLogger.h"

namespace tarnel::sim {

// Throws std::invalid_argument with a Spanish message naming what is wrong.
LoggerOptions parse_logger_argument(std::string_view texto);

// The help text of the form above, for --help.
std::string logger_argument_help();

}  // namespace tarnel::sim
