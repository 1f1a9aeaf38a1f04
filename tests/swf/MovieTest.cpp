#include "swf/Movie.h"

#include "MovieReaders.h"
#include "SwfMovies.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <map>

using namespace quendrel;
using namespace quendrel::test;

namespace {

constexpr const char* Signatures[] = {"FWS", "CWS", "ZWS"};

TEST(MovieTest, FrameHeaderInEachCompression)
{
    struct Case {
        MovieFrame frame;
        double width, height, rate;
    };
    const std::vector<Case> cases = {
        {{0, 11000, 0, 8000, 24 << 8, 120}, 550, 400, 24},
        {{-20, 11011, 40, 8000, 0x1DF8, 1}, 551.55, 398, 29.96875}, // fractions of a pixel and of a frame
        {{0, 0, 0, 0, 0, 0}, 0, 0, 0},                               // a rectangle of 0-bit fields
        {{-1073741824, 1073741823, 5, 6, 0xFFFF, 0xFFFF}, 107374182.35, 0.05, 255.99609375}, // 31-bit fields
    };
    for (const char* signature : Signatures)
        for (const auto& c : cases) {
            const Bytes movie = swfMovie(signature, sampleBody(500, 3, c.frame), 9);
            SCOPED_TRACE(std::string(signature) + " " + std::to_string(c.width));
            const auto facts = inspect(movie);
            ASSERT_TRUE(facts);
            EXPECT_STREQ(facts->header.signature, signature);
            EXPECT_EQ(facts->header.version, 9u);
            ASSERT_TRUE(facts->frame);
            EXPECT_DOUBLE_EQ(facts->frame->width(), c.width);
            EXPECT_DOUBLE_EQ(facts->frame->height(), c.height);
            EXPECT_DOUBLE_EQ(facts->frame->frameRate(), c.rate);
            EXPECT_EQ(facts->frame->count, c.frame.count);
            EXPECT_EQ(facts->state, MovieState::Complete);
            EXPECT_EQ(facts->extent, movie.size());
        }
}

TEST(MovieTest, NoMovieWithoutASwfHeader)
{
    EXPECT_FALSE(inspect(bytesOf("GWS\x0a and more")));
    EXPECT_FALSE(inspect(bytesOf("FWS\x0a")));
}

Bytes withByte(Bytes bytes, std::size_t at, unsigned char value)
{
    bytes.at(at) = value;
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t n)
{
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end());
    return bytes;
}

