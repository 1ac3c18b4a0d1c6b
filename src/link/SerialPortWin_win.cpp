/*
 * Runs a COM port with overlapped I/O: read and write each start a transfer with an event of its
 * own and let finish wait for it. The waits are bounded by the COMMTIMEOUTS that open sets once,
 * not by timers here. Reads and writes hold separate mutexes and can overlap, while open and close
 * take both because they change handle_. Failed system calls become SerialError with the system's
 * text, converted from UTF-16 to UTF-8.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "link/SerialPortWin.h"
#include "link/link_constants.h"

namespace tarnel {

namespace {

// The first call measures, the second converts. The length is passed explicitly, so no terminator
// is counted in the size. Empty text returns early because the API treats a zero length as an
// error.
std::string narrow(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The system allocates the buffer, hence LocalFree. IGNORE_INSERTS leaves marks such as %1 alone,
// as no arguments are passed for them. System texts end in a line break, which is trimmed to keep
// the message on one line. An unknown code yields just the number, as in " (error 5)".
std::string error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) {
    LocalFree(buffer);
  }
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message) + " (error " + std::to_string(error) + ")";
}

// Must come straight after the failed call, as another API call may overwrite the last error. The
// text is built before the exception leaves, so CloseHandle in open's catch block cannot change
// it.
[[noreturn]] void throw_last_error() { throw SerialError(error_text(GetLastError())); }

// One manual-reset event per overlapped operation.
class Event {
 public:
  // Manual reset because GetOverlappedResult waits on it: an auto-reset event could lose its
  // signal to another wait.
  Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (handle_ == nullptr) {
      throw_last_error();
    }
  }
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Waits for an overlapped read or write to finish; its time-out comes from
// COMMTIMEOUTS. Windows completes a timed-out transfer as a success; Wine
// reports ERROR_TIMEOUT, which is the same outcome: what got through.
DWORD finish(HANDLE port, OVERLAPPED& overlapped, BOOL started) {
  DWORD transferred = 0;
  // A false start with ERROR_IO_PENDING is the normal case of a transfer still running. Callers
  // must make no API call between starting the transfer and this test.
  if (!started && GetLastError() != ERROR_IO_PENDING) {
    throw_last_error();
  }
  // TRUE blocks until the transfer ends. The buffer and the OVERLAPPED live on in the caller until
  // then, and the driver may write to them all that time.
  if (!GetOverlappedResult(port, &overlapped, &transferred, TRUE) && GetLastError() != ERROR_TIMEOUT) {
    throw_last_error();
  }
  return transferred;
}

// Adding a half before the cast rounds to nearest: 0.05 s becomes 50.5 and then 50.
DWORD milliseconds(double seconds) { return static_cast<DWORD>(seconds * 1000.0 + 0.5); }

// Silence after a byte that ends a read early: a frame at 38400 baud arrives as one read.
constexpr DWORD READ_INTERVAL_MILLISECONDS = 10;

}  // namespace

std::unique_ptr<SerialPort> make_serial_port() { return std::make_unique<SerialPortWin>(); }

// Takes no mutex: no other thread may be using the object by now.
SerialPortWin::~SerialPortWin() {
  if (handle_ != nullptr) {
    CloseHandle(static_cast<HANDLE>(handle_));
  }
}

bool SerialPortWin::is_open() const {
  // Either mutex would protect handle_; this one avoids waiting behind a read that sits out its
  // time-out.
  const std::lock_guard lock(write_mutex_);
  return handle_ != nullptr;
}

void SerialPortWin::open(const std::string& path, int baudrate) {
  const std::scoped_lock lock(read_mutex_, write_mutex_);
  if (handle_ != nullptr) {
    throw SerialError("el puerto ya esta abierto");
  }
  // COM10 and above are reachable only through the device namespace.
  std::wstring name = widen(path);
  // rfind from position 0 is a "starts with" test: COM12 gets the prefix, and a path that already
  // has it stays as it is.
  if (name.rfind(L"\\\\.\\", 0) != 0) {
    name = L"\\\\.\\" + name;
  }
  // Share mode 0 makes the port exclusive, so opening it a second time fails while this handle
  // lives.
  HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so null is left to mean
  // "closed" in handle_.
  if (port == INVALID_HANDLE_VALUE) {
    throw_last_error();
  }
  try {
    SetupComm(port, 4096, 4096);
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // Filled from the driver first, so fields not set below keep the driver's values.
    if (!GetCommState(port, &dcb)) {
      throw_last_error();
    }
    dcb.BaudRate = static_cast<DWORD>(baudrate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb)) {
      throw_last_error();
    }
    // A read ends at the read time-out, or a moment after a burst of bytes
    // stops. (The MAXDWORD interval and multiplier form, "what is there or
    // the first byte", never completes an overlapped read under Wine.)
    COMMTIMEOUTS timeouts{};
    // The interval timer starts only after a byte has arrived; the constant limits the whole read.
    // With 50 ms allowed, silence ends the read at 50 ms, while a lone byte at 20 ms ends it at
    // about 30. A byte takes about 0.26 ms at 38400 baud, so gaps inside a frame stay far below 10
    // ms.
    timeouts.ReadIntervalTimeout = READ_INTERVAL_MILLISECONDS;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = milliseconds(READ_TIMEOUT_SECONDS);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = milliseconds(WRITE_TIMEOUT_SECONDS);
    if (!SetCommTimeouts(port, &timeouts)) {
      throw_last_error();
    }
    // Drops bytes left from before the port was opened. Its result is not checked: open succeeds
    // either way.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  } catch (...) {
    CloseHandle(port);
    throw;
  }
  // Stored last, so a failure above leaves the object closed and ready for another open.
  handle_ = port;
}

Bytes SerialPortWin::read(std::size_t max_bytes) {
  const std::lock_guard lock(read_mutex_);
  HANDLE port = static_cast<HANDLE>(handle_);
  if (port == nullptr) {
    throw SerialError("el puerto esta cerrado");
  }
  Bytes data(max_bytes);
  const Event done;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done.get();
  const BOOL started = ReadFile(port, data.data(), static_cast<DWORD>(data.size()), nullptr, &overlapped);
  const DWORD n = finish(port, overlapped, started);
  if (n == 0) {
    // A removed USB bridge may keep timing out quietly; the comm state tells.
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port, &errors, &status)) {
      throw_last_error();
    }
  }
  // The buffer was sized for max_bytes; cut it to what arrived, possibly nothing.
  data.resize(n);
  return data;
}

std::size_t SerialPortWin::write(ByteView data) {
  const std::lock_guard lock(write_mutex_);
  HANDLE port = static_cast<HANDLE>(handle_);
  if (port == nullptr) {
    throw SerialError("el puerto esta cerrado");
  }
  const Event done;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done.get();
  const BOOL started = WriteFile(port, data.data(), static_cast<DWORD>(data.size()), nullptr, &overlapped);
  const DWORD n = finish(port, overlapped, started);
  // Only a complete write is flushed; after a time-out the short count goes back at once.
  if (n == data.size() && !FlushFileBuffers(port)) {
    throw_last_error();
  }
  return n;
}

void SerialPortWin::discard_buffers() {
  const std::lock_guard lock(write_mutex_);
  HANDLE port = static_cast<HANDLE>(handle_);
  // Unlike the purge in open, this has no ABORT flags, so a read waiting in another thread carries
  // on.
  if (port != nullptr && !PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
    throw_last_error();
  }
}

void SerialPortWin::close() {
  const std::scoped_lock lock(read_mutex_, write_mutex_);
  HANDLE port = static_cast<HANDLE>(handle_);
  // Cleared before CloseHandle, so a failed close leaves the port closed and the handle is not
  // closed again.
  handle_ = nullptr;
  if (port != nullptr && !CloseHandle(port)) {
    throw_last_error();
  }
}

}  // namespace tarnel
