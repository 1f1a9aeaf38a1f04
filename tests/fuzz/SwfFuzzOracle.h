#pragma once

// What the fuzzers hold the SWF reader against: reads that stay within the
// input, and a second reading of a stored movie's tag stream, written for
// plainness (the whole movie in memory, wide sums) rather than for streaming.

#include "swf/Movie.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace quendrel::fuzz {

using Wide = unsigned __int128;

[[noreturn]] inline void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Reads of the input, each checked against its bounds.
inline ReadBytes readerOf(std::span<const unsigned char> data)
{
    return [data](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        if (Wide{offset} + n > data.size())
            fail("read of " + std::to_string(n) + " bytes at " + std::to_string(offset) + " outside "
                 + std::to_string(data.size()));
        std::copy_n(data.data() + offset, n, buffer);
    };
}

struct PlainEnd {
    TagStreamEnd end;
    std::uint64_t at;
    bool frame;
};

inline std::uint64_t plainField(std::span<const unsigned char> movie, std::size_t at, std::size_t n)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value |= std::uint64_t{movie[at + i]} << (8 * i);
    return value;
}

// The tag stream of a movie whose decoded bytes are all in movie, as far as
// the declared length: where it stops, and whether the frame header is whole.
inline PlainEnd plainTagStream(std::span<const unsigned char> movie, std::uint32_t declared)
{
    const Wide seen = std::min<Wide>(movie.size(), declared); // what a reader sees of it
    const bool all = seen == declared;
    const auto open = [&](std::uint64_t at, bool frame) {
        return all ? PlainEnd{TagStreamEnd::TagPastEnd, at, frame} : PlainEnd{TagStreamEnd::Open, 0, frame};
    };
    if (declared <= 8)
        return {TagStreamEnd::TagPastEnd, 8, false};
    const unsigned bits = movie.size() > 8 ? movie[8] >> 3 : 0;
    const Wide frameEnd = 8 + (5 + 4 * bits + 7) / 8 + 4;
    if (seen < 9 || frameEnd > seen)
        return open(8, false);
    Wide at = frameEnd;
    for (;;) {
        if (at == seen)
            return all ? PlainEnd{TagStreamEnd::NoEndTag, declared, true} : PlainEnd{TagStreamEnd::Open, 0, true};
        if (at + 2 > seen)
            return open(static_cast<std::uint64_t>(at), true);
        const std::uint64_t record = plainField(movie, static_cast<std::size_t>(at), 2);
        Wide length = record & 0x3F;
        Wide head = 2;
        if (length == 0x3F) {
            if (at + 6 > seen)
                return open(static_cast<std::uint64_t>(at), true);
            length = plainField(movie, static_cast<std::size_t>(at + 2), 4);
            head = 6;
        }
        const Wide end = at + head + length;
        if (end > declared)
            return {TagStreamEnd::TagPastEnd, static_cast<std::uint64_t>(at), true};
        if ((record >> 6) == 0)
            return {end == declared ? TagStreamEnd::EndTag : TagStreamEnd::EarlyEndTag, static_cast<std::uint64_t>(end),
                    true};
        if (end > seen)
            return {TagStreamEnd::Open, 0, true};
        at = end;
    }
}

// A stored movie that fills its region: the reader's findings must be the
// plain reading's.
inline void checkStored(const MovieFacts& facts, std::span<const unsigned char> movie)
{
    const std::uint32_t declared = facts.header.declaredSize;
    const PlainEnd plain = plainTagStream(movie, declared);
    MovieState state = MovieState::Complete;
    if (movie.size() < declared)
        state = MovieState::Truncated;
    else if (plain.end != TagStreamEnd::EndTag)
        state = MovieState::NoEndTag;
    else if (movie.size() > declared)
        state = MovieState::LongerThanDeclared;
    if (facts.tagsEnd != plain.end || (plain.end != TagStreamEnd::Open && facts.tagsEndAt != plain.at)
        || facts.frame.has_value() != plain.frame || facts.state != state)
        fail("stored movie of " + std::to_string(movie.size()) + " bytes: tags end " +
             std::to_string(static_cast<int>(facts.tagsEnd)) + " at " + std::to_string(facts.tagsEndAt) + ", state " +
             std::to_string(static_cast<int>(facts.state)) + "; plainly: " + std::to_string(static_cast<int>(plain.end)) +
             " at " + std::to_string(plain.at) + ", state " + std::to_string(static_cast<int>(state)));
}

// What holds of any movie's facts.
inline void checkFacts(const MovieFacts& facts, std::uint64_t size)
{
    if (facts.extent > size)
        fail("a movie of " + std::to_string(facts.extent) + " bytes in " + std::to_string(size));
    if (facts.complete()
        && (facts.tagsEnd != TagStreamEnd::EndTag || facts.unpacked != facts.header.declaredSize || !facts.frame))
        fail("complete, yet its tags or its length say otherwise");
}

} // namespace quendrel::fuzz
