/*
 * Checks how serial ports are listed, identified and narrowed down to likely receivers. Ports
 * built by hand go through the text, candidate and identity helpers, and the results are compared
 * with fixed strings or lists. Extra ports are checked first as a plain split, then through the
 * environment variable that enumerate_serial_ports reads. The sysfs reader runs on a tree that
 * FakeSysfs builds in a temporary directory, so it needs no USB hardware.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/port_enumeration.h"
#include "link/receiver_ports.h"
#include "link/usb_sysfs.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

namespace fs = std::filesystem;

// The default ids are the pair the candidate test counts as cp210x. Serial number, location and
// hwid stay unset, so a test that wants an identity from them must fill them in itself.
PortInfo usb(std::string device, std::optional<std::string> product = std::nullopt, int vid = 0x10C4,
             int pid = 0xEA60) {
  PortInfo port;
  port.device = std::move(device);
  port.vid = vid;
  port.pid = pid;
  port.product = std::move(product);
  return port;
}

PortInfo bare(std::string device) {
  PortInfo port;
  port.device = std::move(device);
  return port;
}

TEST(NormalizedUsbText, FoldsCaseAndWhiteSpace) {
  struct Case {
    std::optional<std::string> in;
    std::string out;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"TARNEL Receptor", "tarnel receptor"},
      {"  tarnel \t\n  RECEPTOR ", "tarnel receptor"},
      {"TARNEL RECEPTOR", "tarnel receptor"},
      {"\u212A", "k"},  // KELVIN SIGN folds to a plain k
      {"ÁRBOL Ñ", "árbol ñ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_normalized_usb_text(c.in), c.out) << c.in.value_or("<none>");
  }
}

TEST(ReceiverPortCandidates, DescriptorThenCp210xThenEverything) {
  const PortInfo tarnel = usb("/dev/ttyUSB1", "  tarnel   RECEPTOR ", 0x1234, 0x5678);
  const PortInfo cp210x = usb("/dev/ttyUSB0", "CP2102N USB to UART Bridge Controller");
  const PortInfo other = usb("/dev/ttyACM0", "Arduino", 0x2341, 0x0043);
  const PortInfo extra = bare("/dev/pts/7");

  struct Case {
    const char* label;
    std::vector<PortInfo> ports;
    std::vector<std::string> expected;
  };
  // The rules are tried in turn, and the first that matches a port decides alone. In the first row
  // cp210x is listed ahead of tarnel and still drops out; in the third neither rule matches, so
  // the whole list comes back in its given order.
  const Case cases[] = {
      {"descriptor wins over cp210x", {cp210x, tarnel, other}, {"/dev/ttyUSB1"}},
      {"cp210x without descriptor", {other, cp210x, extra}, {"/dev/ttyUSB0"}},
      {"all ports otherwise", {other, extra}, {"/dev/ttyACM0", "/dev/pts/7"}},
      {"nothing listed", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const PortInfo& p : _receiver_port_candidates(c.ports)) got.push_back(p.device);
    EXPECT_EQ(got, c.expected) << c.label;
  }
}

TEST(UsbPortIdentity, FirstPresentFieldWins) {
  // The copies down to none each lose one more field to expose the next fallback: serial,
  // location, hwid, then device path. The blank serial in located counts as missing. no_ids starts
  // again from full and loses only its vid, which turns the prefix 10C4:EA60 into USB.
  PortInfo full = usb("/dev/ttyUSB0");
  full.serial_number = " abc123 ";
  full.location = "1-1.2";
  full.hwid = "USB VID:PID=10C4:EA60";
  PortInfo located = full;
  located.serial_number = "  ";
  PortInfo hwid_only = located;
  hwid_only.location = std::nullopt;
  PortInfo none = hwid_only;
  none.hwid = "";
  PortInfo no_ids = full;
  no_ids.vid = std::nullopt;

  EXPECT_EQ(_usb_port_identity(full), "10C4:EA60:SN=ABC123");
  EXPECT_EQ(_usb_port_identity(located), "10C4:EA60:LOC=1-1.2");
  EXPECT_EQ(_usb_port_identity(hwid_only), "10C4:EA60:HWID=USB VID:PID=10C4:EA60");
  EXPECT_EQ(_usb_port_identity(none), "PORT=/DEV/TTYUSB0");
  EXPECT_EQ(_usb_port_identity(no_ids), "USB:SN=ABC123");
  EXPECT_EQ(_usb_port_identity(usb("COM3", std::nullopt, 0x403, 0x6001)), "PORT=COM3");
  EXPECT_EQ(_usb_port_identity(bare(" /dev/pts/3 ")), "PORT=/DEV/PTS/3");
}

TEST(ExtraPorts, SplitsOnTheSeparatorAndSkipsEmptyItems) {
  // Splitting gives four items, "/dev/pts/3", "", "/tmp/ttyV0" and ""; the two empty ones are
  // dropped.
  const auto ports = extra_ports("/dev/pts/3::/tmp/ttyV0:", ':');
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].device, "/dev/pts/3");
  EXPECT_EQ(ports[1].device, "/tmp/ttyV0");
  EXPECT_FALSE(ports[0].vid || ports[0].pid || ports[0].serial_number || ports[0].location || ports[0].hwid ||
               ports[0].product);
  EXPECT_EQ(extra_ports("COM5;COM7", ';').size(), 2u);
  EXPECT_TRUE(extra_ports("", ':').empty());
}

TEST(ExtraPorts, EnvironmentPortsFollowTheSystemOnes) {
  setenv("TARNEL_PUERTOS_EXTRA", "/tmp/tarnel-a:/tmp/tarnel-b", 1);
  const auto ports = enumerate_serial_ports();
  // The variable is process-wide, so it is cleared before the first ASSERT, which could leave the
  // test early and let the extra ports leak into later tests.
  unsetenv("TARNEL_PUERTOS_EXTRA");
  ASSERT_TRUE(ports);
  ASSERT_GE(ports->size(), 2u);
  // The machine running the test may have ports of its own, so only the last two entries are
  // checked, counted from the end.
  EXPECT_EQ((*ports)[ports->size() - 2].device, "/tmp/tarnel-a");
  EXPECT_EQ(ports->back().device, "/tmp/tarnel-b");
  EXPECT_EQ(_usb_port_identity(ports->back()), "PORT=/TMP/TARNEL-B");
}

// A sysfs tree shaped like the kernel's for a tty below a USB interface.
class FakeSysfs {
 public:
  explicit FakeSysfs(const fs::path& root) : root_(root) {
    fs::create_directories(root_ / "bus/usb-serial");
    fs::create_directories(root_ / "bus/usb");
    fs::create_directories(root_ / "bus/platform");
    fs::create_directories(root_ / "class/tty");
  }
  // subsystem: "usb-serial" (tty under the interface's child) or "usb" (cdc-acm).
  void add(const std::string& tty, const std::string& subsystem, int interfaces, bool with_serial) {
    // For usb-serial the tty's device link leads to 1-1.2:1.0/ttyUSB0, for cdc-acm to 1-1.2:1.0
    // itself, so idVendor lies one level further up in the first case. Creating a link that exists
    // throws, so the same tty can't be added twice to one tree.
    const fs::path device = root_ / "devices/usb1/1-1.2";
    const fs::path interface = device / "1-1.2:1.0";
    const fs::path tty_parent = subsystem == "usb-serial" ? interface / tty : interface;
    fs::create_directories(tty_parent);
    write(device / "idVendor", "10c4");
    write(device / "idProduct", "ea60");
    write(device / "bNumInterfaces", " " + std::to_string(interfaces));
    write(device / "product", "TARNEL Receptor");
    if (with_serial) write(device / "serial", "0001");
    fs::create_directory_symlink(root_ / "bus" / subsystem, tty_parent / "subsystem");
    fs::create_directories(root_ / "class/tty" / tty);
    fs::create_directory_symlink(tty_parent, root_ / "class/tty" / tty / "device");
  }
  void add_platform(const std::string& tty) {
    // No idVendor or other USB attribute is written here, and the subsystem link leads to
    // platform.
    const fs::path device = root_ / "devices/platform/serial8250";
    fs::create_directories(device);
    fs::create_directory_symlink(root_ / "bus/platform", device / "subsystem");
    fs::create_directories(root_ / "class/tty" / tty);
    fs::create_directory_symlink(device, root_ / "class/tty" / tty / "device");
  }
  fs::path class_tty() const { return root_ / "class/tty"; }

 private:
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
  fs::path root_;
};

TEST(UsbSysfs, ReadsLocationAndHwidLikePyserial) {
  struct Case {
    const char* tty;
    const char* subsystem;
    int interfaces;
    bool serial;
    const char* location;
    const char* hwid;
  };
  // With one interface the location is the device's name, 1-1.2; with two it becomes the
  // interface's, 1-1.2:1.0, which can tell ports of one device apart. Without a serial file the
  // SER part is left out of hwid.
  const Case cases[] = {
      {"ttyUSB0", "usb-serial", 1, true, "1-1.2", "USB VID:PID=10C4:EA60 SER=0001 LOCATION=1-1.2"},
      {"ttyUSB0", "usb-serial", 2, true, "1-1.2:1.0", "USB VID:PID=10C4:EA60 SER=0001 LOCATION=1-1.2:1.0"},
      {"ttyACM0", "usb", 1, false, "1-1.2", "USB VID:PID=10C4:EA60 LOCATION=1-1.2"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    FakeSysfs sysfs(dir.path());
    sysfs.add(c.tty, c.subsystem, c.interfaces, c.serial);
    const auto info = read_usb_sysfs(sysfs.class_tty(), c.tty);
    ASSERT_TRUE(info) << c.hwid;
    EXPECT_EQ(info->vid, 0x10C4);
    EXPECT_EQ(info->pid, 0xEA60);
    EXPECT_EQ(info->location, c.location);
    EXPECT_EQ(info->hwid, c.hwid);
    EXPECT_EQ(info->product, "TARNEL Receptor");
    EXPECT_EQ(info->serial_number.has_value(), c.serial);
  }
}

TEST(UsbSysfs, NonUsbAndUnknownTtysGiveNothing) {
  test::TempDir dir;
  FakeSysfs sysfs(dir.path());
  sysfs.add_platform("ttyS0");
  EXPECT_FALSE(read_usb_sysfs(sysfs.class_tty(), "ttyS0"));
  EXPECT_FALSE(read_usb_sysfs(sysfs.class_tty(), "ttyUSB9"));
}

}  // namespace
}  // namespace tarnel