Bytes plus(Bytes bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

TEST(MovieTest, StateOfWholeCutLongAndDamagedMovies)
{
    const Bytes body = sampleBody(20000, 5);
    const auto declared = static_cast<std::int64_t>(8 + body.size());
    // The End tag's two bytes are the body's last.
    const Bytes endless = cut(body, 2);
    struct Case {
        std::string name;
        Bytes movie;
        MovieState state;
        TagStreamEnd tagsEnd;
    };
    std::vector<Case> cases;
    for (const char* s : Signatures) {
        const std::string sig = s;
        const Bytes whole = swfMovie(s, body);
        cases.push_back({sig + " whole", whole, MovieState::Complete, TagStreamEnd::EndTag});
        cases.push_back({sig + " cut in half", cut(whole, whole.size() / 2), MovieState::Truncated, TagStreamEnd::Open});
        cases.push_back({sig + " its header alone", Bytes(whole.begin(), whole.begin() + 9), MovieState::Truncated,
                         TagStreamEnd::Open});
        cases.push_back({sig + " declaring more", swfMovie(s, body, 10, declared + 100), MovieState::Truncated,
                         TagStreamEnd::EarlyEndTag});
        cases.push_back({sig + " declaring 4 GiB", swfMovie(s, body, 10, 0xFFFFFFFF), MovieState::Truncated,
                         TagStreamEnd::EarlyEndTag});
        cases.push_back({sig + " bytes after it", plus(whole, bytesOf("junk")), MovieState::LongerThanDeclared,
                         TagStreamEnd::EndTag});
        cases.push_back({sig + " without End tag", swfMovie(s, endless), MovieState::NoEndTag, TagStreamEnd::NoEndTag});
        cases.push_back({sig + " declaring its End tag away", swfMovie(s, body, 10, declared - 2), MovieState::NoEndTag,
                         TagStreamEnd::NoEndTag});
        cases.push_back({sig + " a frame after its End tag", swfMovie(s, plus(body, Bytes{0x40, 0x00})),
                         MovieState::NoEndTag, TagStreamEnd::EarlyEndTag});
        cases.push_back({sig + " a tag past its end", swfMovie(s, plus(endless, Bytes{0xC3, 0x15, 1, 2})),
                         MovieState::NoEndTag, TagStreamEnd::TagPastEnd});
    }
    const Bytes cws = swfMovie("CWS", body);
    cases.push_back({"CWS damaged", withByte(cws, cws.size() / 2, cws[cws.size() / 2] ^ 0x55), MovieState::Undecodable,
                     TagStreamEnd::EndTag});
    cases.push_back({"CWS without its checksum", cut(cws, 4), MovieState::Truncated, TagStreamEnd::EndTag});
    cases.push_back({"CWS declaring less", swfMovie("CWS", body, 10, declared - 100), MovieState::NoEndTag,
                     TagStreamEnd::TagPastEnd});
    const Bytes zws = swfMovie("ZWS", body);
    cases.push_back({"ZWS damaged", withByte(zws, 17, 0xFF), MovieState::Undecodable, TagStreamEnd::Open});
    cases.push_back({"ZWS properties", withByte(zws, 12, 225), MovieState::Undecodable, TagStreamEnd::Open});
    cases.push_back({"ZWS with an end marker", swfMovie("ZWS", body, 10, -1, {true}), MovieState::Complete,
                     TagStreamEnd::EndTag});
    Bytes lengthPastEnd = zws;
    putBytes(lengthPastEnd, 8, zws.size() - 17 + 10, 4);
    cases.push_back({"ZWS data length past its end", lengthPastEnd, MovieState::Truncated, TagStreamEnd::EndTag});
    Bytes lengthShort = zws;
    putBytes(lengthShort, 8, zws.size() - 17 - 40, 4);
    cases.push_back({"ZWS data length short", lengthShort, MovieState::Truncated, TagStreamEnd::Open});
    Bytes moreData = plus(swfMovie("ZWS", body, 10, -1, {true}), Bytes{1, 2, 3});
    putBytes(moreData, 8, moreData.size() - 17, 4);
    cases.push_back({"ZWS data after its end marker", moreData, MovieState::LongerThanDeclared, TagStreamEnd::EndTag});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = inspect(c.movie);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->state, c.state);
        EXPECT_EQ(facts->tagsEnd, c.tagsEnd);
        if (c.state != MovieState::Undecodable) {
            EXPECT_EQ(facts->frame.has_value(), c.movie.size() > 30);
        }
    }
}

TEST(MovieTest, SizesBehindTheState)
{
    const Bytes body = sampleBody(5000, 6);
    const std::uint64_t declared = 8 + body.size();

    const Bytes fws = swfMovie("FWS", body);
    auto facts = inspect(cut(fws, 100));
    EXPECT_EQ(facts->unpacked, declared - 100);
    facts = inspect(plus(fws, Bytes(7)));
    EXPECT_EQ(facts->unpacked, declared + 7);
    EXPECT_EQ(facts->extent, declared);

    const Bytes cws = swfMovie("CWS", body, 10, declared - 10);
    facts = inspect(cws);
    EXPECT_EQ(facts->unpacked, declared - 9); // decoded one byte past the declared length, and no further
    EXPECT_TRUE(facts->unpackedMore);
    facts = inspect(plus(swfMovie("CWS", body), Bytes(5)));
    EXPECT_EQ(facts->bytesAfterData, 5u);
    EXPECT_EQ(facts->extent, swfMovie("CWS", body).size());

    const Bytes zws = swfMovie("ZWS", body, 10, declared + 30, {false, 1u << 20});
    facts = inspect(zws);
    EXPECT_EQ(facts->unpacked, declared);
    EXPECT_EQ(facts->lzmaDictionary, 1u << 20);
    EXPECT_EQ(facts->extent, zws.size());
}

