#include "swf/MovieScan.h"

#include "MovieReaders.h"
#include "ScanOracle.h"
#include "SwfMovies.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <malloc.h>
#endif

#include <fstream>
#include <functional>
#include <random>
#include <string>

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

std::vector<FoundMovie> scanWith(const Bytes& file, const ScanRules& rules)
{
    const MemoryReader memory{file};
    std::vector<FoundMovie> found;
    ScanMovies(
        memory.reader(), file.size(), [&](const FoundMovie& movie) { found.push_back(movie); }, rules);
    return found;
}

std::vector<FoundMovie> plainScan(const Bytes& file)
{
    const MemoryReader memory{file};
    return PlainScan(memory.reader(), file.size());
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

TEST(MovieScanTest, AStoredMovieOfLongTagsIsPassedOverUnread)
{
    // A projector's movie of 4 GiB, stored, of one long tag, with nothing
    // before it waiting: found by its few tag headers, and what lies inside
    // it is not read.
    const Bytes player = patternBytes(1 << 20, 3);
    const std::uint32_t declared = 0xFFFFFFFF;
    const Bytes head = swfMovie("FWS", swfBody({}, {}), 10, declared);
    Bytes tag(6);
    putBytes(tag, 0, 87 << 6 | 0x3F, 2);
    putBytes(tag, 2, declared - head.size() - 6 - 2, 4);
    const Bytes start = concat({player, head, tag});
    const std::uint64_t size = player.size() + std::uint64_t{declared} + 100;
    const std::uint64_t endTag = player.size() + std::uint64_t{declared} - 2;
    std::uint64_t bytesRead = 0;
    const ReadBytes read = [&](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        bytesRead += n;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t at = offset + i;
            // The End tag is two zero bytes, as is all the rest.
            buffer[i] = at < start.size() ? start[at] : at >= endTag + 2 ? 0x41 : 0;
        }
    };
    std::vector<std::uint64_t> found;
    ScanMovies(read, size, [&](const FoundMovie& movie) {
        found.push_back(movie.offset);
        EXPECT_EQ(movie.facts.extent, declared);
    });
    EXPECT_EQ(found, std::vector<std::uint64_t>{player.size()});
    EXPECT_LT(bytesRead, 4u << 20);
}

// Files of every shape a scan meets, at random but the same on every run:
// random bytes with stray signatures, movies of the three compressions
// (LZMA of every literal context count) whole, cut and damaged, false
// headers, movies inside stored movies, and stored candidates whose tag
// streams run into another movie's and end with it, or a byte off, or wait
// over the pieces that follow them.
class FileMaker {
public:
    explicit FileMaker(std::uint32_t seed) : m_random(seed) {}

