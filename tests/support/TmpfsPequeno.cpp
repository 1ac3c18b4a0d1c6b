#include "support/TmpfsPequeno.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tarnel::test {

namespace {

constexpr const char* RELLENO = ".relleno-de-la-prueba";

}  // namespace

TmpfsPequeno::TmpfsPequeno(std::size_t kib) {
  const std::string opciones = "size=" + std::to_string(kib) + "k,mode=0700";
  if (mount("tmpfs", path().c_str(), "tmpfs", 0, opciones.c_str()) == 0) {
    montado_ = true;
  } else {
    motivo_ = std::string("no se puede montar un tmpfs de prueba (") + std::strerror(errno) +
              "): hace falta ejecutar las pruebas como root";
  }
}

TmpfsPequeno::~TmpfsPequeno() {
  if (montado_) {
    // Lazily, so that a file a failed test left open does not keep it mounted.
    umount2(path().c_str(), MNT_DETACH);
  }
}

void TmpfsPequeno::llenar() {
  std::ofstream relleno(dir_ / RELLENO, std::ios::binary | std::ios::app);
  const std::vector<char> bloque(4096, 'r');
  while (relleno.write(bloque.data(), static_cast<std::streamsize>(bloque.size())) && relleno.flush()) {
  }
  // What is left is less than a block: the bytes one at a time.
  relleno.clear();
  while (relleno.put('r') && relleno.flush()) {
  }
}

void TmpfsPequeno::vaciar() {
  std::error_code ec;
  std::filesystem::remove(dir_ / RELLENO, ec);
}

bool TmpfsPequeno::solo_lectura(bool si) {
  const unsigned long flags = si ? (MS_REMOUNT | MS_RDONLY) : static_cast<unsigned long>(MS_REMOUNT);
  return mount("tmpfs", path().c_str(), "tmpfs", flags, nullptr) == 0;
}

}  // namespace tarnel::test
