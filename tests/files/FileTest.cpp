/*
 * Tests the file layer in three ways. The first checks whether a second InputFile can open an
 * input that is already held: Windows refuses it, and other systems let both read. The second
 * checks that readAt returns exactly the bytes asked for or throws FileError. The third checks
 * that OutputFile writes into a temporary that replaces the target only on commit, so an
 * OutputFile destroyed without commit leaves the old contents in place.
 */
#include "Errors.h"
#include "files/FileError.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "files/TemporaryName.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace quendrel;
using namespace quendrel::test;

namespace {

// On Windows an input is held with no sharing; elsewhere readers share it,
// so that runs started side by side can read the same player.
TEST(FileStream, SecondReaderOfAnOpenInput)
{
    TempDir dir;
    writeFile(dir.file("a.exe"), bytesOf("abc"));
    {
        InputFile first(dir.file("a.exe"));
#ifdef _WIN32
        EXPECT_EQ(errorOf([&] { InputFile second(dir.file("a.exe")); }), "Cannot open file " + dir.file("a.exe"));
#else
        InputFile second(dir.file("a.exe"));
        char byte = 0;
        second.readAt(2, &byte, 1);
        EXPECT_EQ(byte, 'c');
#endif
    }
    // Once both readers are out of scope the file opens again, so a held input is released when
    // its InputFile is destroyed.
    EXPECT_NO_THROW(InputFile again(dir.file("a.exe")));
}

TEST(FileStream, ReadsExactlyOrFails)
{
    TempDir dir;
    writeFile(dir.file("a"), bytesOf("0123456789"));
    InputFile in(dir.file("a"));
    EXPECT_EQ(in.size(), 10u);
    char buf[4] = {};
    in.readAt(6, buf, 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    try {
        // Offset 7 plus 4 bytes runs to byte 11 of a 10-byte file, so only 3 bytes exist and the
        // read must throw rather than return them.
        in.readAt(7, buf, 4);
        FAIL() << "short read passed";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST(FileStream, OutputAppearsOnlyOnCommit)
{
    TempDir dir;
    writeFile(dir.file("src"), patternBytes(3 << 20, 8));
    writeFile(dir.file("out"), bytesOf("old"));
    InputFile in(dir.file("src"));
    {
        OutputFile out(dir.file("out"));
        out.copyFrom(in, 5, (3 << 20) - 10);
        EXPECT_EQ(readFile(dir.file("out")), bytesOf("old"));
#ifdef _WIN32
        // Windows has no unnamed files: the temporary shows, under its marker.
        const auto seen = dir.entries();
        // The three entries are out, src and the temporary, and the test requires the temporary to
        // be listed first.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_TRUE(seen[0].starts_with(TemporaryPrefix) && seen[0].ends_with(TemporarySuffix)) << seen[0];
#else
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "src"}));
#endif
    }
    EXPECT_EQ(readFile(dir.file("out")), bytesOf("old"));

    OutputFile out(dir.file("out"));
    out.copyFrom(in, 5, (3 << 20) - 10);
    out.write("!", 1);
    out.commit();
    Bytes expected = patternBytes(3 << 20, 8);
    expected = Bytes(expected.begin() + 5, expected.end() - 5);
    expected.push_back('!');
    EXPECT_EQ(readFile(dir.file("out")), expected);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "src"}));
}

} // namespace
