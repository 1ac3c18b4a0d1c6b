#pragma once
// The per-user data and export folders, read-only resources, and opening a
// folder in the desktop's file browser.

#include <filesystem>
#include <string>

namespace tarnel {

// APPDATA (else home + AppData/Roaming) + "Tarnel"; created with its parents.
std::filesystem::path appdata_tarnel_dir();
// home + Documents/Tarnel; created with its parents.
std::filesystem::path documents_tarnel_dir();
// `relative` inside the program's resource folder; nothing is created or tested.
std::filesystem::path resource_path(const std::filesystem::path& relative);
// The resource folder itself.
std::filesystem::path resource_dir();
// Creates the folder if missing, then hands it to the desktop's default handler.
// Throws std::runtime_error when the system has no such handler.
void open_folder(const std::filesystem::path& folder);

// The user's home folder.
std::filesystem::path home_dir();
// Folder of the running executable.
std::filesystem::path executable_dir();
// UTF-8 text of a path, for logs and messages.
std::string path_text(const std::filesystem::path& path);
// A path from a UTF-8 text.
std::filesystem::path path_from_text(const std::string& text);

}  // namespace tarnel
