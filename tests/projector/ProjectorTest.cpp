/*
 * Tests the trailer-layout projector: PackProjector writes the player, the movie and an 8-byte
 * trailer, and ExtractMovie gives the movie back only when the file ends with a valid trailer.
 * Beyond the byte layout the tests pin down file handling: the exact error texts, refusing a
 * target that is an input under any spelling or link, and leaving an existing target whole when
 * something fails. They also cover writing through a symbolic link and removing only the
 * temporaries that a killed run could have left. Each test writes the fixture's 70000-byte
 * patterned player into its own TempDir, and many end by listing the directory to prove that
 * nothing else remains.
 */
#include "Errors.h"
#include "files/FileError.h"
#include "FileSizeLimit.h"
#include "projector/Projector.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <functional>


using namespace quendrel;
using namespace quendrel::test;

namespace {

class ProjectorTest : public ::testing::Test {
protected:
    TempDir dir;
    const Bytes player = patternBytes(70000, 1);
    // Members are built in declaration order, so playerPath must come after dir; above it,
    // dir.file would run on a TempDir not yet built.
    std::string playerPath = dir.file("player.exe");

    // Written before each test, so every test starts from the same player file.
    void SetUp() override { writeFile(playerPath, player); }
};

TEST_F(ProjectorTest, PackedMovieExtractsByteForByte)
{
    // Sizes 0, 1 and (1 << 20) + 12345 = 1060921 bytes.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 20) + 12345}}) {
        SCOPED_TRACE(size);
        const Bytes movie = patternBytes(size, 7);
        writeFile(dir.file("movie.swf"), movie);

        PackProjector(dir.file("movie.swf"), dir.file("game.exe"), playerPath);
        // The trailer holds the movie's length, so the file is player, movie and trailer with no
        // gaps.
        EXPECT_EQ(readFile(dir.file("game.exe")),
                  concat({player, movie, trailer(static_cast<std::uint32_t>(size))}));

        ASSERT_EQ(ExtractMovie(dir.file("game.exe"), dir.file("back.swf")), ExtractResult::Extracted);
        EXPECT_EQ(readFile(dir.file("back.swf")), movie);
    }
}

TEST_F(ProjectorTest, RecognisesOnlyTheMagicEightBytesBeforeTheEnd)
{
    struct Case {
        const char* name;
        Bytes file;
        bool projector;
        Bytes movie;
    };
    const Bytes abc = bytesOf("abc");
    const Bytes t3 = trailer(3);
    // Only the last 8 bytes decide. With trailer(3), only "abc" is the movie and "not a player"
    // falls to the player. One byte after the trailer, a trailer cut to 7 bytes, another magic, or
    // the magic in big-endian order all mean "not a projector".
    std::vector<Case> cases = {
        {"trailer after any bytes", concat({bytesOf("not a player"), abc, trailer(3)}), true, abc},
        {"trailer alone, empty movie", trailer(0), true, {}},
        {"whole file before trailer is the movie", concat({abc, trailer(3)}), true, abc},
        {"one byte after the trailer", concat({abc, trailer(3), bytesOf("x")}), false, {}},
        {"magic one byte early", concat({abc, Bytes(t3.begin(), t3.begin() + 7)}), false, {}},
        {"other magic", concat({abc, trailer(3, 0xFA123457u)}), false, {}},
        {"magic big-endian", concat({abc, Bytes{0xFA, 0x12, 0x34, 0x56, 3, 0, 0, 0}}), false, {}},
        {"ordinary program", patternBytes(5000, 3), false, {}},
    };
    // Files of 0 to 7 bytes cannot hold a trailer, even when they begin with the magic.
    for (std::size_t n = 0; n < 8; ++n) {
        // Each prefix of trailer(0) shorter than its 8 bytes.
        Bytes shortFile = trailer(0);
        shortFile.resize(n);
        cases.push_back({"short file", shortFile, false, {}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.file.size()) + " bytes");
        writeFile(dir.file("in.exe"), c.file);
        // Removes the previous case's output, since a non-projector must create no output file.
        std::filesystem::remove(dir.file("out.swf"));
        const auto result = ExtractMovie(dir.file("in.exe"), dir.file("out.swf"));
        EXPECT_EQ(result == ExtractResult::Extracted, c.projector);
        EXPECT_EQ(exists(dir.file("out.swf")), c.projector);
        if (c.projector) {
            EXPECT_EQ(readFile(dir.file("out.swf")), c.movie);
        }
    }
}

