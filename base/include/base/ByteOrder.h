#pragma once

#include <cstddef>
#include <cstdint>

namespace quendrel {

// The unsigned number in the n bytes (at most 8) at in, least significant
// first, as SWF movies, PE files and the projector trailer store theirs.
constexpr std::uint64_t LittleEndian(const unsigned char* in, std::size_t n) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;)
        value = (value << 8) | in[i];
    return value;
}

// The same, most significant first, as big-endian ELF files store theirs.
constexpr std::uint64_t BigEndian(const unsigned char* in, std::size_t n) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = (value << 8) | in[i];
    return value;
}

constexpr std::uint32_t LittleEndian16(const unsigned char* in) noexcept
{
    return static_cast<std::uint32_t>(LittleEndian(in, 2));
}

constexpr std::uint32_t LittleEndian32(const unsigned char* in) noexcept
{
    return static_cast<std::uint32_t>(LittleEndian(in, 4));
}

// Stores value in the n bytes (at most 8) at out, least significant first.
constexpr void StoreLittleEndian(unsigned char* out, std::uint64_t value, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace quendrel
