// libFuzzer target: ScanMovies on every input, with the product's rules and
// with a window and a waiting room so small that candidates cross the
// window's edges and the scan holds back over and over. Both must find
// exactly the movies, with exactly the facts, that the plain scan finds
// (ScanOracle.h: every place probed alone). The movies must come in file
// order without overlapping, each within the input, and each, read again on
// its own, must be a whole movie.

#include "swf/MovieScan.h"
#include "ScanOracle.h"
#include "SwfFuzzOracle.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quendrel;
    const std::span<const unsigned char> input(data, size);
    const ReadBytes read = fuzz::readerOf(input);
    const std::vector<FoundMovie> expected = test::PlainScan(read, size);

    ScanRules small;
    small.window = 64 + size % 200;
    small.waitingRoom = size % 3 * 150;
    for (const ScanRules& rules : {ScanRules{}, small}) {
        std::vector<FoundMovie> found;
        ScanMovies(read, size, [&](const FoundMovie& movie) { found.push_back(movie); }, rules);
        if (found != expected)
            fuzz::fail("the scan, with a window of " + std::to_string(rules.window) + " bytes, found\n"
                       + test::Describe(found) + "where every place probed alone finds\n" + test::Describe(expected));
    }

    std::uint64_t end = 0;
    for (const FoundMovie& found : expected) {
        if (found.offset < end)
            fuzz::fail("a movie at " + std::to_string(found.offset) + " before the end of the last, "
                       + std::to_string(end));
        fuzz::checkFacts(found.facts, size - found.offset);
        end = found.offset + found.facts.extent;
        const auto movie = input.subspan(found.offset, found.facts.extent);
        const auto alone = InspectMovie(fuzz::readerOf(movie), 0, movie.size());
        if (!alone || alone->tagsEnd != TagStreamEnd::EndTag
            || (alone->state != MovieState::Complete && alone->state != MovieState::LongerThanDeclared)
            || alone->state != found.facts.state)
            fuzz::fail("the movie found at " + std::to_string(found.offset) + " is not whole on its own");
        if (!alone->header.compressed())
            fuzz::checkStored(*alone, movie);
    }
    return 0;
}