TEST_F(ProjectorTest, LengthWithTheHighBitSetIsReadUnsigned)
{
    // 0x80000001 has the top bit set; decode must keep it as a large unsigned length.
    const auto bytes = trailer(0x80000001u);
    // decode takes exactly 8 bytes as a fixed-extent span; the ASSERT stops the test before an
    // empty result is dereferenced.
    const auto decoded = ProjectorTrailer::decode(std::span<const unsigned char, 8>(bytes.data(), 8));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->movieLength, 0x80000001u);
}

TEST_F(ProjectorTest, ExistingTargetIsReplaced)
{
    writeFile(dir.file("movie.swf"), bytesOf("new movie"));
    // The old target is far larger than the new projector, so the exact comparison proves that the
    // file was replaced, with none of its old tail left.
    writeFile(dir.file("game.exe"), patternBytes(200000, 9));
    PackProjector(dir.file("movie.swf"), dir.file("game.exe"), playerPath);
    EXPECT_EQ(readFile(dir.file("game.exe")), concat({player, bytesOf("new movie"), trailer(9)}));

    writeFile(dir.file("old.swf"), patternBytes(300000, 4));
    // Extracting onto an existing, larger movie also replaces it whole.
    ExtractMovie(dir.file("game.exe"), dir.file("old.swf"));
    EXPECT_EQ(readFile(dir.file("old.swf")), bytesOf("new movie"));
    // Neither replacement leaves a temporary behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.exe", "movie.swf", "old.swf", "player.exe"}));
}

TEST_F(ProjectorTest, FailuresCarryTheTextTheUserReads)
{
    writeFile(dir.file("movie.swf"), bytesOf("movie"));
    const std::string missing = dir.file("missing.exe");
    const std::string noFolder = dir.file("no/such/folder/out.exe");
    // A missing player and a missing movie both report "Cannot open file" with the path as given;
    // a target in a missing folder reports "Cannot create file".
    EXPECT_EQ(errorOf([&] { PackProjector(dir.file("movie.swf"), dir.file("a.exe"), missing); }),
              "Cannot open file " + missing);
    EXPECT_EQ(errorOf([&] { PackProjector(missing, dir.file("a.exe"), playerPath); }),
              "Cannot open file " + missing);
    EXPECT_EQ(errorOf([&] { PackProjector(dir.file("movie.swf"), noFolder, playerPath); }),
              "Cannot create file " + noFolder);
    EXPECT_EQ(errorOf([&] { ExtractMovie(missing, dir.file("a.swf")); }), "Cannot open file " + missing);
    // A directory given as the source cannot be opened as a file.
    EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("."), dir.file("a.swf")); }),
              "Cannot open file " + dir.file("."));

    PackProjector(dir.file("movie.swf"), dir.file("game.exe"), playerPath);
    EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("game.exe"), noFolder); }), "Cannot create file " + noFolder);
    // The directory itself given as the target cannot be created as a file.
    EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("game.exe"), dir.path()); }), "Cannot create file " + dir.path());
    // Neither a.exe nor a.swf was ever made.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.exe", "movie.swf", "player.exe"}));
}

TEST_F(ProjectorTest, FailedPackLeavesAnExistingTargetWhole)
{
    const Bytes old = patternBytes(5000, 11);
    writeFile(dir.file("game.exe"), old);
    writeFile(dir.file("movie.swf"), bytesOf("movie"));

    // A failure on either input throws FileError and must leave the 5000-byte old target as it
    // was.
    EXPECT_THROW(PackProjector(dir.file("movie.swf"), dir.file("game.exe"), dir.file("missing.exe")), FileError);
    EXPECT_THROW(PackProjector(dir.file("missing.swf"), dir.file("game.exe"), playerPath), FileError);
    EXPECT_EQ(readFile(dir.file("game.exe")), old);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.exe", "movie.swf", "player.exe"}));
}

