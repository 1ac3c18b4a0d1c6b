/*
 * Builds the per-user folders and locates the resources, on top of home_dir and executable_dir,
 * whose bodies differ by platform. The per-user functions go through created, which throws if the
 * folder cannot be made.
 */
#include "foundations/folders.h"

#include <system_error>

#include "foundations/environment.h"

namespace tarnel {

namespace {

std::filesystem::path created(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

std::filesystem::path appdata_tarnel_dir() {
  const auto appdata = environment_text("APPDATA");
  // An empty APPDATA counts as unset; otherwise the result would be a relative path under the
  // current directory.
  const std::filesystem::path base =
      (appdata && !appdata->empty()) ? path_from_text(*appdata) : home_dir() / "AppData" / "Roaming";
  return created(base / "Tarnel");
}

std::filesystem::path documents_tarnel_dir() { return created(home_dir() / "Documents" / "Tarnel"); }

std::filesystem::path resource_dir() {
  // Run from the build tree the resources lie beside the binary; installed
  // they lie in share/tarnel below the installation prefix.
  const auto exe = executable_dir();
  std::error_code ec;
  if (std::filesystem::is_directory(exe / "resources", ec)) {
    return exe / "resources";
  }
  auto installed = exe.parent_path() / "share" / "tarnel";
  if (std::filesystem::is_directory(installed, ec)) {
    return installed;
  }
  // With neither folder present a path is still returned, so the failure only shows when a
  // resource is used.
  return exe / "resources";
}

std::filesystem::path resource_path(const std::filesystem::path& relative) { return resource_dir() / relative; }

std::string path_text(const std::filesystem::path& path) {
  const auto u8 = path.u8string();
  return {reinterpret_cast<const char*>(u8.data()), u8.size()};
}

std::filesystem::path path_from_text(const std::string& text) {
  // char8_t makes the constructor read UTF-8 instead of the platform's narrow encoding.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace tarnel