    Bytes make()
    {
        Bytes file = pieces(3 + below(12), 2);
        if (below(3) == 0) { // a movie or a false header cut by the file's end
            const Bytes last = below(2) ? movie() : falseHeader();
            file = concat({file, Bytes(last.begin(), last.begin() + 1 + below(static_cast<std::uint32_t>(last.size())))});
        }
        return file;
    }

private:
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(m_random() % n); }

    Bytes pieces(std::size_t n, int depth)
    {
        Bytes bytes;
        for (std::size_t i = 0; i < n; ++i) {
            const Bytes p = piece(depth);
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        return bytes;
    }

    MovieFrame frame()
    {
        MovieFrame f;
        f.xMax = static_cast<std::int32_t>(below(1 << (2 * below(10))));
        f.yMax = static_cast<std::int32_t>(below(30000));
        f.count = static_cast<std::uint16_t>(below(300));
        return f;
    }

    Bytes stored() { return swfMovie("FWS", sampleBody(20 + below(2000), m_random(), frame()), 1 + below(20)); }

    Bytes movie()
    {
        static const char* const signatures[] = {"FWS", "CWS", "ZWS"};
        LzmaOptions lzma;
        if (below(2)) {
            // Up to 512 tables of literal models, as many as a small movie
            // has bytes: those set up as they are reached, then the rest.
            lzma.lc = static_cast<int>(below(9));
            lzma.lp = static_cast<int>(below(std::min(5u, 10 - static_cast<unsigned>(lzma.lc))));
            lzma.pb = static_cast<int>(below(5));
        }
        lzma.endMarker = below(4) == 0;
        return swfMovie(signatures[below(3)], sampleBody(20 + below(3000), m_random(), frame()), 1 + below(20), -1,
                        lzma);
    }

    Bytes falseHeader()
    {
        static const char* const signatures[] = {"FWS", "CWS", "ZWS"};
        Bytes bytes = concat({swfHeader(signatures[below(3)], below(4), 10 + below(3000)), patternBytes(below(40), m_random())});
        if (bytes[0] == 'Z' && bytes.size() >= 12)
            putBytes(bytes, 8, below(100), 4);
        return bytes;
    }

    // The first tag of a stored movie, from its start.
    static std::size_t firstTag(const Bytes& movie) { return 8 + (5 + 4 * (movie[8] >> 3) + 7) / 8 + 4; }

    // A stored header whose frame rectangle is one byte long and whose first
    // tag is a long one of length, then its last bytes.
    static Bytes storedHead(std::uint32_t declared, std::uint32_t length)
    {
        Bytes head = concat({swfHeader("FWS", 10, declared), Bytes{0, 0, 24, 1, 0}, Bytes(6)});
        putBytes(head, 13, 87 << 6 | 0x3F, 2);
        putBytes(head, 15, length, 4);
        return head;
    }

    Bytes piece(int depth)
    {
        switch (below(depth > 0 ? 10 : 7)) {
        case 0: {
            Bytes bytes = patternBytes(below(3000), m_random());
            for (std::size_t i = below(4); i-- > 0 && bytes.size() > 3;)
                std::copy_n(falseHeader().begin(), 3, bytes.begin() + below(static_cast<std::uint32_t>(bytes.size() - 2)));
            return bytes;
        }
        case 1:
        case 2:
            return movie();
        case 3: { // damaged
            Bytes bytes = movie();
            bytes[8 + below(static_cast<std::uint32_t>(bytes.size() - 8))] ^= static_cast<unsigned char>(1 + below(255));
            return bytes;
        }
        case 4:
            return falseHeader();
        case 5: { // a compressed movie that declares another length
            static const char* const signatures[] = {"CWS", "ZWS"};
            const Bytes body = sampleBody(20 + below(2000), m_random());
            return swfMovie(signatures[below(2)], body, 10, static_cast<std::int64_t>(body.size()) + 8 - 3 + below(7));
        }
        case 6: { // the shapes that make a scan work hardest, a little of each
            static Bytes (*const shapes[])(std::size_t) = {
                falseHeadersInTags, repeatedCwsHeaders, storedCwsHeaders, repeatedZwsHeaders, partingHeaders,
                nestedCwsStreams, [](std::size_t size) { return chainedStoredBlocks(size); },
                [](std::size_t size) { return chainedStoredBlocks(size, true); }};
            const unsigned shape = below(8);
            // The plain scan sets up 6 MB of models for each of the ZWS ones.
            return shape == 3 ? shapes[shape](40 + below(60)) : shapes[shape](100 + below(900));
        }
        case 7: { // a movie inside a stored movie, and after it
            const Bytes inner = movie();
            return concat({swfMovie("FWS", swfBody(frame(), {{87, inner}, showFrame(), endTag()}), 10), inner});
        }
        case 8: { // stored candidates that run into a stored movie's tags
            const Bytes target = stored();
            const Bytes filler = patternBytes(below(50), m_random());
            const auto into = static_cast<std::uint32_t>(filler.size() + firstTag(target));
            const auto declared = static_cast<std::uint32_t>(19 + filler.size() + target.size());
            if (below(2))
                return concat({storedHead(declared + below(3) - 1, into), filler, target});
            // Two of them, the second in the first's long tag, both ending
            // where the movie does, or a byte off.
            return concat({storedHead(declared + 19 + below(3) - 1, into + 19), storedHead(declared + below(3) - 1, into),
                           filler, target});
        }
        default: { // a stored candidate that waits over the pieces in it
            const Bytes inside = pieces(1 + below(3), depth - 1);
            const bool endTag = below(3) != 0;
            const auto declared = static_cast<std::uint32_t>(19 + inside.size() + 2 + (below(4) == 0 ? 1 : 0));
            return concat({storedHead(declared, static_cast<std::uint32_t>(inside.size())), inside,
                           endTag ? Bytes{0, 0} : Bytes{0x40, 0}});
        }
        }
    }

    std::mt19937 m_random;
};