// A ZWS movie whose back-references reach 40 000 bytes back.
Bytes repeatingZws(std::uint32_t dictionary)
{
    const Bytes part = patternBytes(40000, 9);
    const Bytes body = swfBody({}, {{87, part}, {87, part}, endTag()});
    return swfMovie("ZWS", body, 13, -1, {false, dictionary});
}

TEST(MovieTest, LzmaReferencesPastTheWindowAreUndecided)
{
    // The dictionary the properties claim is never allocated: 1.5 GiB here.
    EXPECT_EQ(inspect(repeatingZws(0x60000000))->state, MovieState::Complete);
    // The window holds the dictionary: every reference can be followed.
    EXPECT_EQ(inspect(repeatingZws(1 << 15), 1 << 15)->state, MovieState::Complete);
    // A window smaller than the dictionary: the references that reach past
    // it cannot be followed, and that is no damage.
    const auto facts = inspect(repeatingZws(1 << 20), 1 << 15);
    EXPECT_EQ(facts->state, MovieState::Undecided);
    EXPECT_EQ(facts->lzmaDictionary, 1u << 20);
    // Damage before the window is full is damage all the same.
    Bytes damaged = repeatingZws(1 << 20);
    damaged[17] = 0xFF;
    EXPECT_EQ(inspect(damaged, 1 << 15)->state, MovieState::Undecodable);
}

TEST(MovieTest, StoredTagBodiesAreNotRead)
{
    // A 4 GiB movie of one tag and the End tag, laid out sparsely: only its
    // header, frame header and tag headers are in the map.
    const std::uint32_t declared = 0xFFFFFFFF;
    const Bytes head = swfMovie("FWS", swfBody({}, {}), 10, declared);
    const std::uint64_t tagStart = head.size(), bodyStart = tagStart + 6, endTagStart = declared - 2;
    Bytes tagHeader(6);
    putBytes(tagHeader, 0, 87 << 6 | 0x3F, 2);
    putBytes(tagHeader, 2, endTagStart - bodyStart, 4);
    std::uint64_t bytesRead = 0;
    const ReadBytes read = [&](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        bytesRead += n;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t at = offset + i;
            buffer[i] = at < tagStart ? head[at] : at < bodyStart ? tagHeader[at - tagStart] : 0;
        }
    };
    const auto facts = InspectMovie(read, 0, declared);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->state, MovieState::Complete);
    EXPECT_EQ(facts->tagsEndAt, declared);
    EXPECT_LT(bytesRead, 100000u);
}

TEST(MovieTest, LzmaMovieWhoseLastMatchRunsPastTheFirstDictionary)
{
    // The dictionary starts at 64 KiB and grows as the decoding fills it. A
    // movie whose last match begins before that end and ends after it has all
    // its data read by then: the rest of the match is still to be given.
    const Bytes repeat = concat({patternBytes(200, 4), Bytes{0, 0}});
    const std::size_t firstDictionary = 64 << 10;
    for (const std::size_t past : {1, 60, 150, 201}) {
        SCOPED_TRACE(past);
        // The frame header (13 bytes here), a filler tag, the repeat in a tag,
        // then its first 200 bytes in a tag and the End tag: the last 202
        // bytes are a match of the repeat.
        const std::size_t body = firstDictionary + past;
        const std::size_t filler = body - 13 - 6 - (6 + repeat.size()) - (6 + 200) - 2;
        const Bytes tags = swfBody({}, {{87, patternBytes(filler, 3)}, {87, repeat},
                                        {87, Bytes(repeat.begin(), repeat.end() - 2)}, endTag()});
        ASSERT_EQ(tags.size(), body);
        const Bytes movie = swfMovie("ZWS", tags);
        const auto facts = inspect(movie);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->state, MovieState::Complete);
        EXPECT_EQ(facts->unpacked, 8 + body);
        const MemoryReader memory{movie};
        EXPECT_TRUE(ProbeMovie(memory.reader(), 0, movie.size()));
    }
}

