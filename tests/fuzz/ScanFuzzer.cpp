// libFuzzer target: ScanMovies on every input. The movies found must come in
// file order without overlapping, each within the input, each beginning with
// its signature; and each, read again on its own, must be a whole movie.

#include "MovieScan.h"
#include "SwfFuzzOracle.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quendrel;
    const std::span<const unsigned char> input(data, size);
    std::uint64_t end = 0;
    ScanMovies(fuzz::readerOf(input), size, [&](const FoundMovie& found) {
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
    });
    return 0;
}
