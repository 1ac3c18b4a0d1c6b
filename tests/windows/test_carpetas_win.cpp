// The data and export folders from the Windows environment, whose values are
// UTF-16: a user folder outside ASCII must come back as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "foundations/environment.h"
#include "foundations/folders.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

// José is in the ANSI code page, 温度 is not: neither may be mangled.
const char* const USUARIOS[] = {"Jos\u00e9", "\u6e29\u5ea6", "Ma\u00f1ana G\u00fcell"};

// A folder name that went through the ANSI code page would lose the second name and could still
// pass with the first, so both kinds are tried.
TEST(CarpetasWindows, DataFolderFromANonAsciiAppdata) {
  for (const char* usuario : USUARIOS) {
    test::TempDir tmp;
    const auto roaming = tmp / "Users" / path_from_text(usuario) / "AppData" / "Roaming";
    const test::ScopedEnv appdata("APPDATA", path_text(roaming));
    // The variable is checked by itself first, so a failure tells a bad reading of it from a bad
    // folder built on it.
    EXPECT_EQ(environment_text("APPDATA"), path_text(roaming)) << usuario;
    const auto dir = appdata_tarnel_dir();
    EXPECT_EQ(dir, roaming / "Tarnel") << usuario;
    // The test creates neither "Roaming" nor "Tarnel": their presence shows that asking for the
    // folder also makes it, missing parents included.
    EXPECT_TRUE(std::filesystem::is_directory(roaming / "Tarnel")) << usuario;
  }
}

TEST(CarpetasWindows, WithoutAppdataTheProfileGivesBothFolders) {
  test::TempDir tmp;
  const auto perfil = tmp / "Users" / path_from_text(USUARIOS[0]);
  // With no value the variable is unset, as the check below confirms. The session's own APPDATA
  // would otherwise decide the result and the profile would not be tried.
  const test::ScopedEnv sin_appdata("APPDATA", std::nullopt);
  const test::ScopedEnv profile("USERPROFILE", path_text(perfil));
  EXPECT_EQ(environment_text("APPDATA"), std::nullopt);
  EXPECT_EQ(home_dir(), perfil);
  EXPECT_EQ(appdata_tarnel_dir(), perfil / "AppData" / "Roaming" / "Tarnel");
  EXPECT_EQ(documents_tarnel_dir(), perfil / "Documents" / "Tarnel");
  EXPECT_TRUE(std::filesystem::is_directory(perfil / "Documents" / "Tarnel"));
}

TEST(CarpetasWindows, ProfileFromTheHomeDriveAndPathWhenUnset) {
  test::TempDir tmp;
  const test::ScopedEnv sin_profile("USERPROFILE", std::nullopt);
  // The path is split as Windows splits it between the two variables: "C:\Temp\x" gives "C:" here
  // and "\Temp\x\<name>" in HOMEPATH. relative_path() drops the leading separator, so it is put
  // back below.
  const std::string unidad = path_text(tmp.path().root_name());  // "C:"
  const auto resto = tmp.path().relative_path() / path_from_text(USUARIOS[1]);
  const test::ScopedEnv drive("HOMEDRIVE", unidad);
  const test::ScopedEnv path("HOMEPATH", path_text(std::filesystem::path("\\") / resto));
  EXPECT_EQ(home_dir(), tmp / path_from_text(USUARIOS[1]));
}

TEST(CarpetasWindows, CreationErrorsReachTheCaller) {
  test::TempDir tmp;
  // An ordinary file stands where the roaming folder should be, so no directory can be made under
  // it. The temporary stream closes at the end of the statement, before the folder is asked for.
  std::ofstream(tmp / "fichero") << "x";
  const test::ScopedEnv appdata("APPDATA", path_text(tmp / "fichero"));
  EXPECT_THROW(appdata_tarnel_dir(), std::filesystem::filesystem_error);
}

TEST(CarpetasWindows, ResourcesLieBesideTheProgram) {
  EXPECT_TRUE(executable_dir().is_absolute());
  EXPECT_TRUE(std::filesystem::exists(executable_dir() / "tests_windows.exe"));
  EXPECT_EQ(resource_path("tarnel-logo.png"), resource_dir() / "tarnel-logo.png");
}

}  // namespace
}  // namespace tarnel
