/*
 * Turns device arrival and removal messages into an event that wait can block on. create starts a
 * thread that makes a hidden window and registers it, then waits for that thread to report success
 * or failure. From then on window_procedure sets the change event, interrupt sets the other, and
 * wait resets whichever woke it. The destructor ends the message loop and joins the thread before
 * it closes the events.
 */
#include "link/WinPortMonitor.h"

#include <windows.h>

#include <dbt.h>

#include <algorithm>
#include <cmath>

namespace tarnel {

namespace {

// GUID_DEVINTERFACE_COMPORT, spelled out so that no SDK header version matters.
constexpr GUID COMPORT_INTERFACE = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr wchar_t WINDOW_CLASS[] = L"TarnelPortMonitor";

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The last argument of CreateWindowExW arrives here: the change event, kept with the window for
  // later messages. The message still goes on to DefWindowProcW, whose answer lets the creation
  // continue.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_DEVICECHANGE && (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE)) {
    if (auto* change = reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      SetEvent(change);
    }
    return TRUE;
  } else if (message == WM_DESTROY) {
    // Makes GetMessageW return 0, which ends the loop in run.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

std::unique_ptr<PortChangeMonitor> system_port_monitor() { return WinPortMonitor::create(); }

std::unique_ptr<WinPortMonitor> WinPortMonitor::create() {
  std::unique_ptr<WinPortMonitor> monitor(new WinPortMonitor());
  // Manual reset: a change that comes between two waits stays set until the next wait sees it.
  monitor->change_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  monitor->interrupt_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (monitor->change_event_ == nullptr || monitor->interrupt_event_ == nullptr || ready == nullptr) {
    if (ready != nullptr) {
      CloseHandle(ready);
    }
    return nullptr;  // the destructor closes what was made
  }
  // The raw pointer stays valid when the unique_ptr is moved out, and the destructor joins the
  // thread before the object goes.
  monitor->thread_ = std::thread([raw = monitor.get(), ready] { raw->run(ready); });
  // run writes window_ and registered_ before it signals, so both can be read afterwards without a
  // lock.
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  if (!monitor->registered_) {
    return nullptr;
  }
  return monitor;
}

void WinPortMonitor::run(void* ready_event) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = WINDOW_CLASS;
  RegisterClassExW(&window_class);  // fails harmlessly when already registered
  // Created on this thread because a window's messages go to the queue of the thread that made it.
  HWND window = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, change_event_);
  HDEVNOTIFY notification = nullptr;
  if (window != nullptr) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = COMPORT_INTERFACE;
    notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
  window_ = window;
  registered_ = notification != nullptr;
  SetEvent(static_cast<HANDLE>(ready_event));
  if (registered_) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
    }
    UnregisterDeviceNotification(notification);
  } else if (window != nullptr) {
    // Done here because only the thread that made a window may destroy it.
    DestroyWindow(window);
  }
}

// The closing runs in a chain: WM_CLOSE destroys the window, WM_DESTROY posts the quit message,
// the loop in run ends and join returns. Without a registration the thread ends by itself and
// needs no message.
WinPortMonitor::~WinPortMonitor() {
  if (thread_.joinable()) {
    if (registered_ && window_ != nullptr) {
      PostMessageW(static_cast<HWND>(window_), WM_CLOSE, 0, 0);  // DefWindowProc destroys it
    }
    thread_.join();
  }
  // Only after the join, since window_procedure may set the change event until the thread ends.
  for (void* handle : {change_event_, interrupt_event_}) {
    if (handle != nullptr) {
      CloseHandle(static_cast<HANDLE>(handle));
    }
  }
}

bool WinPortMonitor::wait(double seconds) {
  // When both are set, the lowest index is reported, so an interrupt wins and the change stays set
  // for the next wait.
  const HANDLE events[2] = {static_cast<HANDLE>(interrupt_event_), static_cast<HANDLE>(change_event_)};
  // Rounded up, so 0.0004 s waits 1 ms, not 0. Negative times become 0, and the upper limit of one
  // day keeps the value below INFINITE.
  const auto milliseconds = static_cast<DWORD>(std::clamp(std::ceil(seconds * 1000.0), 0.0, 86400000.0));
  const DWORD result = WaitForMultipleObjects(2, events, FALSE, milliseconds);
  if (result == WAIT_OBJECT_0) {
    ResetEvent(events[0]);
    return false;
  }
  if (result == WAIT_OBJECT_0 + 1) {
    // Several changes before this point count as one; the caller cannot tell how many there were.
    ResetEvent(events[1]);
    return true;
  }
  return false;
}

void WinPortMonitor::interrupt() { SetEvent(static_cast<HANDLE>(interrupt_event_)); }

}  // namespace tarnel
