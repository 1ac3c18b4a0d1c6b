/*
 * Appends timestamped entries to the log under one mutex, keeping the file's size in memory so
 * that rotation needs no file system query per entry. A write builds the entry, repairs a line cut
 * by an earlier failure, rotates if the limit would be reached, and then appends and flushes.
 * Opening reads the size back from disk, so the count is right again after a start, a rotation or
 * a failed write.
 */
#include "shell/AppFileLog.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "foundations/constants.h"
#include "foundations/folders.h"
#include "foundations/thread_names.h"
#include "foundations/time_texts.h"

namespace tarnel {

namespace {

#ifdef _WIN32
constexpr std::string_view FIN_DE_LINEA = "\r\n";
#else
constexpr std::string_view FIN_DE_LINEA = "\n";
#endif

std::filesystem::path con_sufijo(const std::filesystem::path& base, int n) {
  auto ruta = base;
  // In two steps: "." + std::to_string trips GCC 12's -Wrestrict false positive.
  ruta += ".";
  ruta += std::to_string(n);
  return ruta;
}

// Local "%Y-%m-%d %H:%M:%S.mmm", milliseconds truncated.
std::string marca_de_tiempo() {
  using namespace std::chrono;
  // Flooring to whole seconds leaves a remainder of 0 to 999 ms, written as three digits: 7 ms
  // gives ".007".
  const auto ahora = system_clock::now().time_since_epoch();
  const auto segundos = floor<seconds>(ahora);
  const auto milis = duration_cast<milliseconds>(ahora - segundos).count();
  std::string texto = format_local_time(segundos.count(), "%Y-%m-%d %H:%M:%S").value_or("0000-00-00 00:00:00");
  texto += '.';
  texto += static_cast<char>('0' + milis / 100);
  texto += static_cast<char>('0' + milis / 10 % 10);
  texto += static_cast<char>('0' + milis % 10);
  return texto;
}

}  // namespace

AppFileLog::AppFileLog(std::optional<std::filesystem::path> directory, std::uint64_t max_bytes, int backup_count)
    : max_bytes_(max_bytes), backup_count_(backup_count) {
  try {
    const auto carpeta = directory ? *directory : appdata_tarnel_dir();
    // Set before anything is created, so `path` names the intended file even when the folder or
    // the open fails.
    path = carpeta / FICHERO_LOG;
    std::filesystem::create_directories(carpeta);
    if (const int fallo = abrir_fichero(); fallo != 0) {
      throw std::system_error(fallo, std::generic_category(), path_text(path));
    }
    activo_ = true;
  } catch (const std::exception& e) {
    error = e.what();
    file_.close();
  }
}

AppFileLog::~AppFileLog() { close(); }

// errno is cleared first so that an old value is not taken for this failure; EIO stands in when
// the open sets none, since 0 means success.
int AppFileLog::abrir_fichero() {
  errno = 0;
  file_.open(path, std::ios::out | std::ios::app | std::ios::binary);
  if (!file_.is_open()) {
    return errno != 0 ? errno : EIO;
  }
  std::error_code ec;
  const auto tamano = std::filesystem::file_size(path, ec);
  tamano_ = ec ? 0 : tamano;
  return 0;
}

std::string AppFileLog::entrada(std::string_view text) const {
  std::string e = marca_de_tiempo();
  e += " [";
  e += current_thread_name();
  e += "] ";
#ifdef _WIN32
  // Line breaks inside the text end their lines like the entry's own.
  for (const char c : text) {
    if (c == '\n') {
      e += FIN_DE_LINEA;
    } else {
      e += c;
    }
  }
#else
  e += text;
#endif
  e += FIN_DE_LINEA;
  return e;
}

bool AppFileLog::reabrir_tras_corte() {
  file_.close();
  file_.clear();
  abrir_fichero();
  // An empty file has no last byte to seek to and needs no line break.
  if (tamano_ == 0) {
    return false;
  }
  std::ifstream leido(path, std::ios::binary);
  leido.seekg(-1, std::ios::end);
  char ultimo = '\n';
  return leido.get(ultimo) && ultimo != '\n';
}

void AppFileLog::rotar() {
  file_.close();
  std::error_code ignorado;
  // Runs from the oldest down so that no backup is overwritten before it has moved: with three
  // backups, .2 becomes .3, then .1 becomes .2, and the current log becomes .1.
  for (int i = backup_count_ - 1; i >= 1; --i) {
    const auto origen = con_sufijo(path, i);
    if (std::filesystem::exists(origen, ignorado)) {
      const auto destino = con_sufijo(path, i + 1);
      std::filesystem::remove(destino, ignorado);
      std::filesystem::rename(origen, destino, ignorado);
    }
  }
  const auto primera = con_sufijo(path, 1);
  std::filesystem::remove(primera, ignorado);
  std::filesystem::rename(path, primera, ignorado);
  // If the rename failed, this reopens the old file and goes on appending to it, with its real
  // size.
  abrir_fichero();
}

void AppFileLog::write(std::string_view text) noexcept {
  try {
    const std::lock_guard lock(mutex_);
    if (!activo_) {
      return;
    }
    // Built under the lock, so timestamps are taken in the order the entries are written.
    std::string e = entrada(text);
    // Must come before the rotation test, because reopening refreshes `tamano_`, which a failed
    // write leaves out of date.
    if (cortada_ && reabrir_tras_corte()) {
      // Never an entry on the same line as the one the full disk cut.
      e.insert(0, FIN_DE_LINEA);
    }
    // An empty file is never rotated: an entry longer than the limit would
    // otherwise push every backup out for nothing.
    if (max_bytes_ > 0 && backup_count_ > 0 && tamano_ > 0 && tamano_ + e.size() >= max_bytes_) {
      rotar();
    }
    if (!file_.is_open()) {
      abrir_fichero();  // a rotation that could not reopen the file tries again here
      if (!file_.is_open()) {
        return;
      }
    }
    file_.write(e.data(), static_cast<std::streamsize>(e.size()));
    // Hands the entry to the system at once, so it survives a crash of the program and a write
    // error shows in the check below.
    file_.flush();
    if (file_) {
      tamano_ += e.size();
      cortada_ = false;
    } else {
      file_.clear();
      cortada_ = true;
    }
  } catch (...) {
    // A log write never fails visibly.
  }
}

void AppFileLog::close() noexcept {
  try {
    const std::lock_guard lock(mutex_);
    // Without this, write() would find the stream closed and open the file again.
    activo_ = false;
    file_.close();
  } catch (...) {
  }
}

}  // namespace tarnel
