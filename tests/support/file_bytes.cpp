/*
 * Copies a file's bytes through stream buffer iterators, which skip no whitespace.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace tarnel::test {

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tarnel::test
