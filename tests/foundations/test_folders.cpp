/*
 * Checks where the data, documents and resource folders lie and how a folder is handed to the
 * desktop. Environment variables are redirected to a temporary directory for the length of a test,
 * so the real home is not touched. The folder functions create what they return, and a failure to
 * do so is thrown to the caller.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "foundations/folders.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

TEST(Folders, DataFolderFromAppdata) {
  test::TempDir tmp;
  const test::ScopedEnv appdata("APPDATA", tmp.path().string());
  const auto dir = appdata_tarnel_dir();
  EXPECT_EQ(dir, tmp.path() / "Tarnel");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(Folders, DataFolderWithoutAppdataIsBelowHome) {
  test::TempDir tmp;
  // Held in an optional so that the variable can change from unset to empty halfway through the
  // test.
  std::optional<test::ScopedEnv> appdata(std::in_place, "APPDATA", std::nullopt);
  const test::ScopedEnv home("HOME", tmp.path().string());
  const auto dir = appdata_tarnel_dir();
  EXPECT_EQ(dir, tmp.path() / "AppData" / "Roaming" / "Tarnel");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // An empty APPDATA counts as missing, so the folder below HOME is used again.
  appdata.emplace("APPDATA", "");
  EXPECT_EQ(appdata_tarnel_dir(), dir);
  EXPECT_EQ(documents_tarnel_dir(), tmp.path() / "Documents" / "Tarnel");
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "Documents" / "Tarnel"));
}

TEST(Folders, FolderCreationErrorsReachTheCaller) {
  test::TempDir tmp;
  // A plain file stands where the parent folder should be, so creating "Tarnel" below it must
  // fail.
  const auto blocker = tmp / "file";
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const test::ScopedEnv appdata("APPDATA", blocker.string());
  EXPECT_THROW(appdata_tarnel_dir(), std::filesystem::filesystem_error);
}

TEST(Folders, ResourcePathJoinsTheResourceFolder) {
  EXPECT_EQ(resource_path("tarnel-logo.png"), resource_dir() / "tarnel-logo.png");
  EXPECT_TRUE(resource_dir().is_absolute());
}

TEST(Folders, OpenFolderWithoutHandlerGivesTheMessage) {
  test::TempDir tmp;
  const test::ScopedEnv path("PATH", tmp.path().string());  // no xdg-open reachable
  const auto target = tmp / "a" / "b";
  try {
    open_folder(target);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "La apertura automatica de la carpeta solo esta disponible en Windows.");
  }
  // The folder is created even though opening it failed.
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST(Folders, OpenFolderRunsTheHandlerWithThePathAsOneArgument) {
  test::TempDir tmp;
  const auto bin = tmp / "bin";
  std::filesystem::create_directories(bin);
  const auto record = tmp / "args.txt";
  {
    std::FILE* f = std::fopen((bin / "xdg-open").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$1\" > '%s'\n", record.c_str());
    std::fclose(f);
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  }
  const test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  const auto target = tmp / "dir with blanks; $(touch pwned)";
  open_folder(target);
  // Read straight after the call, so the handler must have finished by the time open_folder
  // returns.
  std::FILE* f = std::fopen(record.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // A count of 1 shows that the blanks and the semicolon did not split the path.
  EXPECT_STREQ(line, "1\n");
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(std::string(line), target.string() + "\n");
  std::fclose(f);
  EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
}

}  // namespace
}  // namespace tarnel
