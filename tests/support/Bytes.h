#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

// Byte fixtures, free of any test framework so that the fuzzer's seed maker
// uses the same ones.
namespace quendrel::test {

using Bytes = std::vector<unsigned char>;

// Deterministic bytes that do not repeat in any short period, so that a
// shifted or truncated copy shows.
inline Bytes patternBytes(std::size_t n, std::uint32_t seed)
{
    Bytes bytes(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return bytes;
}

// A projector trailer, written out by hand rather than by the code under test.
inline Bytes trailer(std::uint32_t movieLength, std::uint32_t magic = 0xFA123456u)
{
    Bytes bytes(8);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(magic >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(movieLength >> (8 * i));
    }
    return bytes;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A whole file's bytes in and out; false or nothing when the file cannot be
// written or read.
inline bool saveBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

inline std::optional<Bytes> loadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace quendrel::test
