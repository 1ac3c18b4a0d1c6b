// Win32 side of ChildProcess: CreateProcessW with a sorted wide environment
// block and the output in inheritable file handles.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/ChildProcess.h"
#include "support/eventually.h"
#include "support/file_bytes.h"

namespace tarnel::test {

namespace {

// UTF-16 never needs more units than UTF-8 has bytes, so the input size is enough for the buffer,
// which is then cut to the length written. Empty or failed conversions give an empty string.
std::wstring widen(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so they are counted until the next character is
    // known. Before a quote they are doubled and one more escapes the quote; before anything else
    // they stay as they are.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE output_file(const std::filesystem::path& path) {
  // TRUE makes the handle inheritable, without which the child could not use it as its output.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("CreateFileW " + path.string() + ": " + std::to_string(GetLastError()));
  }
  return file;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::optional<std::string>>& changes,
                           const std::filesystem::path& output_folder)
    : out_(output_folder / "stdout"), err_(output_folder / "stderr") {
  // Names compare without case on Windows; the block must be sorted.
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> variables;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text(entry);
      const auto equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
      if (equals != std::wstring::npos) {
        // The upper case key is used for lookup and sorting only. The name is kept in its own
        // spelling beside the value, so a change to "path" replaces an existing "Path".
        std::wstring key = text.substr(0, equals);
        CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
        variables[key] = {text.substr(0, equals), text.substr(equals + 1)};
      }
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : changes) {
    std::wstring key = widen(name);
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    if (value) {
      variables[key] = {widen(name), widen(*value)};
    } else {
      variables.erase(key);
    }
  }
  std::wstring environment;
  for (const auto& [key, entry] : variables) {
    environment += entry.first + L"=" + entry.second;
    // Each entry ends with a null character, and one more after the loop closes the block.
    environment += L'\0';
  }
  environment += L'\0';

  std::wstring command_line = quoted(program.wstring());
  for (const std::string& argument : arguments) {
    command_line += L" " + quoted(widen(argument));
  }

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                          nullptr);
  HANDLE out = output_file(out_);
  HANDLE err = output_file(err_);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write to the command line, so it gets a mutable buffer. The TRUE argument
  // lets the child inherit the three handles.
  const BOOL started = CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr,
                                      &startup, &info);
  // Read before the handles are closed, since those calls may overwrite the error code.
  const DWORD error = GetLastError();
  // The child has its own copies by now, so the parent's handles are closed whether or not the
  // start succeeded.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    throw std::runtime_error("CreateProcessW " + program.string() + ": " + std::to_string(error));
  }
  // Only the process handle is needed later, for waiting, ending the process and reading its exit
  // code.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
}

ChildProcess::~ChildProcess() {
  if (process_ == nullptr) {
    return;
  }
  if (!status_) {
    // 137 is what send(9) would give, 128 + 9. TerminateProcess does not wait for the end, so the
    // next call does, and the child is gone before the destructor returns.
    TerminateProcess(process_, 137);
    WaitForSingleObject(process_, INFINITE);
  }
  CloseHandle(process_);
}

void ChildProcess::send(int signal) const {
  // Once wait has stored a status, the process has ended and there is nothing left to terminate.
  if (process_ != nullptr && !status_) {
    TerminateProcess(process_, static_cast<UINT>(128 + signal));
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds bound) {
  if (!status_) {
    eventually(
        [this] {
          DWORD code = 0;
          // A timeout of 0 only tests whether the process has ended. The exit code is asked for
          // after that, because a running process reports STILL_ACTIVE instead.
          if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_, &code)) {
            return false;
          }
          status_ = static_cast<int>(code);
          return true;
        },
        bound);
  }
  // The stored status is returned on later calls too, and stays nullopt if the process outlasted
  // the bound.
  return status_;
}

std::string ChildProcess::stdout_text() const { return file_bytes(out_); }

std::string ChildProcess::stderr_text() const { return file_bytes(err_); }

}  // namespace tarnel::test