TEST_F(ProjectorTest, LengthPastTheStartIsAReadErrorWithoutTarget)
{
    // trailer(4) claims four bytes, but only "abc" comes before it.
    writeFile(dir.file("bad.exe"), concat({bytesOf("abc"), trailer(4)}));
    writeFile(dir.file("old.swf"), bytesOf("old"));
    // The same read error comes whether or not the target exists; the new target is never made and
    // the old one is kept.
    EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("bad.exe"), dir.file("new.swf")); }), "Stream read error");
    EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("bad.exe"), dir.file("old.swf")); }), "Stream read error");
    EXPECT_FALSE(exists(dir.file("new.swf")));
    EXPECT_EQ(readFile(dir.file("old.swf")), bytesOf("old"));
}

TEST_F(ProjectorTest, TargetThatIsAnInputIsRefusedAndTheInputStaysWhole)
{
    const Bytes movie = patternBytes(3000, 5);
    const Bytes projector = concat({player, movie, trailer(3000)});
    writeFile(dir.file("movie.swf"), movie);
    writeFile(dir.file("game.exe"), projector);
    // sub exists so that sub/../name reaches the same file by another spelling.
    std::filesystem::create_directory(dir.file("sub"));
    // Symbolic links need a privilege on Windows, and Wine makes none: where
    // they cannot be made, the other spellings of each input remain.
    std::error_code noLinks;
    // This overload reports failure through noLinks instead of throwing; once it succeeds, the two
    // links after it use the throwing form.
    std::filesystem::create_symlink(dir.file("movie.swf"), dir.file("movie-link.swf"), noLinks);
    if (!noLinks) {
        std::filesystem::create_symlink(dir.file("player.exe"), dir.file("player-link.exe"));
        std::filesystem::create_symlink(dir.file("game.exe"), dir.file("game-link.exe"));
    }
    // Hard links give the same file a second path with no link to follow.
    std::filesystem::create_hard_link(dir.file("movie.swf"), dir.file("movie-hard.swf"));
    std::filesystem::create_hard_link(dir.file("player.exe"), dir.file("player-hard.exe"));
    std::filesystem::create_hard_link(dir.file("game.exe"), dir.file("game-hard.exe"));

    struct Case {
        const char* what;
        std::function<void(const std::string&)> run;
        std::vector<std::string> targets;
    };
    // The player and movie cases pack and the source case extracts; each target names an input by
    // its own path, through "..", "." or "./", through a symbolic link, or through a hard link.
    const std::vector<Case> cases = {
        {"player", [&](const std::string& t) { PackProjector(dir.file("movie.swf"), t, playerPath); },
         {playerPath, dir.file("sub/../player.exe"), dir.file("player-link.exe"), dir.file("player-hard.exe")}},
        {"movie", [&](const std::string& t) { PackProjector(dir.file("movie.swf"), t, playerPath); },
         {dir.file("movie.swf"), dir.file("./movie.swf"), dir.file("movie-link.swf"), dir.file("movie-hard.swf")}},
        {"source", [&](const std::string& t) { ExtractMovie(dir.file("game.exe"), t); },
         {dir.file("game.exe"), dir.file("sub/../game.exe"), dir.file("game-link.exe"), dir.file("game-hard.exe")}},
    };
    for (const auto& c : cases) {
        for (const auto& target : c.targets) {
            // Link targets are skipped where links could not be made.
            if (noLinks && target.find("-link.") != std::string::npos)
                continue;
            SCOPED_TRACE(std::string(c.what) + " as " + target);
            // Every spelling is refused with the path as it was given, and all three inputs are
            // then compared whole.
            EXPECT_EQ(errorOf([&] { c.run(target); }), "Cannot create file " + target);
            EXPECT_EQ(readFile(playerPath), player);
            EXPECT_EQ(readFile(dir.file("movie.swf")), movie);
            EXPECT_EQ(readFile(dir.file("game.exe")), projector);
        }
    }
    // The player, movie, game, sub and three hard links make 7 entries; the three symbolic links
    // bring it to 10.
    EXPECT_EQ(dir.entries().size(), noLinks ? 7u : 10u);
}

