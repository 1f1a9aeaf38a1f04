#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quendrel {

// Fills buffer with the n bytes at offset, which lie within what is read, or
// throws: how the SWF reader reads a movie and a look reads a file, knowing
// nothing of where the bytes come from.
using ReadBytes = std::function<void(std::uint64_t offset, unsigned char* buffer, std::size_t n)>;

} // namespace quendrel
