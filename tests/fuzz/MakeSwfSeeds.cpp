// Writes the SWF fuzzers' seed corpus into the folder named on the command
// line: movies in all three compressions, whole, cut, declaring more or less
// than they hold, damaged; files of movies among signatures that are none;
// and the shapes that make a scan work its hardest.

#include "SwfMovies.h"
#include "files/Utf8Path.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace quendrel::test;

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED-FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const fs::path seeds = quendrel::PathFromUtf8(argv[1]);
        fs::remove_all(seeds);
        fs::create_directories(seeds);
        const auto seed = [&](const std::string& name, const Bytes& bytes) {
            if (!saveBytes(seeds / name, bytes))
                throw std::runtime_error("cannot write " + name);
        };
        const auto cut = [](Bytes bytes, std::size_t n) {
            bytes.resize(bytes.size() > n ? bytes.size() - n : 0);
            return bytes;
        };
        const Bytes small = sampleBody(300, 1, {-40, 2000, 0, 1500, 0x1DF8, 3});
        const Bytes tiny = swfBody({0, 0, 0, 0, 1 << 8, 1}, {showFrame(), endTag()});
        for (const char* signature : {"FWS", "CWS", "ZWS"}) {
            const std::string s = signature;
            const Bytes whole = swfMovie(signature, small, 10);
            seed(s + "-whole", whole);
            seed(s + "-tiny", swfMovie(signature, tiny, 6));
            seed(s + "-cut-half", cut(whole, whole.size() / 2));
            seed(s + "-cut-one", cut(whole, 1));
            seed(s + "-declares-more", swfMovie(signature, small, 10, 8 + small.size() + 9));
            seed(s + "-declares-less", swfMovie(signature, small, 10, 8 + small.size() - 9));
            seed(s + "-declares-4gib", swfMovie(signature, small, 10, 0xFFFFFFFF));
            seed(s + "-no-end-tag", swfMovie(signature, cut(small, 2)));
            seed(s + "-long-tags", swfMovie(signature, swfBody({}, {{87, patternBytes(100, 2), true},
                                                                     {2, {}, true}, endTag()})));
            seed(s + "-bytes-after", concat({whole, text("FWS\x0a")}));
            seed(s + "-among-fakes", concat({text("xxCWS\x09yyZWS\x0d\x01zzFWS"), whole, text("ZWS"), whole}));
        }
        seed("ZWS-end-marker", swfMovie("ZWS", small, 13, -1, {true}));
        seed("ZWS-huge-dictionary", swfMovie("ZWS", small, 13, -1, {false, 0x60000000}));
        Bytes damaged = swfMovie("CWS", small);
        damaged[damaged.size() / 2] ^= 0x40;
        seed("CWS-damaged", damaged);
        seed("movie-in-movie", swfMovie("FWS", swfBody({}, {{87, swfMovie("CWS", tiny)}, endTag()})));
        // The shapes that make a scan work hardest. Not repeatedZwsHeaders,
        // nor any ZWS movie of 4096 literal contexts: InspectMovie and the
        // plain scan that the scan is held against set up 6 MB of LZMA
        // models for each, a tenth of a second under the sanitizers, and the
        // unit tests have them.
        seed("scan-false-headers-in-tags", falseHeadersInTags(4096));
        seed("scan-repeated-cws-headers", repeatedCwsHeaders(4096));
        seed("scan-stored-cws-headers", storedCwsHeaders(4096));
        seed("scan-parting-headers", partingHeaders(4096));
        seed("scan-nested-cws-streams", nestedCwsStreams(4096));
        seed("scan-chained-stored-blocks", chainedStoredBlocks(4096));
        seed("scan-chained-stored-blocks-check-fails", chainedStoredBlocks(4096, true));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
