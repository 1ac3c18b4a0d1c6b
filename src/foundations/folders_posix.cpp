/*
 * Finds the home and executable folders and opens a folder through xdg-open. Both lookups fall
 * back to the current directory without telling the caller. open_folder blocks until the child
 * process exits and turns a bad exit status into an exception.
 */
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundations/folders.h"

extern char** environ;

namespace tarnel {

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return home;
  }
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr) {
    // pw_dir points into buffer, so the path has to be built before the buffer goes away.
    return result->pw_dir;
  }
  return std::filesystem::current_path();
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

void open_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The desktop's default handler, without a shell: the path is one argument.
  std::string program = "xdg-open";
  std::string target = folder.string();
  std::array<char*, 3> argv = {program.data(), target.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    throw std::runtime_error("La apertura automatica de la carpeta solo esta disponible en Windows.");
  }
  // xdg-open returns once the handler has been launched; reap it off the caller's path.
  int status = 0;
  // A signal can interrupt the wait. Giving up then would leave the child unreaped and status at
  // 0, which reads as success.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // 3 is xdg-open's code for a missing tool and 127 the usual one for a command that could not be
  // run; a child killed by a signal has no exit code and is grouped with them.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 127) {
    throw std::runtime_error("La apertura automatica de la carpeta solo esta disponible en Windows.");
  }
  if (WEXITSTATUS(status) != 0) {
    throw std::runtime_error("No se pudo abrir la carpeta " + path_text(folder) + " (xdg-open termino con codigo " +
                             std::to_string(WEXITSTATUS(status)) + ")");
  }
}

}  // namespace tarnel
