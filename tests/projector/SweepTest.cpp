/*
 * Builds one 508-byte projector from a 300-byte player and a 200-byte movie, then judges damaged
 * copies of it: every prefix, and four kinds of change to each of its last 16 bytes. judge tallies
 * the ending that expectedExtraction predicts for each copy, and requires judgeExtraction to
 * report no mismatch (an empty string). Each test then checks the tallies, which shows the sweep
 * reached the endings it means to cover.
 */
#include "ExtractOracle.h"
#include "projector/Projector.h"
#include "TestFiles.h"
#include "files/Utf8Path.h"

#include <gtest/gtest.h>

#include <map>

using namespace quendrel;
using namespace quendrel::test;

namespace {

using Ending = ExpectedExtraction::Ending;

// Damaged copies of one small projector that PackProjector wrote, each judged
// against what its own bytes call for.
class ExtractionSweep : public ::testing::Test {
protected:
    TempDir dir;
    TempDir work;
    Bytes projector;
    // Counts of predicted endings over every copy judged in one test; the fixture is rebuilt for
    // each test, so the counts start empty.
    std::map<Ending, int> endings;

    void SetUp() override
    {
        writeFile(dir.file("player.exe"), patternBytes(300, 21));
        writeFile(dir.file("movie.swf"), patternBytes(200, 22));
        PackProjector(dir.file("movie.swf"), dir.file("game.exe"), dir.file("player.exe"));
        projector = readFile(dir.file("game.exe"));
        // The 300 + 200 input bytes leave 8 for the trailer. Both loops rely on this size, so
        // SetUp stops the test if it differs.
        ASSERT_EQ(projector.size(), 508u);
    }

    void judge(const Bytes& file)
    {
        ++endings[expectedExtraction(file).ending];
        EXPECT_EQ(judgeExtraction(PathFromUtf8(work.path()), file), "");
    }
};

TEST_F(ExtractionSweep, EveryTruncation)
{
    // n runs from 0 to 508 inclusive: 509 copies, from the empty file to the whole one.
    for (std::size_t n = 0; n <= projector.size(); ++n) {
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        judge(Bytes(projector.begin(), projector.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    EXPECT_EQ(endings[Ending::Extracted], 1) << "only the whole file keeps its trailer";
}

TEST_F(ExtractionSweep, EverySingleByteChangeOfTheLastSixteen)
{
    struct Change {
        const char* name;
        unsigned char (*apply)(unsigned char);
    };
    const Change changes[] = {
        {"0x00", [](unsigned char) -> unsigned char { return 0x00; }},
        {"0xFF", [](unsigned char) -> unsigned char { return 0xFF; }},
        {"xor 0x01", [](unsigned char b) -> unsigned char { return b ^ 0x01; }},
        {"xor 0x80", [](unsigned char b) -> unsigned char { return b ^ 0x80; }},
    };
    // Positions 492 to 507 are the last 8 movie bytes and the 8 trailer bytes, giving 16 × 4 = 64
    // copies. Setting 0x00 or 0xFF on a byte that already holds it leaves the file whole.
    for (std::size_t at = projector.size() - 16; at < projector.size(); ++at) {
        for (const auto& change : changes) {
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + change.name);
            Bytes file = projector;
            file[at] = change.apply(file[at]);
            judge(file);
        }
    }
    // The damage reaches all three endings: a broken magic, a length past
    // the start, and a movie cut at another length or with other bytes.
    EXPECT_GT(endings[Ending::NotAProjector], 0);
    EXPECT_GT(endings[Ending::LengthPastStart], 0);
    EXPECT_GT(endings[Ending::Extracted], 0);
}

} // namespace
