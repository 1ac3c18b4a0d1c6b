/*
 * Runs a program for a test through posix_spawn and keeps track of it until it ends. The
 * constructor builds the environment and arguments and sends both outputs to files, which the text
 * methods read back. wait stores the result in status_ once the child is reaped, and send and the
 * destructor signal only while it is empty, because a reaped pid may be given to another process.
 * Call wait before reading the files if the complete output matters.
 */
#include "support/ChildProcess.h"

#include "support/eventually.h"
#include "support/file_bytes.h"

#include <fcntl.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tarnel::test {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::optional<std::string>>& changes,
                           const std::filesystem::path& output_folder)
    : out_(output_folder / "stdout"), err_(output_folder / "stderr") {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) {
      variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  // All texts are stored before any pointer to them is taken. envp and argv only borrow that
  // memory, so the vectors must stay unchanged until posix_spawn returns.
  std::vector<std::string> env_texts;
  env_texts.reserve(variables.size());
  for (const auto& [name, value] : variables) {
    env_texts.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  envp.reserve(env_texts.size() + 1);
  for (auto& text : env_texts) {
    envp.push_back(text.data());
  }
  // posix_spawn gets no lengths; a null pointer marks the end of each list.
  envp.push_back(nullptr);

  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_texts.size() + 1);
  for (auto& text : argv_texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so rc is used here and not errno.
  if (rc != 0) {
    throw std::runtime_error("posix_spawn " + program.string() + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    // A signal can interrupt waitpid before the child is reaped, so it is repeated on EINTR.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void ChildProcess::send(int signal) const {
  if (pid_ > 0 && !status_) {
    kill(pid_, signal);
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds bound) {
  if (!status_) {
    eventually(
        [this] {
          int status = 0;
          // WNOHANG makes waitpid return 0 at once while the child is still running, which leaves
          // the time limit to eventually.
          if (waitpid(pid_, &status, WNOHANG) != pid_) {
            return false;
          }
          // An exit with 3 is stored as 3, and an end by SIGKILL as -9.
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
          return true;
        },
        bound);
  }
  return status_;
}

std::string ChildProcess::stdout_text() const { return file_bytes(out_); }

std::string ChildProcess::stderr_text() const { return file_bytes(err_); }

}  // namespace tarnel::test
