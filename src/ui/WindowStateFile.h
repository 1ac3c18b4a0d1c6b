#pragma once
// "window_state.json": the window's last position per mode, a JSON object
// whose keys are the mode names, each {"x": ..., "y": ...}, and the window's
// switches ("avisos_escritorio": true). Other keys are kept when one is
// written, and the file is replaced in one step.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QPoint>

namespace tarnel {

inline constexpr std::string_view FICHERO_ESTADO_VENTANA = "window_state.json";

class WindowStateFile {
 public:
  // `log` is told when the file is refused unread (too large or too deeply nested).
  explicit WindowStateFile(std::filesystem::path path, std::function<void(const std::string&)> log = {});

  // The mode's saved position; nothing when the file is missing, unreadable,
  // refused, not JSON, of another shape, or its numbers are not whole pixel
  // values (a fractional number is truncated toward zero, a text of digits is read).
  std::optional<QPoint> read_position(std::string_view modo) const;
  // Replaces (or appends) the mode's member, keeping the rest of an object;
  // anything else in the file is replaced by an object. False when the file
  // could not be written; the old one then stays as it was.
  bool save_position(std::string_view modo, QPoint position) const;
  // A switch kept beside the positions under its own key; nothing when it is
  // absent or not true or false. Saved as the positions are.
  std::optional<bool> read_flag(std::string_view key) const;
  bool save_flag(std::string_view key, bool value) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::function<void(const std::string&)> log_;
};

}  // namespace tarnel
