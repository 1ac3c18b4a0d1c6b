// The temporary file beside its destination: renamed into place when
// confirmed, removed otherwise.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "foundations/FicheroTemporal.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

TEST(FicheroTemporal, ConfirmaOBorra) {
  test::TempDir dir;
  const auto destino = dir / "libro.xlsx";
  // Declared outside the block so that the path can still be checked once the object is gone.
  std::filesystem::path temporal;
  {
    FicheroTemporal f(destino);
    temporal = f.ruta();
    EXPECT_EQ(temporal.parent_path(), dir.path());
    // The unnamed stream is flushed and closed at the end of this statement, before the
    // FicheroTemporal is destroyed.
    std::ofstream(temporal) << "a medias";
  }
  EXPECT_FALSE(std::filesystem::exists(temporal));
  EXPECT_FALSE(std::filesystem::exists(destino));
  {
    FicheroTemporal f(destino);
    std::ofstream(f.ruta()) << "completo";
    f.confirmar();
    // ruta() still gives the temporary name after confirmar(), but the file has moved from there
    // to the destination.
    EXPECT_FALSE(std::filesystem::exists(f.ruta()));
  }
  std::ifstream leido(destino);
  std::string texto;
  leido >> texto;
  EXPECT_EQ(texto, "completo");
}

TEST(FicheroTemporal, NombreConPrefijo) {
  test::TempDir dir;
  // With a prefix, the name is built from it instead of from the destination's own name.
  const FicheroTemporal f(dir / "mapa_python.json", "mapa_python_");
  const std::string nombre = f.ruta().filename().string();
  EXPECT_EQ(f.ruta().parent_path(), dir.path());
  EXPECT_EQ(nombre.rfind("mapa_python_", 0), 0u) << nombre;
  EXPECT_EQ(nombre.substr(nombre.size() - 4), ".tmp") << nombre;
  // Being longer than prefix plus suffix shows that something stands between the two.
  EXPECT_GT(nombre.size(), std::string("mapa_python_.tmp").size()) << nombre;
}

struct NombreCaso {
  const char* nombre;
  bool temporal;
};

// The accepted names have either a given prefix or a dot, the destination name and another dot,
// followed by exactly 16 lower-case hexadecimal digits and ".tmp". So
// "window_state.json.0123456789abcdef.tmp" fails for want of its leading dot.
TEST(FicheroTemporal, SoloLosNombresQueElMismoDa) {
  const std::vector<std::string> prefijos = {"mapa_python_"};
  for (const auto& [nombre, temporal] : {
           NombreCaso{"mapa_python_0123456789abcdef.tmp", true},
           NombreCaso{".window_state.json.0123456789abcdef.tmp", true},
           NombreCaso{".listaRegistrados_python.json.fedcba9876543210.tmp", true},
           NombreCaso{"mapa_python.json", false},
           NombreCaso{"mapa_python_0123456789abcde.tmp", false},      // 15 digits
           NombreCaso{"mapa_python_0123456789abcdef0.tmp", false},    // 17
           NombreCaso{"mapa_python_0123456789ABCDEF.tmp", false},     // never upper case
           NombreCaso{"mapa_python_0123456789abcdef.tmp.bak", false},
           NombreCaso{"otro_0123456789abcdef.tmp", false},            // not a prefix it was given
           NombreCaso{"..0123456789abcdef.tmp", false},               // no destination name
           NombreCaso{"window_state.json.0123456789abcdef.tmp", false},
           NombreCaso{"tarnel.db-wal", false},
           NombreCaso{"0123456789abcdef.tmp", false},
       }) {
    EXPECT_EQ(FicheroTemporal::es_nombre_temporal(nombre, prefijos), temporal) << nombre;
  }
  // What the class itself names is always recognised.
  test::TempDir dir;
  // No prefixes are passed here: the default form is recognised by its shape alone, while the
  // prefixed one below needs the list.
  EXPECT_TRUE(FicheroTemporal::es_nombre_temporal(FicheroTemporal(dir / "a.json").ruta().filename().string()));
  EXPECT_TRUE(FicheroTemporal::es_nombre_temporal(
      FicheroTemporal(dir / "mapa_python.json", "mapa_python_").ruta().filename().string(), prefijos));
}

TEST(FicheroTemporal, QuitaLosSobrantesYNadaMas) {
  test::TempDir dir;
  // The chosen length lets the test check the size reported for each removed file.
  const auto escribir = [&](const std::string& nombre, std::size_t bytes) {
    std::ofstream(dir / nombre, std::ios::binary) << std::string(bytes, 'x');
  };
  escribir("mapa_python_0123456789abcdef.tmp", 300);
  escribir(".mqtt.json.00112233445566ff.tmp", 7);
  escribir("mapa_python.json", 10);
  escribir("tarnel.db", 10);
  escribir("notas_0123456789abcdef.tmp", 10);
  // This folder, the file inside "sub" and the symbolic link all have matching names and must
  // stay: only regular files directly in the given folder are removed.
  std::filesystem::create_directories(dir / "mapa_python_aaaaaaaaaaaaaaaa.tmp");
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "mapa_python_bbbbbbbbbbbbbbbb.tmp") << "x";
#ifndef _WIN32
  std::filesystem::create_symlink(dir / "tarnel.db", dir / "mapa_python_cccccccccccccccc.tmp");
#endif

  auto quitados = FicheroTemporal::quitar_sobrantes(dir.path(), {"mapa_python_"});
  // Directory iteration has no fixed order, so the results are sorted before being checked by
  // index; '.' sorts before 'm'.
  std::sort(quitados.begin(), quitados.end(), [](const auto& a, const auto& b) { return a.ruta < b.ruta; });
  ASSERT_EQ(quitados.size(), 2U);
  EXPECT_EQ(quitados[0].ruta, dir / ".mqtt.json.00112233445566ff.tmp");
  EXPECT_EQ(quitados[0].bytes, 7U);
  EXPECT_EQ(quitados[1].ruta, dir / "mapa_python_0123456789abcdef.tmp");
  EXPECT_EQ(quitados[1].bytes, 300U);
  for (const auto& q : quitados) {
    // The error is dereferenced only when the check fails, which is when it holds a value.
    EXPECT_FALSE(q.error) << *q.error;
    EXPECT_FALSE(std::filesystem::exists(q.ruta));
  }
  for (const char* queda : {"mapa_python.json", "tarnel.db", "notas_0123456789abcdef.tmp",
                            "mapa_python_aaaaaaaaaaaaaaaa.tmp", "sub/mapa_python_bbbbbbbbbbbbbbbb.tmp",
#ifndef _WIN32
                            "mapa_python_cccccccccccccccc.tmp"
#endif
       }) {
    // symlink_status does not follow links, so this looks at the link itself and not at tarnel.db
    // behind it.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / queda))) << queda;
  }
  // A folder that does not exist gives an empty list instead of an exception.
  EXPECT_TRUE(FicheroTemporal::quitar_sobrantes(dir / "no-existe").empty());
}

}  // namespace
}  // namespace tarnel
