// tarnel: the desktop program. Chooses the mode, makes sure it is the only
// instance of this user, then builds the application and runs it.

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <QApplication>
#include <QTimer>

#include "shell/ModeSelection.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/StartupError.h"
#include "shell/TarnelApp.h"
#include "shell/TerminationSignals.h"
#include "shell/startup_error_box.h"
#include "ui/QtTranslation.h"

namespace {

constexpr int SHOW_REQUEST_POLL_MS = 150;

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string_view(value);
}

// The first instance, with its QApplication: builds, watches for show
// requests of later starts, runs. 1 when the start failed.
int run_first_instance(const std::string& modo, tarnel::SingleInstanceGuard& guard) {
  // Before the app, so that a signal during start-up waits for the loop.
  tarnel::TerminationSignals termination;
  try {
    tarnel::TarnelApp app(modo);
    termination.on_signal([&app] { app.on_close(); });
    QTimer show_requests;
    show_requests.setInterval(SHOW_REQUEST_POLL_MS);
    QObject::connect(&show_requests, &QTimer::timeout, [&app, &guard, &show_requests] {
      if (app.finished()) {
        show_requests.stop();
        return;
      }
      if (guard.poll_show_request()) {
        app.restore_window();
      }
    });
    show_requests.start();
    return app.run();
  } catch (const tarnel::StartupError& e) {
    tarnel::show_startup_error(e.what());
  } catch (const std::exception& e) {
    tarnel::show_startup_error(std::string("No se pudo iniciar Tarnel: ") + e.what());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const tarnel::ModeChoice choice = tarnel::parse_args(argc, argv, environment("TARNEL_MODO"));
  if (choice.exit) {
    return *choice.exit;
  }

  // Before any window, file, store or thread exists.
  std::optional<tarnel::SingleInstanceGuard> guard;
  std::string guard_error;
  try {
    guard.emplace();
  } catch (const std::exception& e) {
    guard_error = e.what();
  }
  if (guard && !guard->is_primary()) {
    guard->request_show();
    guard->close();
    return 0;
  }

  int status = 1;
  {
    QApplication qt(argc, argv);
    // Before the first box: Qt's buttons and menus speak Spanish, as the program does.
    const tarnel::QtTranslation spanish;
    if (!guard) {
      tarnel::show_startup_error("No se pudo comprobar si Tarnel ya está abierto: " + guard_error);
      return 1;
    }
    status = run_first_instance(choice.modo, *guard);
  }
  guard->close();
  return status;
}
