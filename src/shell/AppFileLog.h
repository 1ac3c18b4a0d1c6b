#pragma once
// The persistent log "tarnel.log": every line any part of the program logs, as
// "%Y-%m-%d %H:%M:%S.mmm [thread] text" in local time, appended in UTF-8 and
// rotated by size into .1 (newest) to .{backup_count} (oldest). A log that
// cannot be opened keeps the reason in `error` and the program runs without
// it; nothing here ever throws to the caller.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

class AppFileLog {
 public:
  static constexpr std::uint64_t MAX_BYTES = 5242880;
  static constexpr int BACKUP_COUNT = 3;

  // Without a directory, the data folder (created when missing).
  explicit AppFileLog(std::optional<std::filesystem::path> directory = std::nullopt,
                      std::uint64_t max_bytes = MAX_BYTES, int backup_count = BACKUP_COUNT);
  ~AppFileLog();
  AppFileLog(const AppFileLog&) = delete;
  AppFileLog& operator=(const AppFileLog&) = delete;

  // Appends one entry; entries from concurrent writers never interleave.
  void write(std::string_view text) noexcept;
  // Closes the file; later writes do nothing.
  void close() noexcept;

  // "tarnel.log" until the folder is known, then the file's full path.
  std::filesystem::path path{"tarnel.log"};
  // Why the file could not be opened, when it could not.
  std::optional<std::string> error;

 private:
  std::string entrada(std::string_view text) const;
  // 0, or the errno of the failed open.
  int abrir_fichero();
  // After a cut entry: the stream (and what it still held of that entry) is
  // dropped and the file opened again; true when the file does not end a line.
  bool reabrir_tras_corte();
  void rotar();

  std::mutex mutex_;
  std::ofstream file_;
  bool activo_ = false;
  std::uint64_t tamano_ = 0;
  // The last entry could not be written whole (a full disk): what it left in
  // the file may end in the middle of a line.
  bool cortada_ = false;
  std::uint64_t max_bytes_;
  int backup_count_;
};

}  // namespace tarnel
