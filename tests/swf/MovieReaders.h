#pragma once

#include "Bytes.h"
#include "swf/Movie.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quendrel::test {

// A reader over bytes in memory that fails the test on any read outside
// them, and counts what it hands out.
struct MemoryReader {
    const Bytes& bytes;
    std::uint64_t* bytesRead = nullptr;

    ReadBytes reader() const
    {
        return [this](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
            if (offset > bytes.size() || n > bytes.size() - offset) {
                ADD_FAILURE() << "read of " << n << " bytes at " << offset << " outside " << bytes.size();
                throw std::out_of_range("read outside the data");
            }
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer);
            if (bytesRead)
                *bytesRead += n;
        };
    }
};

inline std::optional<MovieFacts> inspect(const Bytes& bytes, std::size_t lzmaWindow = MaxLzmaWindow)
{
    const MemoryReader memory{bytes};
    return InspectMovie(memory.reader(), 0, bytes.size(), lzmaWindow);
}

} // namespace quendrel::test
