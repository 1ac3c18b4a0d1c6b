#pragma once
// The environment of a Tarnel that a test starts as a user would, changes on
// top of the test's own (ChildProcess): its data (APPDATA), home and runtime
// folders under the test's folder and nothing of the session the suite runs
// in (display, D-Bus, a chosen mode, extra ports), so that neither the user's
// files nor the session's own Tarnel are ever reached. Headless; a test that
// needs a display sets its own.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tarnel::test {

inline std::map<std::string, std::optional<std::string>> entorno_aislado(const std::filesystem::path& carpeta) {
  return {
      {"APPDATA", (carpeta / "appdata").string()},
      {"HOME", carpeta.string()},
      {"XDG_RUNTIME_DIR", (carpeta / "run").string()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"TARNEL_MODO", std::nullopt},
      {"TARNEL_PUERTOS_EXTRA", std::nullopt},
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
  };
}

}  // namespace tarnel::test
