#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quendrel {

// Whether the 3 bytes at p are a SWF signature: "FWS", "CWS" or "ZWS".
constexpr bool IsSwfSignature(const unsigned char* p) noexcept
{
    return (p[0] == 'F' || p[0] == 'C' || p[0] == 'Z') && p[1] == 'W' && p[2] == 'S';
}


// How a movie's body (everything after its first 8 bytes) is stored: as it
// is ("FWS"), as one zlib stream ("CWS"), or as raw LZMA data ("ZWS").
enum class Compression { None, Zlib, Lzma };

// The first 8 bytes of a SWF movie: "FWS", "CWS" or "ZWS", the version, and
// the length it declares for the whole uncompressed movie (u32 LE, these 8
// bytes included).
struct SwfHeader {
    static constexpr std::size_t Size = 8;
    char signature[4] = {}; // NUL-terminated
    unsigned version = 0;
    std::uint32_t declaredSize = 0;

    Compression compression() const noexcept
    {
        return signature[0] == 'C' ? Compression::Zlib : signature[0] == 'Z' ? Compression::Lzma : Compression::None;
    }
    bool compressed() const noexcept { return compression() != Compression::None; }

    friend bool operator==(const SwfHeader&, const SwfHeader&) = default;
};

// The header at the start of bytes, when they begin with one.
std::optional<SwfHeader> DecodeSwfHeader(std::span<const unsigned char> bytes) noexcept;

} // namespace quendrel
