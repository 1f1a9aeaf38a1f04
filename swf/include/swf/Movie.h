#pragma once

#include "base/ReadBytes.h"
#include "swf/SwfHeader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace quendrel {

// The frame header that follows the 8-byte header in the (decoded) body:
// the frame rectangle in twips, the frame rate as 8.8 fixed point, the
// frame count.
struct FrameHeader {
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::uint16_t rate = 0;
    std::uint16_t count = 0;

    // In pixels, fractions kept: a pixel is 20 twips.
    double width() const noexcept { return (static_cast<double>(xMax) - xMin) / 20; }
    double height() const noexcept { return (static_cast<double>(yMax) - yMin) / 20; }
    double frameRate() const noexcept { return rate / 256.0; }

    friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

// What is wrong with a movie, if anything.
enum class MovieState {
    Complete,           // decodes to its declared length, and its tag stream ends with an End tag there
    Truncated,          // its bytes end before its declared length does
    LongerThanDeclared, // it decodes to more than its declared length, or bytes follow its compressed data
    NoEndTag,           // its tag stream does not end with an End tag at its declared end
    Undecodable,        // its compressed data is damaged
    Undecided,          // LZMA whose back-references reach past the part of the movie kept (MaxLzmaWindow)
};

// Where a movie's tag stream stops, counted in the decoded movie's bytes
// from its start (the 8-byte header included).
enum class TagStreamEnd {
    Open,        // the bytes ran out first
    EndTag,      // an End tag that ends at the declared end
    EarlyEndTag, // an End tag that ends before the declared end (at), bytes following it
    TagPastEnd,  // the tag, or the frame header, that begins at at runs past the declared end
    NoEndTag,    // the tags fill the declared length exactly, none of them an End tag
};

// An LZMA movie's back-references may reach as far back as its dictionary
// size, which its header claims: up to 4 GiB. Only this much of the decoded
// movie is ever kept, so a reference that reaches further cannot be
// followed, and such a movie is Undecided rather than judged.
inline constexpr std::size_t MaxLzmaWindow = std::size_t{16} << 20;

struct MovieFacts {
    SwfHeader header;
    std::optional<FrameHeader> frame; // when the decoded bytes hold it whole, within the declared length
    MovieState state = MovieState::Complete;
    TagStreamEnd tagsEnd = TagStreamEnd::Open;
    std::uint64_t tagsEndAt = 0;
    // The bytes the movie decodes to, its 8-byte header included, as far as
    // they were decoded: a decoder stops at damage, and a CWS movie found
    // longer than declared is decoded no further than one byte past its
    // declared length (unpackedMore is then set).
    std::uint64_t unpacked = 0;
    bool unpackedMore = false;
    // Compressed only: the compressed data runs on past the bytes there.
    bool dataCut = false;
    // The bytes of the data the movie takes, from its start: FWS its declared
    // length, CWS its 8 bytes and its zlib stream to the stream's end, ZWS its
    // 17 bytes and the LZMA data's length that its header gives. For a movie
    // cut short, as far as its bytes go; for a CWS movie that an inspection
    // found longer than declared, as far as it was decoded. A probe's extent
    // is always the movie's whole size.
    std::uint64_t extent = 0;
    // Compressed only: the bytes of the movie's region after its compressed
    // data ends.
    std::uint64_t bytesAfterData = 0;
    // ZWS only: the dictionary size its LZMA properties claim.
    std::uint32_t lzmaDictionary = 0;

    bool complete() const noexcept { return state == MovieState::Complete; }

    friend bool operator==(const MovieFacts&, const MovieFacts&) = default;
};

// The movie that fills the size bytes at offset, as the region of a
// projector's movie or a file that is a movie: its header, frame header and
// state. Nothing when those bytes do not begin with a SWF header. Memory
// stays bounded whatever the sizes claimed; an uncompressed movie's tag
// bodies are passed over, not read.
// lzmaWindow: how much of a ZWS movie's decoded bytes are kept at most.
std::optional<MovieFacts> InspectMovie(const ReadBytes& read, std::uint64_t offset, std::uint64_t size,
                                       std::size_t lzmaWindow = MaxLzmaWindow);

// Whether a movie begins at offset, with at most available bytes from there:
// a sane SWF header whose movie lies within those bytes and whose tag stream
// decodes to an End tag that ends exactly at its declared length. Random
// bytes behind a signature are refused, mostly after a few bytes. The facts
// are those of the movie alone: extent is its size.
std::optional<MovieFacts> ProbeMovie(const ReadBytes& read, std::uint64_t offset, std::uint64_t available,
                                     std::size_t lzmaWindow = MaxLzmaWindow);

} // namespace quendrel
