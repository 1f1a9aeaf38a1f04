#include "MovieScan.h"

#include "MovieReaders.h"
#include "SwfMovies.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace quendrel;
using namespace quendrel::test;

namespace {

struct Found {
    std::uint64_t offset, size;
    std::string signature;
    friend bool operator==(const Found&, const Found&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Found& f)
    {
        return out << f.signature << " at " << f.offset << ", " << f.size << " bytes";
    }
};

std::vector<Found> scan(const Bytes& file)
{
    const MemoryReader memory{file};
    std::vector<Found> found;
    ScanMovies(memory.reader(), file.size(), [&](const FoundMovie& movie) {
        found.push_back({movie.offset, movie.facts.extent, movie.facts.header.signature});
    });
    return found;
}

// Pattern bytes with signatures strewn among them, none of them a movie.
Bytes fakes(std::size_t n, std::uint32_t seed)
{
    Bytes bytes = patternBytes(n, seed);
    const char* const signatures[] = {"FWS", "CWS", "ZWS"};
    for (std::size_t at = 100; at + 3 < n; at += 997)
        std::copy_n(signatures[at % 3], 3, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

TEST(MovieScanTest, FindsEveryMovieInFileOrderWithItsSize)
{
    const Bytes fws = swfMovie("FWS", sampleBody(3000, 1));
    const Bytes cws = swfMovie("CWS", sampleBody(7000, 2), 9);
    const Bytes zws = swfMovie("ZWS", sampleBody(5000, 3), 13);
    const Bytes zwsMarked = swfMovie("ZWS", sampleBody(900, 4), 13, -1, {true});
    const Bytes player = fakes(20000, 5);
    const Bytes file = concat({player, fws, fakes(3000, 6), cws, zws, zwsMarked, cws, fakes(500, 7)});

    std::uint64_t at = player.size();
    const std::vector<Found> expected = {
        {at, fws.size(), "FWS"},
        {at += fws.size() + 3000, cws.size(), "CWS"},
        {at += cws.size(), zws.size(), "ZWS"},
        {at += zws.size(), zwsMarked.size(), "ZWS"},
        {at += zwsMarked.size(), cws.size(), "CWS"},
    };
    EXPECT_EQ(scan(file), expected);
}

TEST(MovieScanTest, AMovieInsideAMovieIsPartOfIt)
{
    const Bytes inner = swfMovie("FWS", sampleBody(500, 1));
    const Bytes outer = swfMovie("FWS", swfBody({}, {{87, inner}, showFrame(), endTag()}));
    const Bytes file = concat({fakes(100, 1), outer, inner});
    EXPECT_EQ(scan(file), (std::vector<Found>{{100, outer.size(), "FWS"}, {100 + outer.size(), inner.size(), "FWS"}}));
}

TEST(MovieScanTest, SignaturesAcrossTheBufferEdge)
{
    // The scan reads 1 MiB at a time: a signature may begin in one read and
    // end in the next.
    const Bytes movie = swfMovie("CWS", sampleBody(400, 8));
    for (const std::size_t before : {(1u << 20) - 3, (1u << 20) - 2, (1u << 20) - 1, 1u << 20}) {
        SCOPED_TRACE(before);
        const Bytes file = concat({Bytes(before, 'W'), movie, Bytes(10, 'S')});
        EXPECT_EQ(scan(file), (std::vector<Found>{{before, movie.size(), "CWS"}}));
    }
}

TEST(MovieScanTest, FalseSignaturesYieldNothing)
{
    const Bytes body = sampleBody(2000, 9);
    const Bytes fws = swfMovie("FWS", body);
    const Bytes cws = swfMovie("CWS", body);
    const Bytes zws = swfMovie("ZWS", body);
    Bytes zwsLength = zws;
    putBytes(zwsLength, 8, 0xFFFFFFF0u, 4);
    Bytes zwsGarbage = zws;
    std::copy_n(patternBytes(zws.size() - 22, 3).begin(), zws.size() - 22, zwsGarbage.begin() + 22);
    Bytes cwsGarbage = cws;
    std::copy_n(patternBytes(cws.size() - 10, 3).begin(), cws.size() - 10, cwsGarbage.begin() + 10);

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"a signature and nothing", bytesOf("FWS")},
        {"FWS declaring past the file", swfMovie("FWS", body, 10, 1 << 30)},
        {"FWS of version 0", swfMovie("FWS", body, 0)},
        {"FWS declaring less than a movie", swfMovie("FWS", swfBody({0, 0, 0, 0}, {}), 10, 14)},
        {"FWS without its End tag", swfMovie("FWS", Bytes(body.begin(), body.end() - 2))},
        {"FWS with a frame after its End tag", swfMovie("FWS", concat({body, Bytes{0x40, 0}}))},
        {"FWS cut at the end of the file", Bytes(fws.begin(), fws.end() - 1)},
        {"CWS of other bytes", cwsGarbage},
        {"CWS cut at the end of the file", Bytes(cws.begin(), cws.end() - 5)},
        {"CWS without its End tag", swfMovie("CWS", Bytes(body.begin(), body.end() - 2))},
        {"ZWS of other bytes", zwsGarbage},
        {"ZWS whose data runs past the file", zwsLength},
        {"ZWS cut at the end of the file", Bytes(zws.begin(), zws.end() - 1)},
        {"a file of signatures", fakes(300000, 4)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(scan(concat({bytesOf("xyz"), bytes})), std::vector<Found>{});
    }
}

} // namespace
