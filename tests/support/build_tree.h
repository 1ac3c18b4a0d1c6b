#pragma once
// Programs and files of the build that a test starts or reads. CMake gives
// their paths relative to the build tree's root (tarnel_test_path in
// tests/CMakeLists.txt), never absolute: a compile definition holding a
// folder of one clone would keep the compiler cache from serving another.

#include <filesystem>
#include <string_view>

namespace tarnel::test {

// `relative` (to the root of the build tree this test program belongs to, the
// nearest folder above it that holds CMakeCache.txt) as a full path.
std::filesystem::path in_build_tree(std::string_view relative);

}  // namespace tarnel::test
