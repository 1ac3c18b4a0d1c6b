#include "ui_support.h"

#include <array>
#include <memory>

#include <QApplication>
#include <QtGlobal>

namespace tarnel::test {

namespace {

// The application lives from before the first test to after the last one and
// goes before main returns: Qt's own statics must outlive it.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // Run by hand the program has no CTest environment and maybe no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    application_ = std::make_unique<QApplication>(argc_, argv_.data());
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  std::array<char, 9> name_{"tests_ui"};
  std::array<char*, 2> argv_{name_.data(), nullptr};
  std::unique_ptr<QApplication> application_;
};

// gtest owns the environments it is given.
[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtApplicationEnvironment>().release());

}  // namespace

void ensure_qt_application() { ASSERT_NE(QApplication::instance(), nullptr); }

Mac mac_n(std::uint8_t n) { return Mac({25, 3, 17, 0, 0, n}); }

WindowTest::WindowTest() : store(dir / "tarnel.db") {
  ensure_qt_application();
  store.cargar();
}

std::unique_ptr<MainWindow> WindowTest::make_window(bool debug, MainWindowCallbacks callbacks) {
  return std::make_unique<MainWindow>(debug, store, sync, std::move(callbacks));
}

MapaStore::DispositivoPtr WindowTest::add_device(std::uint8_t n, std::optional<std::string> nombre, std::int64_t tipo) {
  auto device = std::make_shared<Dispositivo>();
  device->configuracion.mac = mac_n(n);
  device->configuracion.nombre = std::move(nombre);
  device->configuracion.set_tipo_dispositivo_desde_registrador(tipo);
  store.put(device->get_mac(), device);
  return device;
}

}  // namespace tarnel::test
