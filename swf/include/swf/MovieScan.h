#pragma once

#include "swf/Movie.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quendrel {

// A movie that a scan found: its facts are those of ProbeMovie, and its
// bytes are [offset, offset + facts.extent).
struct FoundMovie {
    std::uint64_t offset = 0;
    MovieFacts facts;

    friend bool operator==(const FoundMovie&, const FoundMovie&) = default;
};

// What a scan did, counted: for telling its cost apart from the file's size
// without a clock.
struct ScanWork {
    std::uint64_t bytesRead = 0;    // through read
    std::uint64_t tagHeaders = 0;   // of stored candidates, walked
    std::uint64_t bytesDecoded = 0; // by zlib and LZMA, for compressed candidates
    std::uint64_t lzmaModels = 0;   // LZMA probability models set up, for them
    std::uint64_t holds = 0;        // times the candidates waiting filled their room (ScanRules::waitingRoom)
};

// How a scan goes about it; the defaults are the product's.
struct ScanRules {
    ScanWork* work = nullptr;
    // The bytes of the file held at once.
    std::size_t window = std::size_t{1} << 20;
    // What the stored candidates whose tag streams have not yet ended, and
    // the movies found behind them, may take. When they fill it the scan
    // holds back until all of them are decided, and then reads again from
    // where it stopped; what the streams it followed then do is noted at
    // places along them, so that later candidates on them are not walked
    // over the same tags again. With the window and what the LZMA decoder may keep
    // (its models for 4096 literal contexts, 6 MiB, and a dictionary of
    // MaxLzmaWindow), a scan stays within 28 MiB, leaving the program 4 of
    // the 32 it may take.
    std::size_t waitingRoom = std::size_t{3} << 20;
};

// Finds the movies in the size bytes that read gives, by their signatures,
// and calls found for each in the order of their offsets, as soon as every
// place before it is decided. Every place where "FWS", "CWS" or "ZWS"
// begins is probed as ProbeMovie probes it; a movie found is passed over
// whole, so that a movie inside it is not taken for another. The file is
// read once, from its first byte to its last, through a window of fixed size,
// never a mapping of the file: a compressed candidate decodes what the window
// holds, and a stored candidate's tag stream is walked with every other one
// that reaches the same tag, each tag header once (one that nothing before it
// waits for is first followed ahead, within a budget that the reading adds
// to, so that a stored movie is passed over unread). Only the data of a
// compressed candidate that runs on past the window is read again, and, in a
// file whose waiting candidates fill their room, what lies after the place
// where the search held back. Errors of read and of
// found pass through; found may end the scan by throwing, and a scan of the
// bytes from the end of the last movie it was given finds the rest.
void ScanMovies(const ReadBytes& read, std::uint64_t size, const std::function<void(const FoundMovie&)>& found);
void ScanMovies(const ReadBytes& read, std::uint64_t size, const std::function<void(const FoundMovie&)>& found,
                const ScanRules& rules);

} // namespace quendrel
