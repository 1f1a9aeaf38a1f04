#pragma once

// What the scan is held against: the scan as it first was, written for
// plainness rather than speed. Every place where a signature begins, from
// the first byte on, is probed alone by ProbeMovie over the rest of the
// bytes, and a movie found is passed over whole. Its cost grows with the
// square of a hostile file, so it is for small inputs only. Free of any
// test framework, so that the scan's fuzzer uses it too.

#include "swf/Movie.h"
#include "swf/MovieScan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quendrel::test {

inline std::vector<FoundMovie> PlainScan(const ReadBytes& read, std::uint64_t size)
{
    std::vector<FoundMovie> found;
    for (std::uint64_t at = 0; size - at >= 3 && at < size;) {
        unsigned char signature[3];
        read(at, signature, 3);
        if ((signature[0] == 'F' || signature[0] == 'C' || signature[0] == 'Z') && signature[1] == 'W'
            && signature[2] == 'S')
            if (auto facts = ProbeMovie(read, at, size - at)) {
                found.push_back({at, *facts});
                at += facts->extent;
                continue;
            }
        ++at;
    }
    return found;
}

// A movie found, in words, for telling two scans apart.
inline std::string Describe(const FoundMovie& movie)
{
    const MovieFacts& f = movie.facts;
    std::string text = std::string(f.header.signature) + " at " + std::to_string(movie.offset) + ", "
                       + std::to_string(f.extent) + " bytes, state " + std::to_string(static_cast<int>(f.state))
                       + ", tags end " + std::to_string(static_cast<int>(f.tagsEnd)) + " at "
                       + std::to_string(f.tagsEndAt) + ", unpacked " + std::to_string(f.unpacked)
                       + (f.unpackedMore ? "+" : "") + ", after data " + std::to_string(f.bytesAfterData);
    if (f.frame)
        text += ", frame " + std::to_string(f.frame->xMax) + "x" + std::to_string(f.frame->yMax) + " "
                + std::to_string(f.frame->count);
    return text;
}

inline std::string Describe(const std::vector<FoundMovie>& movies)
{
    std::string text;
    for (const auto& movie : movies)
        text += Describe(movie) + "\n";
    return text.empty() ? "none\n" : text;
}

} // namespace quendrel::test
