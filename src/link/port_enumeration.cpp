// The one file of the link that speaks Qt: QSerialPortInfo lists the ports and
// QString folds case with Unicode's tables.

#include "link/port_enumeration.h"

#include <QSerialPortInfo>
#include <QString>

#include <string>

#include "link/receiver_ports.h"
#include "link/usb_sysfs.h"

namespace tarnel {

namespace {

std::optional<std::string> text_or_nothing(const QString& text) {
  if (text.isEmpty()) {
    return std::nullopt;
  }
  return text.toStdString();
}

PortInfo port_info(const QSerialPortInfo& qt) {
  PortInfo port;
#ifdef _WIN32
  port.device = qt.portName().toStdString();  // "COM3", as the port is opened
#else
  port.device = qt.systemLocation().toStdString();  // "/dev/ttyUSB0"
#endif
  if (qt.hasVendorIdentifier() && qt.hasProductIdentifier()) {
    port.vid = qt.vendorIdentifier();
    port.pid = qt.productIdentifier();
  }
  port.serial_number = text_or_nothing(qt.serialNumber());
  // Qt's description is the USB product string on Linux and the driver's
  // description of the device on Windows.
  port.product = text_or_nothing(qt.description());
#ifdef __linux__
  if (const auto usb = read_usb_sysfs("/sys/class/tty", qt.portName().toStdString())) {
    port.vid = usb->vid;
    port.pid = usb->pid;
    if (usb->serial_number) {
      port.serial_number = usb->serial_number;
    }
    if (usb->product) {
      port.product = usb->product;
    }
    port.location = usb->location;
    port.hwid = usb->hwid;
  }
#else
  if (port.vid && port.pid) {
    std::string hwid = "USB VID:PID=" + usb_id_text(*port.vid, *port.pid);
    if (port.serial_number) {
      hwid += " SER=" + *port.serial_number;
    }
    port.hwid = hwid;
  }
#endif
  return port;
}

}  // namespace

std::string _normalized_usb_text(const std::optional<std::string>& text) {
  if (!text) {
    return {};
  }
  return QString::fromStdString(*text).simplified().toCaseFolded().toStdString();
}

std::optional<std::vector<PortInfo>> enumerate_serial_ports() {
  std::vector<PortInfo> ports;
  for (const QSerialPortInfo& qt : QSerialPortInfo::availablePorts()) {
    ports.push_back(port_info(qt));
  }
  for (PortInfo& port : extra_ports_from_environment()) {
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace tarnel