TEST(MovieScanTest, FindsExactlyWhatProbingEveryPlaceFinds)
{
    struct Case {
        const char* name;
        std::size_t window, room;
    };
    // Small windows cut candidates at their edges and send compressed ones
    // past them; small rooms make the scan hold back and read again.
    const std::vector<Case> cases = {
        {"the product's rules", ScanRules{}.window, ScanRules{}.waitingRoom},
        {"a window of 64 bytes", 64, ScanRules{}.waitingRoom},
        {"a window of 1000 bytes and room for a few", 1000, 600},
        {"no room at all", 5000, 0},
    };
    std::vector<ScanWork> work(cases.size());
    FileMaker maker(7);
    for (int i = 0; i < 120; ++i) {
        const Bytes file = maker.make();
        const auto expected = plainScan(file);
        for (std::size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(cases[k].name);
            ScanRules rules;
            rules.window = cases[k].window;
            rules.waitingRoom = cases[k].room;
            rules.work = &work[k];
            const auto found = scanWith(file, rules);
            ASSERT_EQ(Describe(found), Describe(expected)) << "file " << i << " of " << file.size() << " bytes";
            ASSERT_EQ(found, expected) << "file " << i;
        }
    }
    for (std::size_t k = 0; k < cases.size(); ++k)
        if (cases[k].room < 1000) {
            EXPECT_GT(work[k].holds, 0u) << cases[k].name; // the rooms were filled, and it held back
        }
}

TEST(MovieScanTest, WorkGrowsWithTheFileAloneOnHostileShapes)
{
    // Counted, not timed: what the scan read, walked, decoded and set up, on
    // files of the shapes that make it work hardest, at two sizes. Each stays
    // within a small multiple of the file, and four times the file takes
    // about four times the work.
    struct Work {
        std::uint64_t reads = 0;
        ScanWork scan;
    };
    const auto workOn = [](const Bytes& file) {
        Work work;
        const MemoryReader memory{file, &work.reads};
        ScanRules rules;
        rules.work = &work.scan;
        ScanMovies(
            memory.reader(), file.size(), [](const FoundMovie& movie) { ADD_FAILURE() << Describe(movie); }, rules);
        return work;
    };
    struct Shape {
        const char* name;
        Bytes (*make)(std::size_t);
    };
    const Shape shapes[] = {
        {"FWS headers in 15-byte tags", falseHeadersInTags},
        {"CWS headers over and over", repeatedCwsHeaders},
        {"CWS headers in stored blocks", storedCwsHeaders},
        {"ZWS headers of 4096 literal contexts", repeatedZwsHeaders},
        {"FWS tag streams that never meet", partingHeaders},
    };
    constexpr std::size_t Small = 256 << 10, Large = 1 << 20;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const Work small = workOn(shape.make(Small)), large = workOn(shape.make(Large));
        const auto linear = [&](const char* what, std::uint64_t atSmall, std::uint64_t atLarge, double perByte) {
            SCOPED_TRACE(what);
            EXPECT_LE(atSmall, perByte * Small);
            EXPECT_LE(atLarge, perByte * Large);
            EXPECT_LE(atLarge, 4.4 * atSmall + 4096) << atSmall;
        };
        linear("bytes read", small.reads, large.reads, 1.01);
        linear("tag headers walked", small.scan.tagHeaders, large.scan.tagHeaders, 0.5);
        linear("bytes decoded", small.scan.bytesDecoded, large.scan.bytesDecoded, 64);
        linear("LZMA models set up", small.scan.lzmaModels, large.scan.lzmaModels, 1024);
        EXPECT_EQ(large.scan.bytesRead, large.reads);
        EXPECT_EQ(large.scan.holds, 0u);
    }
}

#ifdef __linux__
// A figure of this process's memory from /proc/self/status, in bytes: VmRSS
// now, VmHWM its peak since /proc/self/clear_refs was last given "5".
[[maybe_unused]] std::uint64_t memoryFigure(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) << 10;
    return 0;
}

