// Every write-then-rename reaches the disk in order: the new file's data,
// then the rename, then the folder's entry. The program's calls to fsync and
// rename are seen through definitions in this executable that record them and
// pass them on to the C library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "foundations/FicheroTemporal.h"
#include "muestras_prueba.h"
#include "reports/csv_export.h"
#include "reports/excel_export.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace {

std::mutex registro_mutex;
std::vector<std::string> registro;
// fsync of a path ending so fails with EIO.
std::string fallar_fsync_de;

std::string ruta_de(int fd) {
  char ruta[4096];
  const auto n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), ruta, sizeof ruta - 1);
  return n > 0 ? std::string(ruta, static_cast<std::size_t>(n)) : std::string("?");
}

template <typename F>
F siguiente(const char* nombre) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, nombre));
}

}  // namespace

extern "C" int fsync(int fd) {
  const std::string ruta = ruta_de(fd);
  {
    const std::lock_guard lock(registro_mutex);
    registro.push_back("fsync " + ruta);
    if (!fallar_fsync_de.empty() && ruta.ends_with(fallar_fsync_de)) {
      errno = EIO;
      return -1;
    }
  }
  static const auto real = siguiente<int (*)(int)>("fsync");
  return real(fd);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own names are reserved
extern "C" int rename(const char* old_path, const char* new_path) {
  {
    const std::lock_guard lock(registro_mutex);
    registro.push_back(std::string("rename ") + old_path + " " + new_path);
  }
  static const auto real = siguiente<int (*)(const char*, const char*)>("rename");
  return real(old_path, new_path);
}

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ReemplazoDuradero : public ::testing::Test {
 protected:
  ReemplazoDuradero() { tomar(); }
  ~ReemplazoDuradero() override {
    const std::lock_guard lock(registro_mutex);
    fallar_fsync_de.clear();
  }

  // What was recorded under the test's folder since the last call, paths relative to it.
  std::vector<std::string> tomar() {
    const std::lock_guard lock(registro_mutex);
    std::vector<std::string> out;
    const std::string raiz = std::filesystem::canonical(dir.path()).string();
    for (std::string e : registro) {
      if (e.find(raiz) == std::string::npos) {
        continue;
      }
      for (auto p = e.find(raiz); p != std::string::npos; p = e.find(raiz)) {
        e.replace(p, raiz.size(), "D");
      }
      out.push_back(e);
    }
    registro.clear();
    return out;
  }

  // The last three entries name the durable replace of `destino` from a temporary file.
  void espera_reemplazo(const std::vector<std::string>& hecho, const std::string& carpeta,
                        const std::string& destino) {
    ASSERT_GE(hecho.size(), 3U) << ::testing::PrintToString(hecho);
    const auto fin = hecho.end();
    const std::string& volcado = *(fin - 3);
    ASSERT_TRUE(volcado.starts_with("fsync " + carpeta + "/")) << ::testing::PrintToString(hecho);
    const std::string temporal = volcado.substr(6);
    EXPECT_EQ(*(fin - 2), "rename " + temporal + " " + carpeta + "/" + destino);
    EXPECT_EQ(*(fin - 1), "fsync " + carpeta);
  }

  test::TempDir dir;
};

TEST_F(ReemplazoDuradero, FicheroTemporalFlushesFileRenamesThenFlushesFolder) {
  const auto destino = std::filesystem::canonical(dir.path()) / "estado.json";
  FicheroTemporal f(destino);
  std::ofstream(f.ruta()) << "nuevo";
  f.confirmar();
  espera_reemplazo(tomar(), "D", "estado.json");
  EXPECT_EQ(test::file_bytes(destino), "nuevo");
}

TEST_F(ReemplazoDuradero, DataThatCannotReachTheDiskLeavesTheOldFile) {
  const auto destino = std::filesystem::canonical(dir.path()) / "estado.json";
  std::ofstream(destino) << "anterior";
  {
    const std::lock_guard lock(registro_mutex);
    fallar_fsync_de = ".tmp";
  }
  FicheroTemporal f(destino);
  std::ofstream(f.ruta()) << "nuevo";
  try {
    f.confirmar();
    ADD_FAILURE() << "confirmed without its data on the disk";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(destino.string()));
  }
  EXPECT_EQ(test::file_bytes(destino), "anterior");
  for (const auto& e : tomar()) {
    EXPECT_FALSE(e.starts_with("rename ")) << e;
  }
}

TEST_F(ReemplazoDuradero, TheJsonMapAndTheExportsGoThroughIt) {
  const auto carpeta = std::filesystem::canonical(dir.path());
  MapaStore store(carpeta / "tarnel.db");
  store.exportar_json_desarrollo();
  espera_reemplazo(tomar(), "D", "mapa_python.json");

  Dispositivo device = test::dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {{0, 2560, 1740992400, true}, {1, 2560, 1740992460, true}});
  exportar_csv(device, carpeta / "csv");
  espera_reemplazo(tomar(), "D/csv", "Camara 1 - datos.csv");
  exportar_excel(device, carpeta / "xlsx");
  espera_reemplazo(tomar(), "D/xlsx", "Camara 1 - 2025.xlsx");
}

}  // namespace
}  // namespace tarnel
