#pragma once

#include <algorithm>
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

// Puts value into n bytes at at, least significant first unless bigEndian.
inline void putBytes(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t n, bool bigEndian = false)
{
    for (std::size_t i = 0; i < n; ++i)
        bytes[at + (bigEndian ? n - 1 - i : i)] = static_cast<unsigned char>(value >> (8 * i));
}

// A small ELF program as a Linux player looks to a packer: an ELF header of
// the class (32 or 64 bits), bytes that stand for the program, and a section
// header table that ends the file. Written out by hand, with the ELF
// layout's own offsets; size must leave room for the header and the table.
struct ElfPlayer {
    int bits = 64;
    std::size_t size = 4096;
    bool bigEndian = false;
    std::uint32_t seed = 11;

    static constexpr std::size_t SectionCount = 5;
    std::size_t headerSize() const { return bits == 64 ? 64 : 52; }
    std::size_t sectionEntrySize() const { return bits == 64 ? 64 : 40; }
    std::size_t sectionTableOffset() const { return size - SectionCount * sectionEntrySize(); }
    // Where e_shoff lies in the header.
    std::size_t sectionTableOffsetField() const { return bits == 64 ? 0x28 : 0x20; }

    Bytes bytes() const
    {
        Bytes b = patternBytes(size, seed);
        const bool wide = bits == 64;
        const unsigned char ident[16] = {0x7F, 'E', 'L', 'F', static_cast<unsigned char>(wide ? 2 : 1),
                                         static_cast<unsigned char>(bigEndian ? 2 : 1), 1};
        std::copy(std::begin(ident), std::end(ident), b.begin());
        const auto put = [&](std::size_t at, std::uint64_t value, std::size_t n) { putBytes(b, at, value, n, bigEndian); };
        put(0x10, 2, 2);                  // e_type: an executable
        put(0x12, wide ? 62 : 3, 2);      // e_machine: x86-64 or i386
        put(0x14, 1, 4);                  // e_version
        put(sectionTableOffsetField(), sectionTableOffset(), wide ? 8 : 4);
        put(wide ? 0x34 : 0x28, headerSize(), 2);          // e_ehsize
        put(wide ? 0x3A : 0x2E, sectionEntrySize(), 2);    // e_shentsize
        put(wide ? 0x3C : 0x30, SectionCount, 2);          // e_shnum
        return b;
    }
};

// The header between a Linux player and its movie: the movie's length, then
// the magic, as wide as the player's class.
inline Bytes linuxHeader(int bits, std::uint64_t movieLength)
{
    const std::size_t half = bits == 64 ? 8 : 4;
    Bytes bytes(2 * half, 0xFF);
    putBytes(bytes, 0, movieLength, half);
    putBytes(bytes, half, 0xFA123456u, 4);
    return bytes;
}

// The first 8 bytes of a SWF movie.
inline Bytes swfHeader(const char* signature, unsigned version, std::uint32_t declaredSize)
{
    Bytes bytes(8);
    std::copy(signature, signature + 3, bytes.begin());
    bytes[3] = static_cast<unsigned char>(version);
    putBytes(bytes, 4, declaredSize, 4);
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
