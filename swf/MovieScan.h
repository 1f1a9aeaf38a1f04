#pragma once

#include "Movie.h"

#include <cstdint>
#include <functional>

namespace quendrel {

// A movie that a scan found: its facts are those of ProbeMovie, and its
// bytes are [offset, offset + facts.extent).
struct FoundMovie {
    std::uint64_t offset = 0;
    MovieFacts facts;
};

// Finds the movies in the size bytes that read gives, by their signatures,
// in one pass from the first byte to the last, and calls found for each as
// soon as it is found, in the order of their offsets. Every place where
// "FWS", "CWS" or "ZWS" begins is probed (ProbeMovie); a movie found is passed
// over whole, so that a movie inside it is not taken for another. Reads go
// through a buffer of fixed size, never a mapping of the file. Errors of read
// and of found pass through.
void ScanMovies(const ReadBytes& read, std::uint64_t size, const std::function<void(const FoundMovie&)>& found);

} // namespace quendrel