TEST_F(ProjectorTest, WritingToALinkWritesTheFileItNames)
{
    writeFile(dir.file("movie.swf"), bytesOf("m"));
    writeFile(dir.file("real.exe"), bytesOf("old"));
    std::error_code noLinks;
    // The link holds the relative name real.exe, which resolves from the link's own directory.
    std::filesystem::create_symlink("real.exe", dir.file("link.exe"), noLinks);
    if (noLinks)
        GTEST_SKIP() << "no symbolic links here: " << noLinks.message();
    PackProjector(dir.file("movie.swf"), dir.file("link.exe"), playerPath);
    // The link itself survives: the projector goes into the file it names rather than taking the
    // link's place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.exe")));
    // trailer(1), since the movie "m" is one byte.
    EXPECT_EQ(readFile(dir.file("real.exe")), concat({player, bytesOf("m"), trailer(1)}));
}

#ifndef _WIN32
TEST_F(ProjectorTest, FullDiskIsAWriteErrorAndLeavesTheOldTarget)
{
    const Bytes movie = patternBytes(400000, 2);
    writeFile(dir.file("movie.swf"), movie);
    writeFile(dir.file("game.exe"), bytesOf("old projector"));
    // full.exe is packed before the limit is set, so it can be extracted under the limit.
    PackProjector(dir.file("movie.swf"), dir.file("full.exe"), playerPath);
    writeFile(dir.file("old.swf"), bytesOf("old movie"));

    {
        // Both writes pass 100000 bytes (the projector is 70000 + 400000 + 8 = 470008, the movie
        // 400000) and must fail with a write error while this limit is in scope.
        FileSizeLimit limit(100000);
        EXPECT_EQ(errorOf([&] { PackProjector(dir.file("movie.swf"), dir.file("game.exe"), playerPath); }),
                  "Stream write error");
        EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("full.exe"), dir.file("old.swf")); }), "Stream write error");
    }
    // Both old files survive the failed writes, and the entries show no partial temporary.
    EXPECT_EQ(readFile(dir.file("game.exe")), bytesOf("old projector"));
    EXPECT_EQ(readFile(dir.file("old.swf")), bytesOf("old movie"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"full.exe", "game.exe", "movie.swf", "old.swf", "player.exe"}));
}

#endif

TEST_F(ProjectorTest, MovieOfFourGibibytesIsRefused)
{
    // Sparse: costs no disk space, and the size check comes before any copy.
    const std::string huge = dir.file("huge.swf");
    writeFile(huge, {});
    // 2^32 bytes, the smallest size the refusal covers; game.exe must never be created.
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 32);
    EXPECT_EQ(errorOf([&] { PackProjector(huge, dir.file("game.exe"), playerPath); }),
              "Movie too large for a projector (4 GiB or more): " + huge);
    EXPECT_FALSE(exists(dir.file("game.exe")));
}

TEST_F(ProjectorTest, TemporaryLeftByAKilledRunIsRemovedOnTheNextRun)
{
    writeFile(dir.file("movie.swf"), bytesOf("m"));
    // This name has 16 lowercase hex digits between ".quendrel-" and ".tmp", and the run must
    // remove it. The near misses below, with uppercase or 4, 17 or non-hex digits, an extra
    // suffix, no leading dot, or ".txt", are all kept.
    writeFile(dir.file(".quendrel-0123456789abcdef.tmp"), bytesOf("partial"));
    // Only the names that a run itself makes are ever removed; these are the
    // user's, however close they come.
    const std::vector<std::string> users = {
        ".quendrel-notes.tmp",
        ".quendrel-0123.tmp",
        ".quendrel-FEDCBA9876543210.tmp",
        ".quendrel-0123456789abcdef0.tmp",
        ".quendrel-0123456789abcdeg.tmp",
        ".quendrel-fedcba9876543210.tmp.txt",
        "quendrel-fedcba9876543210.tmp",
        ".quendrel-notes.txt",
    };
    for (const auto& name : users)
        writeFile(dir.file(name), bytesOf("the user's " + name));
    // A directory with a matching name is kept as well.
    std::filesystem::create_directory(dir.file(".quendrel-00000000000000ff.tmp"));

    // One pack run does the cleanup; expected is the user's files plus the directory and the three
    // real files, sorted to compare with entries().
    PackProjector(dir.file("movie.swf"), dir.file("game.exe"), playerPath);
    std::vector<std::string> expected = users;
    expected.insert(expected.end(), {".quendrel-00000000000000ff.tmp", "game.exe", "movie.swf", "player.exe"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    for (const auto& name : users)
        EXPECT_EQ(readFile(dir.file(name)), bytesOf("the user's " + name));
}

} // namespace
