#pragma once
// Timings and limits of the receiver link.

#include <cstddef>
#include <string_view>

namespace tarnel {

// Discovery and supervision.
inline constexpr double USB_PORT_SETTLE_SECONDS = 2.0;
inline constexpr double USB_RECONNECT_COOLDOWN_SECONDS = 2.0;
inline constexpr double USB_RETRY_MIN_SECONDS = 0.5;
inline constexpr double USB_RETRY_MAX_SECONDS = 5.0;
inline constexpr double USB_FAILURE_LOG_SECONDS = 5.0;
// A port that opens but has never answered in this run keeps the ladder above
// for its first failures, then waits twice as long each time up to a minute.
inline constexpr int USB_SILENT_FAILURES_BEFORE_LONGER_WAITS = 6;
inline constexpr double USB_RETRY_SILENT_MAX_SECONDS = 60.0;
inline constexpr std::string_view TARNEL_USB_PRODUCT = "TARNEL Receptor";
inline constexpr int CP210X_USB_VID = 0x10C4;  // 4292
inline constexpr int CP210X_USB_PID = 0xEA60;  // 60000

// Scan loop pauses.
inline constexpr double SCAN_INTERVAL_SECONDS = 0.25;
inline constexpr double WATCHDOG_INTERVAL_SECONDS = 0.05;
inline constexpr double PING_INTERVAL_SECONDS = 2.0;
inline constexpr double ENUMERATION_UNAVAILABLE_PAUSE_SECONDS = 5.0;
// With the system's port monitor the ports are listed again on its word, and
// at least this often in case a notification was lost.
inline constexpr double PORT_RELIST_SECONDS = 60.0;
// Longest single sleep of the scan thread, so that stop() is noticed quickly.
inline constexpr double SCAN_SLEEP_SLICE_SECONDS = 0.05;

// Serial connection.
inline constexpr double ANSWER_POLL_SECONDS = 0.005;
inline constexpr double READER_STOP_WAIT_SECONDS = 0.35;
inline constexpr std::size_t READ_CHUNK_BYTES = 512;
inline constexpr double READ_TIMEOUT_SECONDS = 0.05;
inline constexpr double WRITE_TIMEOUT_SECONDS = 0.1;

// Receive buffer bound: beyond the limit without a frame only the tail is kept.
inline constexpr std::size_t FRAMER_BUFFER_LIMIT = 4096;
inline constexpr std::size_t FRAMER_BUFFER_KEEP = 256;

// Longest BTD packet whose length fits the three digits of "AT+NDSEND=".
inline constexpr std::size_t MAX_PAYLOAD_BTD = 999;

}  // namespace tarnel