TEST(MovieTest, HostileMoviesAreReadOnceAndDecodedNoFurtherThanDeclared)
{
    // Movies built to make the reader work hardest, at two sizes: it reads
    // each byte at most once (an LZMA movie's last 80 bytes twice), and
    // decodes no more than one byte past the declared length, whatever the
    // header claims of the data, the dictionary or the literal contexts.
    struct Shape {
        const char* name;
        std::function<Bytes(std::size_t)> make;
    };
    const auto tags = [](std::size_t size, std::size_t body) {
        std::vector<SwfTag> list(size / (body + (body >= 0x3F ? 6 : 2)), {1, patternBytes(body, 3)});
        list.push_back(endTag());
        return swfBody({}, list);
    };
    const auto zeroTag = [](std::size_t size) { return swfBody({}, {{87, Bytes(size, 0)}, endTag()}); };
    const std::vector<Shape> shapes = {
        {"a stored movie of empty tags", [&](std::size_t n) { return swfMovie("FWS", tags(n, 0)); }},
        {"a stored movie of tags one byte past a read", [&](std::size_t n) { return swfMovie("FWS", tags(n, 16 << 10)); }},
        {"a stored movie declaring 4 GiB", [&](std::size_t n) { return swfMovie("FWS", tags(n, 5), 10, 0xFFFFFFFF); }},
        {"a frame rectangle of 31-bit fields",
         [&](std::size_t n) { return swfMovie("FWS", sampleBody(n, 2, {-1073741824, 1073741823, -5, 6})); }},
        {"a CWS movie of zeros declaring 4 GiB",
         [&](std::size_t n) { return swfMovie("CWS", zeroTag(n * 32), 10, 0xFFFFFFFF); }},
        {"a CWS movie of zeros declaring a tenth",
         [&](std::size_t n) { return swfMovie("CWS", zeroTag(n * 32), 10, n * 3); }},
        {"a ZWS movie whose data claims 4 GiB",
         [&](std::size_t n) {
             Bytes movie = swfMovie("ZWS", sampleBody(n, 4));
             putBytes(movie, 8, 0xFFFFFFFF, 4);
             return movie;
         }},
        {"a ZWS movie of 4096 literal contexts and a 4 GiB dictionary",
         [&](std::size_t n) { return swfMovie("ZWS", sampleBody(n, 5), 13, -1, {false, 0xFFFFFFFF, 8, 4, 0}); }},
        {"a ZWS movie of zeros declaring 4 GiB",
         [&](std::size_t n) { return swfMovie("ZWS", zeroTag(n * 32), 13, 0xFFFFFFFF, {true}); }},
    };
    for (const auto& shape : shapes)
        for (const std::size_t size : {std::size_t{16} << 10, std::size_t{64} << 10}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size));
            const Bytes movie = shape.make(size);
            std::uint64_t bytesRead = 0;
            const MemoryReader memory{movie, &bytesRead};
            const auto facts = InspectMovie(memory.reader(), 0, movie.size());
            ASSERT_TRUE(facts);
            EXPECT_LE(bytesRead, movie.size() + 80);
            EXPECT_LE(facts->unpacked, std::max<std::uint64_t>(std::uint64_t{facts->header.declaredSize} + 1, movie.size()));
        }
}

} // namespace
