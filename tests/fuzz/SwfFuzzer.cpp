// libFuzzer target: InspectMovie on every input as a movie that fills it.
// Reads must stay within the input, the facts must hold together, and a
// stored movie must be read as a plain second reading reads it.

#include "SwfFuzzOracle.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quendrel;
    const std::span<const unsigned char> input(data, size);
    const auto facts = InspectMovie(fuzz::readerOf(input), 0, size);
    if (facts.has_value() != DecodeSwfHeader(input).has_value())
        fuzz::fail("a movie where there is no SWF header, or none where there is one");
    if (!facts)
        return 0;
    fuzz::checkFacts(*facts, size);
    if (!facts->header.compressed())
        fuzz::checkStored(*facts, input);
    return 0;
}
