/*
 * Makes the platform's port and opens it; a failed open throws and frees it.
 */
#include "link/SerialPort.h"

namespace tarnel {

std::unique_ptr<SerialPort> open_serial_port(const std::string& path, int baudrate) {
  auto port = make_serial_port();
  port->open(path, baudrate);
  return port;
}

}  // namespace tarnel
