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

// A small Windows program as a signing tool takes it: a DOS header, a PE
// header with one code section (PE32+, or PE32 when bits is 32), headers and
// section each 512 bytes, with the PE layout's own offsets. sign() appends
// a certificate table to any such file, as signing does: zero bytes up to a
// multiple of 8, then the table, named by the security directory.
struct PePlayer {
    int bits = 64;

    std::size_t peOffset() const { return 0x40; }
    std::size_t directoriesOffset() const { return peOffset() + 24 + (bits == 64 ? 112 : 96); }
    std::size_t securityDirectoryOffset() const { return directoriesOffset() + 4 * 8; }

    Bytes bytes() const
    {
        const bool wide = bits == 64;
        Bytes b(0x400, 0);
        b[0] = 'M';
        b[1] = 'Z';
        putBytes(b, 0x3C, peOffset(), 4);                 // e_lfanew
        const std::size_t pe = peOffset(), optional = pe + 24;
        const std::size_t optionalSize = wide ? 240 : 224;
        b[pe] = 'P';
        b[pe + 1] = 'E';
        putBytes(b, pe + 4, wide ? 0x8664 : 0x14C, 2);     // Machine
        putBytes(b, pe + 6, 1, 2);                         // NumberOfSections
        putBytes(b, pe + 20, optionalSize, 2);             // SizeOfOptionalHeader
        putBytes(b, pe + 22, wide ? 0x22 : 0x102, 2);      // Characteristics: an executable
        putBytes(b, optional, wide ? 0x20B : 0x10B, 2);    // Magic
        putBytes(b, optional + 4, 0x200, 4);               // SizeOfCode
        putBytes(b, optional + 16, 0x1000, 4);             // AddressOfEntryPoint
        putBytes(b, optional + 20, 0x1000, 4);             // BaseOfCode
        if (wide)
            putBytes(b, optional + 24, 0x140000000, 8);    // ImageBase
        else
            putBytes(b, optional + 28, 0x400000, 4);
        putBytes(b, optional + 32, 0x1000, 4);             // SectionAlignment
        putBytes(b, optional + 36, 0x200, 4);              // FileAlignment
        putBytes(b, optional + 40, 6, 2);                  // OS version
        putBytes(b, optional + 48, 6, 2);                  // subsystem version
        putBytes(b, optional + 56, 0x2000, 4);             // SizeOfImage
        putBytes(b, optional + 60, 0x200, 4);              // SizeOfHeaders
        putBytes(b, optional + 68, 3, 2);                  // Subsystem: console
        const std::size_t sizes = optional + (wide ? 72 : 72);
        for (std::size_t i = 0; i < 4; ++i)                // stack and heap, reserve and commit
            putBytes(b, sizes + i * (wide ? 8 : 4), i % 2 ? 0x1000 : 0x100000, wide ? 8 : 4);
        putBytes(b, directoriesOffset() - 4, 16, 4);       // NumberOfRvaAndSizes
        const std::size_t section = optional + optionalSize;
        const char name[8] = {'.', 't', 'e', 'x', 't'};
        std::copy(std::begin(name), std::end(name), b.begin() + static_cast<std::ptrdiff_t>(section));
        putBytes(b, section + 8, 0x1000, 4);               // VirtualSize
        putBytes(b, section + 12, 0x1000, 4);              // VirtualAddress
        putBytes(b, section + 16, 0x200, 4);               // SizeOfRawData
        putBytes(b, section + 20, 0x200, 4);               // PointerToRawData
        putBytes(b, section + 36, 0x60000020, 4);          // code, executable, readable
        b[0x200] = 0xC3;                                   // ret
        return b;
    }

    // file with a certificate table of tableSize bytes behind it.
    Bytes sign(Bytes file, std::size_t tableSize = 24) const
    {
        while (file.size() % 8 != 0)
            file.push_back(0);
        const std::size_t table = file.size();
        Bytes certificate = patternBytes(tableSize, 77);
        putBytes(certificate, 0, tableSize, 4);            // dwLength
        putBytes(certificate, 4, 0x0200, 2);               // WIN_CERT_REVISION_2_0
        putBytes(certificate, 6, 0x0002, 2);               // WIN_CERT_TYPE_PKCS_SIGNED_DATA
        file.insert(file.end(), certificate.begin(), certificate.end());
        putBytes(file, securityDirectoryOffset(), table, 4);
        putBytes(file, securityDirectoryOffset() + 4, tableSize, 4);
        return file;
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
