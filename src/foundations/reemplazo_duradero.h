#pragma once
// The last step of every write-then-rename: the new file's data reaches the
// disk before the rename, and the rename itself after it, so that a power cut
// leaves the old file or the new one, never an empty or a half-written one.

#include <filesystem>

namespace tarnel {

// Flushes `temporal` to the disk, renames it over `destino` and flushes the
// folder's entry (POSIX); on Windows FlushFileBuffers and a write-through
// replace. Throws std::runtime_error naming `destino`; when the flush of the
// file fails, nothing has been renamed.
void reemplazar_duradero(const std::filesystem::path& temporal, const std::filesystem::path& destino);

}  // namespace tarnel
