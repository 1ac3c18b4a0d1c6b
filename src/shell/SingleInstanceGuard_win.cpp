// Win32 side of the single-instance guard: a named mutex whose existence marks
// the first instance and an auto-reset named event through which later starts
// ask it to show itself, both in the logon session's namespace. No Qt here.
#include <windows.h>

#include <string>
#include <system_error>

#include "shell/SingleInstanceGuard.h"

namespace tarnel {

namespace {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

[[noreturn]] void throw_last_error(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

struct SingleInstanceGuard::Handles {
  HANDLE mutex = nullptr;
  HANDLE event = nullptr;
  std::wstring event_name;
};

SingleInstanceGuard::SingleInstanceGuard(std::string_view application_id) : handles_(std::make_unique<Handles>()) {
  const std::wstring mutex = L"Local\\" + widen(mutex_name(application_id));
  handles_->event_name = L"Local\\" + widen(event_name(application_id));

  handles_->mutex = CreateMutexW(nullptr, FALSE, mutex.c_str());
  if (handles_->mutex == nullptr) {
    throw_last_error("CreateMutexW");
  }
  is_primary_ = GetLastError() != ERROR_ALREADY_EXISTS;
  if (!is_primary_) {
    return;
  }
  handles_->event = CreateEventW(nullptr, FALSE, FALSE, handles_->event_name.c_str());
  if (handles_->event == nullptr) {
    const DWORD error = GetLastError();
    close();
    throw std::system_error(static_cast<int>(error), std::system_category(), "CreateEventW");
  }
}

SingleInstanceGuard::~SingleInstanceGuard() { close(); }

void SingleInstanceGuard::request_show() {
  if (!handles_) {
    return;
  }
  // Lets the first instance take the foreground; failure is harmless.
  AllowSetForegroundWindow(ASFW_ANY);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, handles_->event_name.c_str());
  if (event != nullptr) {
    SetEvent(event);
    CloseHandle(event);
  }
}

bool SingleInstanceGuard::poll_show_request() {
  if (!is_primary_ || !handles_ || handles_->event == nullptr) {
    return false;
  }
  // A successful wait resets the auto-reset event, merging requests.
  return WaitForSingleObject(handles_->event, 0) == WAIT_OBJECT_0;
}

void SingleInstanceGuard::close() {
  if (!handles_) {
    return;
  }
  if (handles_->event != nullptr) {
    CloseHandle(handles_->event);
    handles_->event = nullptr;
  }
  if (handles_->mutex != nullptr) {
    CloseHandle(handles_->mutex);
    handles_->mutex = nullptr;
  }
}

}  // namespace tarnel
