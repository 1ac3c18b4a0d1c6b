#pragma once
// What the widget tests share: the application object, a synchronisation
// state with fixed values, and a real store on a temporary folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundations/Mac.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/muestras.h"
#include "support/qt/FixedSyncState.h"
#include "support/qt/QtTestApplication.h"
#include "ui/MainWindow.h"

namespace tarnel::test {


// A store on a fresh folder and a window over it.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest();

  std::unique_ptr<MainWindow> make_window(bool debug, MainWindowCallbacks callbacks = {});
  // A stored device with that name (absent: no own name) and type.
  MapaStore::DispositivoPtr add_device(std::uint8_t n, std::optional<std::string> nombre,
                                       std::int64_t tipo = TIPO_DISPOSITIVO_TEMP_HUM);

  TempDir dir;
  MapaStore store;
  FixedSyncState sync;
  // The window's clock (Unix seconds) unless the callbacks bring their own: 17/03/2025 14:00 local.
  std::int64_t now = 1742216400;
};

}  // namespace tarnel::test
