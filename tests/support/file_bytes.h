#pragma once
// A whole file as the test compares it: its bytes, untranslated.

#include <filesystem>
#include <string>

namespace tarnel::test {

// Empty when the file is absent or unreadable, so that a comparison with what
// it should hold shows the difference.
std::string file_bytes(const std::filesystem::path& file);

}  // namespace tarnel::test