TEST(MovieScanTest, MemoryStaysBoundedWithAllItHoldsFullAtOnce)
{
#ifdef QUENDREL_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory hides the scan's";
#else
    // Stored candidates enough to all but fill the waiting room wait, on one
    // chain of 15-byte tags, over a ZWS movie in a long tag whose LZMA
    // properties call for 4096 tables of literal models and whose dictionary
    // fills MaxLzmaWindow. What the scan adds to this process must leave the
    // program 4 of the 32 MiB that a scan may take.
    LzmaOptions lzma;
    lzma.lc = 8;
    lzma.lp = 4;
    lzma.pb = 0;
    lzma.dictionary = 1u << 25;
    const Bytes movie =
        swfMovie("ZWS", swfBody({}, {{87, Bytes(MaxLzmaWindow + (1 << 20), 0)}, showFrame(), endTag()}), 13, -1, lzma);
    const std::uint64_t candidates = ScanRules{}.waitingRoom / 32;
    const std::uint32_t declared = 12u << 20;
    Bytes tag(15, 0), filler(15, 0), longTag(6);
    putBytes(tag, 0, 87 << 6 | 13, 2);
    const Bytes header = swfHeader("FWS", 10, declared);
    std::copy(header.begin(), header.end(), tag.begin() + 2);
    putBytes(filler, 0, 87 << 6 | 13, 2);
    putBytes(longTag, 0, 87 << 6 | 0x3F, 2);
    putBytes(longTag, 2, movie.size(), 4);
    const std::uint64_t chainEnd = candidates * tag.size(), movieAt = chainEnd + longTag.size();
    const std::uint64_t size = chainEnd + declared + (1 << 20) / 15 * 15;
    // The file is made as it is read, so that only the scan's own memory grows.
    const ReadBytes read = [&](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t at = offset + i;
            buffer[i] = at < chainEnd  ? tag[at % 15]
                        : at < movieAt ? longTag[at - chainEnd]
                        : at - movieAt < movie.size() ? movie[at - movieAt]
                                                       : filler[(at - movieAt - movie.size()) % 15];
        }
    };
    // What the heap holds free is given back first, so that the scan's
    // memory shows even where it reuses the heap's.
    ::malloc_trim(0);
    if (!(std::ofstream("/proc/self/clear_refs") << "5"))
        GTEST_SKIP() << "no way to reset the peak of this process's memory";
    const std::uint64_t before = memoryFigure("VmRSS");
    ScanWork work;
    ScanRules rules;
    rules.work = &work;
    std::vector<std::uint64_t> found;
    ScanMovies(read, size, [&](const FoundMovie& m) { found.push_back(m.offset); }, rules);
    const std::uint64_t grown = memoryFigure("VmHWM") - before;
    EXPECT_EQ(found, std::vector<std::uint64_t>{movieAt});
    EXPECT_EQ(work.holds, 0u); // the room held them all
    EXPECT_GT(work.lzmaModels, 4096u * 768);
    EXPECT_LE(grown, std::uint64_t{28} << 20) << (grown >> 10) << " KiB";
#endif
}
#endif

TEST(MovieScanTest, ARoomFilledOverAndOverCostsTheFileOnce)
{
    // FWS headers in 15-byte tags, each declaring half the file: every one
    // waits on the one tag stream for half the file, and a small room fills
    // every few thousand of them. A hold follows the stream to the furthest
    // end; the candidates that come after it go where it noted the stream
    // goes, rather than walking it again with each hold. Counted at two
    // sizes, a small window making each read again cheap.
    for (const std::size_t size : {std::size_t{2} << 20, std::size_t{8} << 20}) {
        SCOPED_TRACE(size);
        const Bytes file = falseHeadersInTags(size);
        std::uint64_t reads = 0;
        const MemoryReader memory{file, &reads};
        ScanWork work;
        ScanRules rules;
        rules.work = &work;
        rules.window = 64 << 10;
        rules.waitingRoom = 256 << 10;
        ScanMovies(
            memory.reader(), file.size(), [](const FoundMovie& movie) { ADD_FAILURE() << Describe(movie); }, rules);
        EXPECT_GE(work.holds, 5u);
        EXPECT_LE(reads, 3 * size);
        EXPECT_LE(work.tagHeaders, 0.15 * size);
    }
}

TEST(MovieScanTest, AScanThatFoundEndsResumesFromTheMovieItLastGave)
{
    // The tree walk ends a scan by throwing from found, then scans again from
    // the end of the last movie found; together they give what one scan
    // gives. Stored candidates wait across the movies here.
    FileMaker maker(11);
    for (int i = 0; i < 30; ++i) {
        const Bytes file = maker.make();
        const auto whole = plainScan(file);
        if (whole.size() < 2)
            continue;
        for (const std::size_t stopAfter : {std::size_t{1}, whole.size() / 2, whole.size() - 1}) {
            struct Stop {};
            std::vector<FoundMovie> found;
            std::uint64_t from = 0;
            for (bool done = false; !done;) {
                const MemoryReader memory{file};
                const ReadBytes read = [&](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
                    memory.reader()(from + offset, buffer, n);
                };
                try {
                    std::size_t given = 0;
                    ScanMovies(read, file.size() - from, [&](const FoundMovie& movie) {
                        found.push_back({from + movie.offset, movie.facts});
                        if (++given == stopAfter)
                            throw Stop{};
                    });
                    done = true;
                } catch (const Stop&) {
                    from = found.back().offset + found.back().facts.extent;
                }
            }
            ASSERT_EQ(Describe(found), Describe(whole)) << "file " << i << ", stopped after " << stopAfter;
        }
    }
}

} // namespace
