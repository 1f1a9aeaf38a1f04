#pragma once

// What the POSIX and the Win32 file layers do alike.

#include "files/InputFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace quendrel::detail {

// Bounded so that memory never grows with the file; large enough that a
// copy through user space runs at the speed of the disk.
inline constexpr std::size_t CopyChunk = 1 << 20;

// Reads n bytes of input from offset and hands them to write, a bounded
// chunk at a time. A short input is "Stream read error".
void CopyInChunks(const InputFile& input, std::uint64_t offset, std::uint64_t n,
                  const std::function<void(const unsigned char*, std::size_t)>& write);

// True the first time this process asks about folder: stale temporaries are
// looked for once per folder and run, not before every target.
bool FirstVisitTo(const std::filesystem::path& folder);
// The folder is visited anew by the next ask: its clean-up was cut short.
void ForgetVisitTo(const std::filesystem::path& folder);
// Joined to a folder's path, the key of its folder temporaries' clean-up,
// apart from its files'.
inline constexpr const char* FolderTemporariesKey = ".folder temporaries";

} // namespace quendrel::detail
