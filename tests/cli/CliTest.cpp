/*
 * Drives the command-line front end through cli::run, which takes an argument vector and two
 * output streams and returns an exit status. Most tests write fixture files into a temporary
 * folder, run one or more commands and compare the captured stdout, stderr and status, and the
 * files left behind. CliTest supplies a player and two small movies. CliInfoTest, CliLinkTest and
 * CliMacTest extend its SetUp with projectors of each layout, symbolic links and Mac bundles. As
 * the expectations show, status 0 is success, 1 means a flat extract met a file that is no
 * projector, 2 is a usage error and 3 is a file error.
 */
#include "cli/CliApp.h"
#include "Errors.h"
#include "SwfMovies.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

using namespace quendrel;
using namespace quendrel::test;

namespace {

class CliTest : public ::testing::Test {
protected:
    // Temporary folder; dir.file(name) gives a path inside it, and dir.entries() lists its
    // contents, which tests compare before and after a run.
    TempDir dir;
    // A 3000-byte player. Windows projectors built from it put the movie right after these bytes,
    // so their movie offset is 3000.
    const Bytes player = patternBytes(3000, 1);
    // Output of the most recent run call. Each call replaces both strings, so tests must check
    // them before running again.
    std::string out, err;

    // Writes the three shared inputs. Derived fixtures call this first and then add their own
    // files.
    void SetUp() override
    {
        writeFile(dir.file("player.exe"), player);
        writeFile(dir.file("a.swf"), bytesOf("movie a"));
        writeFile(dir.file("b.swf"), bytesOf("movie b"));
    }

    // Runs one command with fresh string streams in place of stdout and stderr, so each call's
    // output is captured separately. Returns the exit status unchanged.
    int run(std::vector<std::string> args)
    {
        std::ostringstream o, e;
        const int status = cli::run(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
};

// Round trip: pack two movies onto the Windows player beside their sources, then extract them into
// another folder and compare the bytes.
TEST_F(CliTest, PacksAndExtractsBesideTheSources)
{
    EXPECT_EQ(run({"pack", "--player", dir.file("player.exe"), dir.file("a.swf"), dir.file("b.swf")}), 0);
    EXPECT_EQ(out, dir.file("a.swf") + " -> " + dir.file("a.exe") + "\n" + dir.file("b.swf") + " -> " +
                       dir.file("b.exe") + "\n");
    EXPECT_EQ(err, "");
    // A Windows projector is the player, then the movie, then a trailer that records the movie
    // length: 7 for the seven bytes of "movie a".
    EXPECT_EQ(readFile(dir.file("a.exe")), concat({player, bytesOf("movie a"), trailer(7)}));

    std::filesystem::create_directory(dir.file("out"));
    // Covers the joined --out=FOLDER form and shows that a file named after "--" is still
    // processed in the same run.
    EXPECT_EQ(run({"extract", "--out=" + dir.file("out"), dir.file("a.exe"), "--", dir.file("b.exe")}), 0);
    EXPECT_EQ(out, dir.file("a.exe") + " -> " + dir.file("out/a.swf") + "\n" + dir.file("b.exe") + " -> " +
                       dir.file("out/b.swf") + "\n");
    EXPECT_EQ(readFile(dir.file("out/b.swf")), bytesOf("movie b"));
}

// Flat extract goes on past a source that is no projector: the movie of a.exe is still written,
// the skip is reported on stderr, and the status is 1 rather than 0.
TEST_F(CliTest, SourceThatIsNoProjectorIsSkipped)
{
    run({"pack", "--player", dir.file("player.exe"), dir.file("a.swf")});
    // player.exe has no trailer or movie, so it is reported as not a projector rather than as a
    // file error.
    EXPECT_EQ(run({"extract", dir.file("player.exe"), dir.file("a.exe")}), 1);
    EXPECT_EQ(err, "not a projector: " + dir.file("player.exe") + "\n");
    EXPECT_EQ(out, dir.file("a.exe") + " -> " + dir.file("a.swf") + "\n");
}

// A file error is printed as "source -> target: message" with status 3. In a flat run it ends the
// run: in the first case a.exe, named after gone.exe, is never extracted.
TEST_F(CliTest, FileErrorNamesThePairItStoppedAt)
{
    run({"pack", "--player", dir.file("player.exe"), dir.file("a.swf")});
    // Three bytes followed by a trailer that claims a 4-byte movie, so reading the movie fails
    // with a stream read error.
    writeFile(dir.file("short.exe"), concat({bytesOf("abc"), trailer(4)}));
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    // Each case gives the args, the expected stdout and the expected stderr. NoSuchFileWords and
    // IsAFolderWords hold the system's wording for those errors.
    const std::vector<Case> cases = {
        {{"extract", dir.file("gone.exe"), dir.file("a.exe")}, "",
         dir.file("gone.exe") + " -> " + dir.file("gone.swf") + ": Cannot open file " + dir.file("gone.exe") + NoSuchFileWords + "\n"},
        {{"extract", dir.file("a.exe"), dir.file("short.exe")}, dir.file("a.exe") + " -> " + dir.file("a.swf") + "\n",
         dir.file("short.exe") + " -> " + dir.file("short.swf") + ": Stream read error\n"},
        {{"pack", "--player", dir.file("gone.exe"), dir.file("b.swf")}, "",
         dir.file("b.swf") + " -> " + dir.file("b.exe") + ": Cannot open file " + dir.file("gone.exe") + NoSuchFileWords + "\n"},
        {{"extract", "--out", dir.file("out"), dir.file("a.exe")}, "",
         dir.file("a.exe") + " -> " + dir.file("out/a.swf") + ": Cannot create file " + dir.file("out/a.swf") + IsAFolderWords + "\n"},
    };
    std::filesystem::create_directories(dir.file("out/a.swf")); // a folder where the target would go
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Status 3 for every case, whether the failing file is the source, the player or the
        // target.
        EXPECT_EQ(run(c.args), 3);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

// Bad command lines end with status 2 and one stderr line, "quendrel-cli: PROBLEM; see
// quendrel-cli --help". Nothing goes to stdout and the folder is left exactly as it was.
TEST_F(CliTest, UsageErrorsTouchNothing)
{
    const std::string p = dir.file("player.exe"), a = dir.file("a.swf");
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // Notes on the cases: options may come before the command, but "--" makes every later word a
    // file, so no command is left. Combined short flags are read letter by letter, so "-rx" fails
    // on x. An empty value, given joined or as the next word, counts as no value. The --out folder
    // is checked for existence and kind before anything is written.
    const std::vector<Case> cases = {
        {{}, "no command given"},
        {{"--", "extract", a}, "no command given"},
        {{"convert", a}, "unknown command convert"},
        {{a, "extract"}, "unknown command " + a},
        {{"extract"}, "no files given"},
        {{"info", "--json"}, "no files given"},
        {{"extract", "--player", p, a}, "--player belongs to pack"},
        {{"info", "--player=" + p, a}, "--player belongs to pack"},
        {{"extract", "--json", a}, "--json belongs to info"},
        {{"pack", "--player", p, "--scan", a}, "--scan belongs to extract and info"},
        {{"info", "--scan=yes", a}, "option --scan takes no value"},
        {{"pack", "--player", p, "-r", a}, "--recursive belongs to extract"},
        {{"--recursive", "info", a}, "--recursive belongs to extract"},
        {{"pack", a}, "pack needs --player PLAYER"},
        {{"pack", "--player"}, "option --player needs a value"},
        {{"pack", "--player", p}, "no files given"},
        {{"pack", "--player=", a}, "option --player needs a value"},
        {{"pack", "--player", "", a}, "option --player needs a value"},
        {{"pack", "--player", p, "--player", p, a}, "option --player given twice"},
        {{"extract", "--out", dir.path(), "--out=" + dir.path(), a}, "option --out given twice"},
        {{"extract", "--recursive=yes", a}, "option --recursive takes no value"},
        {{"extract", "--bogus", a}, "unknown option --bogus"},
        {{"extract", "-x", a}, "unknown option -x"},
        {{"extract", "-rx", a}, "unknown option -x"},
        {{"info", "--out", dir.path(), a}, "--out belongs to extract and pack"},
        {{"--bogus", "extract", a}, "unknown option --bogus"},
        {{"extract", "--out", dir.file("missing"), a}, "output folder does not exist: " + dir.file("missing")},
        {{"extract", "--out", a, a}, "output folder is not a folder: " + a},
    };
    // Snapshot of the folder's entries, taken once so the final check covers every case together.
    const auto before = dir.entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Usage errors are the only outcome that gives status 2 in this file.
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(err, "quendrel-cli: " + c.problem + "; see quendrel-cli --help\n");
        EXPECT_EQ(out, "");
    }
    // No case created, removed or renamed a top-level entry.
    EXPECT_EQ(dir.entries(), before);
}

// Help, given alone, as -h, or after a command, and the version line go to stdout with status 0;
// none of them needs files.
TEST_F(CliTest, HelpAndVersionGoToStdout)
{
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"info", "--help"}}) {
        EXPECT_EQ(run(args), 0);
        EXPECT_TRUE(out.starts_with("Usage:\n")) << out;
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out, std::string("quendrel-cli ") + QUENDREL_VERSION + "\n");
    EXPECT_EQ(err, "");
}

// --player and --out are accepted before the command word and apply to the command that follows.
TEST_F(CliTest, OptionsMayStandBeforeTheCommand)
{
    std::filesystem::create_directory(dir.file("out"));
    EXPECT_EQ(run({"--player", dir.file("player.exe"), "--out", dir.file("out"), "pack", dir.file("a.swf")}), 0) << err;
    EXPECT_EQ(out, dir.file("a.swf") + " -> " + dir.file("out/a.exe") + "\n");
    // -r with a folder argument walks out/ and writes a.swf beside the a.exe it finds there,
    // because no --out is given.
    EXPECT_EQ(run({"-r", "extract", dir.file("out")}), 0) << err;
    EXPECT_EQ(readFile(dir.file("out/a.swf")), bytesOf("movie a"));
}

// A file whose name looks like an option is taken as a file after "--"; its movie is written to
// the name plus .swf.
TEST_F(CliTest, WordsAfterDoubleDashAreFiles)
{
    writeFile(dir.file("--out"), concat({bytesOf("xy"), trailer(2)}));
    EXPECT_EQ(run({"extract", "--", dir.file("--out")}), 0);
    EXPECT_EQ(readFile(dir.file("--out.swf")), bytesOf("xy"));
}

} // namespace

namespace {

// An ELF player gives a Linux projector: player, then a Linux header, then the movie. The output
// name drops the .swf extension with no new one added.
TEST_F(CliTest, PacksOnAnElfPlayerAsAnExecutableLinuxProjector)
{
    const Bytes elf = ElfPlayer{32, 2000}.bytes();
    writeFile(dir.file("flashplayer"), elf);
#ifndef _WIN32
    // Sets the player executable so the check below can confirm that the projector keeps those
    // permission bits.
    std::filesystem::permissions(dir.file("flashplayer"), std::filesystem::perms(0755));
#endif
    EXPECT_EQ(run({"pack", "--player", dir.file("flashplayer"), dir.file("a.swf"), dir.file("b.swf")}), 0) << err;
    EXPECT_EQ(out, dir.file("a.swf") + " -> " + dir.file("a") + "\n" + dir.file("b.swf") + " -> " + dir.file("b") + "\n");
    // Unlike the Windows layout, the length sits in a header before the movie rather than in a
    // trailer after it; linuxHeader(32, 7) encodes the 7-byte movie for a 32-bit player.
    EXPECT_EQ(readFile(dir.file("a")), concat({elf, linuxHeader(32, 7), bytesOf("movie a")}));
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(dir.file("a")).permissions(), std::filesystem::perms(0755));
#endif

    std::filesystem::create_directory(dir.file("out"));
    EXPECT_EQ(run({"extract", "--out", dir.file("out"), dir.file("a"), dir.file("b")}), 0) << err;
    EXPECT_EQ(out, dir.file("a") + " -> " + dir.file("out/a.swf") + "\n" + dir.file("b") + " -> " +
                       dir.file("out/b.swf") + "\n");
    EXPECT_EQ(readFile(dir.file("out/b.swf")), bytesOf("movie b"));
}

// Adds one fixture file for each outcome info can report, plus SWF movies with each signature,
// which the info and scan tests decode.
class CliInfoTest : public CliTest {
protected:
    // Movies with each signature and version; the tests expect FWS to read as uncompressed, CWS as
    // zlib and ZWS as lzma.
    const Bytes fws = swfMovie("FWS", sampleBody(250, 1), 10);
    const Bytes cws = swfMovie("CWS", sampleBody(4000, 2, {0, 11011, 0, 8000, 0x1DF8, 120}), 9);
    const Bytes zws = swfMovie("ZWS", sampleBody(3000, 3), 13);
    const Bytes elf32 = ElfPlayer{32, 2000}.bytes(), elf64 = ElfPlayer{64, 3000}.bytes();

    // Builds projectors of the three executable layouts plus damaged and unrelated files. files()
    // lists them in the same order, which the expected output follows.
    void SetUp() override
    {
        CliTest::SetUp();
        // Windows layout: movie_offset equals the 3000-byte player size.
        writeFile(dir.file("win.exe"), concat({player, fws, trailer(static_cast<std::uint32_t>(fws.size()))}));
        // Linux layouts: the expected movie_offset is 2008 for the 32-bit player of 2000 bytes and
        // 3016 for the 64-bit one of 3000 bytes, because the header sits between player and movie.
        writeFile(dir.file("l32"), concat({elf32, linuxHeader(32, cws.size()), cws}));
        writeFile(dir.file("l64"), concat({elf64, linuxHeader(64, zws.size()), zws}));
        writeFile(dir.file("movie.swf"), fws);
        // Only the first 20 bytes of a movie, while its header still declares the full size, so
        // info reports it as truncated.
        writeFile(dir.file("broken.swf"), Bytes(fws.begin(), fws.begin() + 20));
        // The trailer is well formed, but the 7 bytes it frames are no SWF header.
        writeFile(dir.file("odd.exe"), concat({player, bytesOf("movie a"), trailer(7)}));
        writeFile(dir.file("notes.txt"), bytesOf("notes"));
        // The trailer claims 4 bytes, but only 3 come before it.
        writeFile(dir.file("bad.exe"), concat({bytesOf("abc"), trailer(4)}));
    }

    // Absolute paths in a fixed order. The last file, gone.exe, is never created, so it always
    // gives a file error.
    std::vector<std::string> files() const
    {
        std::vector<std::string> all;
        for (const char* name : {"win.exe", "l32", "l64", "movie.swf", "broken.swf", "odd.exe", "notes.txt", "bad.exe",
                                 "gone.exe"})
            all.push_back(dir.file(name));
        return all;
    }

    // Decimal byte count, for building expected text.
    static std::string size(const Bytes& bytes) { return std::to_string(bytes.size()); }
};

// info --json prints one JSON object per file, in argument order. A file that cannot be opened
// yields an "error" object on stdout, nothing on stderr, and status 3 for the run.
TEST_F(CliInfoTest, JsonLinesCarryEachFilesFields)
{
    using nlohmann::json;
    std::vector<std::string> args{"info", "--json"};
    const auto names = files();
    args.insert(args.end(), names.begin(), names.end());
    EXPECT_EQ(run(args), 3); // gone.exe cannot be read; the rest are still reported
    EXPECT_EQ(err, "");

    const auto swf = [](const char* signature, unsigned version, std::size_t declared) {
        return json{{"signature", signature}, {"version", version}, {"declared_size", declared}};
    };
    const auto projector = [](const char* layout, std::uint64_t player, std::uint64_t offset, std::uint64_t size) {
        return json{{"layout", layout}, {"player_size", player}, {"movie_offset", offset}, {"movie_size", size}};
    };
    const auto movie = [](json line, const char* compression, json width, json rate, unsigned count, json complete) {
        line["compression"] = compression;
        line["width"] = width;
        line["height"] = 400;
        line["frame_rate"] = rate;
        line["frame_count"] = count;
        line["complete"] = complete;
        return line;
    };
    // Starts each expected object with its layout and placement fields, in files() order. The
    // decoded movie fields are merged in below.
    std::vector<json> expected = {
        projector("windows", 3000, 3000, fws.size()),
        projector("linux32", 2000, 2008, cws.size()),
        projector("linux64", 3000, 3016, zws.size()),
        {{"layout", "none"}, {"swf", swf("FWS", 10, fws.size())}},
        {{"layout", "none"},
         {"swf", swf("FWS", 10, fws.size())},
         {"problem", "truncated: the SWF header declares " + size(fws) + " bytes, the file holds 20"}},
        projector("windows", 3000, 3000, 7),
        {{"layout", "none"}},
        {{"layout", "windows"}, {"problem", "the trailer's movie length runs past the start of the file"}},
        {{"error", "Cannot open file " + dir.file("gone.exe") + NoSuchFileWords}},
    };
    // The declared size of an uncompressed movie equals its full length. For CWS and ZWS it is 8
    // plus the unpacked body, not the stored size.
    expected[0]["swf"] = swf("FWS", 10, fws.size());
    expected[0] = movie(expected[0], "none", 550, 24, 1, true);
    expected[1]["swf"] = swf("CWS", 9, 8 + sampleBody(4000, 2).size());
    // The frame rate and width come from the non-default sampleBody arguments and are compared
    // exactly, including fractional values.
    expected[1] = movie(expected[1], "zlib", 550.55, 29.96875, 120, true);
    expected[2]["swf"] = swf("ZWS", 13, 8 + sampleBody(3000, 3).size());
    expected[2] = movie(expected[2], "lzma", 550, 24, 1, true);
    expected[3] = movie(expected[3], "none", 550, 24, 1, true);
    expected[4]["compression"] = "none";
    expected[4]["complete"] = false; // its frame header is cut
    expected[5]["problem"] = "the movie does not begin with a SWF header";

    std::istringstream lines(out);
    std::string line;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(std::getline(lines, line));
        json parsed = json::parse(line);
        EXPECT_EQ(parsed["path"], names[i]);
        parsed.erase("path");
        EXPECT_EQ(parsed, expected[i]) << line;
        // Today's fields first, in their order, the movie's after them.
        const std::vector<std::string> order = {"path", "layout", "player_size", "movie_offset", "movie_size",
                                                "swf", "problem", "compression", "width", "height",
                                                "frame_rate", "frame_count", "complete", "error"};
        // Parsed again with ordered_json, which keeps the key order as written. The plain json
        // comparison above ignores order.
        const auto inOrder = nlohmann::ordered_json::parse(line);
        std::vector<std::size_t> places;
        // Maps each key to its index in order. A key that is not listed maps to order.size(), so
        // it would have to come last.
        for (auto item = inOrder.begin(); item != inOrder.end(); ++item)
            places.push_back(static_cast<std::size_t>(std::find(order.begin(), order.end(), item.key()) - order.begin()));
        EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "one line per file, and no more: " << line;
}

// Without --json, each readable file gets one line on stdout: layout and placement, then the SWF
// facts, with any problem after a semicolon. The unreadable file's error goes to stderr.
TEST_F(CliInfoTest, PlainLinesForPeople)
{
    std::vector<std::string> args{"info"};
    const auto names = files();
    args.insert(args.end(), names.begin(), names.end());
    EXPECT_EQ(run(args), 3);
    const std::string cwsDeclared = std::to_string(8 + sampleBody(4000, 2).size());
    const std::string zwsDeclared = std::to_string(8 + sampleBody(3000, 3).size());
    EXPECT_EQ(out, names[0] + ": windows, player 3000 bytes, movie " + size(fws) + " bytes at 3000, FWS version 10, " +
                       size(fws) + " bytes declared, uncompressed, 550 x 400, 24 fps, 1 frame, complete\n" +
                       names[1] + ": linux32, player 2000 bytes, movie " + size(cws) + " bytes at 2008, CWS version 9, " +
                       cwsDeclared + " bytes declared, zlib, 550.55 x 400, 29.96875 fps, 120 frames, complete\n" +
                       names[2] + ": linux64, player 3000 bytes, movie " + size(zws) + " bytes at 3016, ZWS version 13, " +
                       zwsDeclared + " bytes declared, lzma, 550 x 400, 24 fps, 1 frame, complete\n" +
                       names[3] + ": none, FWS version 10, " + size(fws) + " bytes declared, uncompressed, 550 x 400, 24 fps, 1 frame, complete\n" +
                       names[4] + ": none, FWS version 10, " + size(fws) + " bytes declared, uncompressed; truncated: the SWF header declares " + size(fws) + " bytes, the file holds 20\n" +
                       names[5] + ": windows, player 3000 bytes, movie 7 bytes at 3000; the movie does not begin with a SWF header\n" +
                       names[6] + ": none\n" +
                       names[7] + ": windows; the trailer's movie length runs past the start of the file\n");
    EXPECT_EQ(err, "Cannot open file " + names[8] + NoSuchFileWords + "\n");
    // Status 3 above comes only from gone.exe; a single good file gives 0.
    EXPECT_EQ(run({"info", names[0]}), 0);
}

// A projector signed after it was packed, and a Mac projector, a bundle.
TEST_F(CliInfoTest, SignedAndMacProjectorsAreTold)
{
    // PePlayer builds a Windows player that can be signed after packing. The test expects
    // player_size 1024 and a "signed" field, so the movie is still found behind the signature.
    const PePlayer pe;
    writeFile(dir.file("signed.exe"),
              pe.sign(concat({pe.bytes(), fws, trailer(static_cast<std::uint32_t>(fws.size()))})));
    std::filesystem::create_directories(dir.file("Game.app/Contents/Resources"));
    writeFile(dir.file("Game.app/Contents/Resources/movie.swf"), fws);
    std::filesystem::create_directories(dir.file("Empty.app/Contents"));

    EXPECT_EQ(run({"info", "--json", dir.file("signed.exe"), dir.file("Game.app"), dir.file("Empty.app")}), 0) << err;
    std::istringstream lines(out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["layout"], "windows");
    EXPECT_EQ(parsed["signed"], true);
    EXPECT_EQ(parsed["player_size"], 1024);
    EXPECT_EQ(parsed["movie_size"], fws.size());
    EXPECT_EQ(parsed["complete"], true);
    ASSERT_TRUE(std::getline(lines, line));
    parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["layout"], "mac");
    EXPECT_EQ(parsed["movie_size"], fws.size());
    EXPECT_EQ(parsed["swf"]["signature"], "FWS");
    EXPECT_FALSE(parsed.contains("player_size"));
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(nlohmann::json::parse(line)["layout"], "none"); // a bundle without a movie is no projector

    EXPECT_EQ(run({"info", dir.file("signed.exe"), dir.file("Game.app")}), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')),
              dir.file("signed.exe") + ": windows, signed, player 1024 bytes, movie " + size(fws) + " bytes at 1024, FWS"
                  " version 10, " + size(fws) + " bytes declared, uncompressed, 550 x 400, 24 fps, 1 frame, complete");
    EXPECT_TRUE(out.find(dir.file("Game.app") + ": mac, movie " + size(fws) + " bytes, FWS version 10") != std::string::npos)
        << out;
}

// Each damaged movie still gives status 0, but info reports complete false and one problem
// message, which ends the plain-text line after "; ".
TEST_F(CliInfoTest, WhatIsWrongWithAMovie)
{
    const Bytes body = sampleBody(2000, 4);
    const std::string declared = std::to_string(8 + body.size());
    const Bytes zwsWhole = swfMovie("ZWS", body);
    Bytes zwsDamaged = zwsWhole;
    const Bytes cwsWhole = swfMovie("CWS", body);
    // Overwrites one byte inside the LZMA stream so that decoding fails.
    zwsDamaged[17] = 0xFF;
    struct Case {
        const char* name;
        Bytes movie;
        std::string problem;
    };
    // Worked sizes: with an 8-byte header, long.swf holds 8 + body + 3 = 11 + body bytes.
    // unpacks.swf appends the 4 bytes of "more" after the End tag. endless.swf drops the last 2
    // bytes of the body, so no End tag is left. past.swf then adds 3 bytes at offset 6 + body,
    // whose tag runs past the end.
    const std::vector<Case> cases = {
        {"cut.swf", swfMovie("CWS", body, 10, 8 + body.size() + 50),
         "truncated: the SWF header declares " + std::to_string(8 + body.size() + 50) + " bytes, the movie unpacks to " + declared},
        {"checksum.swf", Bytes(cwsWhole.begin(), cwsWhole.end() - 4),
         "truncated: its compressed data is cut short"},
        {"long.swf", concat({swfMovie("FWS", body), Bytes(3)}),
         "longer than declared: the SWF header declares " + declared + " bytes, the file holds " + std::to_string(11 + body.size())},
        {"more.swf", concat({cwsWhole, Bytes(5)}),
         "longer than declared: 5 bytes follow its compressed data"},
        {"unpacks.swf", swfMovie("CWS", concat({body, bytesOf("more")})),
         "no End tag at the end: the End tag ends at byte " + declared + ", 4 bytes before the declared end"},
        {"endless.swf", swfMovie("FWS", Bytes(body.begin(), body.end() - 2)),
         "no End tag: the tags fill the declared length without one"},
        {"past.swf", swfMovie("FWS", concat({Bytes(body.begin(), body.end() - 2), Bytes{0x45, 0x00, 1}})),
         "no End tag: the tag at byte " + std::to_string(6 + body.size()) + " runs past the declared end"},
        {"tiny.swf", swfMovie("FWS", Bytes{0x00, 0, 24}), "no End tag: the frame header runs past the declared end"},
        {"damaged.swf", zwsDamaged, "undecodable: its LZMA data is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file(c.name), c.movie);
        EXPECT_EQ(run({"info", "--json", dir.file(c.name)}), 0);
        const auto line = nlohmann::json::parse(out);
        EXPECT_EQ(line["problem"], c.problem) << out;
        EXPECT_EQ(line["complete"], false);
        EXPECT_EQ(run({"info", dir.file(c.name)}), 0);
        EXPECT_TRUE(out.ends_with("; " + c.problem + "\n")) << out;
    }
}

// info --scan reports each movie found at any offset as its own record. Files with none get "no
// movie found", and an unreadable file is still an error with status 3.
TEST_F(CliInfoTest, ScanListsEveryMovieFound)
{
    // A projector whose trailer was lost, with signatures in its player.
    Bytes fakePlayer = patternBytes(5000, 7);
    // Signature bytes inside the player that begin no valid movie; the scan must not report them.
    std::copy_n("FWS\x0a", 4, fakePlayer.begin() + 100);
    std::copy_n("CWS\x09", 4, fakePlayer.begin() + 2000);
    std::copy_n("ZWS\x0d", 4, fakePlayer.begin() + 4000);
    // The real movies start at 5000 and at 5000 + cws.size(). The trailing "tail" bytes belong to
    // neither.
    writeFile(dir.file("lost.exe"), concat({fakePlayer, cws, zws, bytesOf("tail")}));
    const std::string lost = dir.file("lost.exe"), notes = dir.file("notes.txt"), gone = dir.file("gone.exe");

    // Plain mode: two lines for lost.exe, one for notes.txt, and gone.exe on stderr.
    EXPECT_EQ(run({"info", "--scan", lost, notes, gone}), 3);
    EXPECT_EQ(out, lost + ": movie at 5000, " + size(cws) + " bytes, CWS version 9, " +
                       std::to_string(8 + sampleBody(4000, 2).size()) +
                       " bytes declared, zlib, 550.55 x 400, 29.96875 fps, 120 frames, complete\n" + lost +
                       ": movie at " + std::to_string(5000 + cws.size()) + ", " + size(zws) + " bytes, ZWS version 13, " +
                       std::to_string(8 + sampleBody(3000, 3).size()) +
                       " bytes declared, lzma, 550 x 400, 24 fps, 1 frame, complete\n" + notes + ": no movie found\n");
    EXPECT_EQ(err, "Cannot open file " + gone + NoSuchFileWords + "\n");

    EXPECT_EQ(run({"info", "--json", "--scan", lost, notes, gone}), 3);
    std::istringstream lines(out);
    std::vector<nlohmann::json> parsed;
    for (std::string line; std::getline(lines, line);)
        parsed.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(parsed.size(), 4u) << out;
    EXPECT_EQ(parsed[0]["movie_offset"], 5000);
    EXPECT_EQ(parsed[0]["movie_size"], cws.size());
    EXPECT_EQ(parsed[0]["swf"]["signature"], "CWS");
    EXPECT_EQ(parsed[0]["frame_count"], 120);
    EXPECT_EQ(parsed[0]["complete"], true);
    EXPECT_EQ(parsed[1]["movie_offset"], 5000 + cws.size());
    EXPECT_EQ(parsed[1]["compression"], "lzma");
    EXPECT_EQ(parsed[2], (nlohmann::json{{"path", notes}, {"problem", "no movie found"}}));
    EXPECT_EQ(parsed[3], (nlohmann::json{{"path", gone}, {"error", "Cannot open file " + gone + NoSuchFileWords}}));
    EXPECT_EQ(err, "");
}

// extract --scan writes every movie found, byte for byte, in file order.
TEST_F(CliInfoTest, ScanExtractsEveryMovieFoundInFileOrder)
{
    // Here the stray signatures sit before three real movies separated by 77 filler bytes.
    Bytes fakePlayer = patternBytes(5000, 7);
    std::copy_n("FWS\x0a", 4, fakePlayer.begin() + 100); // signatures that start no movie
    std::copy_n("CWS\x09", 4, fakePlayer.begin() + 2000);
    // Expected extraction order is cws, zws, fws, the order in the file. The targets are named
    // lost, lost-2, lost-3.
    writeFile(dir.file("lost.exe"), concat({fakePlayer, cws, patternBytes(77, 8), zws, fws, bytesOf("tail")}));
    const std::string lost = dir.file("lost.exe"), notes = dir.file("notes.txt"), movie = dir.file("movie.swf");

    // A file with none, and one that is a movie itself, are no projectors.
    EXPECT_EQ(run({"extract", "--scan", lost, notes, movie}), 1);
    // Second and later movies of one source take a -N suffix counted from 2.
    EXPECT_EQ(out, lost + " -> " + dir.file("lost.swf") + "\n" + lost + " -> " + dir.file("lost-2.swf") + "\n" + lost +
                       " -> " + dir.file("lost-3.swf") + "\n");
    EXPECT_EQ(err, "not a projector: " + notes + "\nnot a projector: " + movie + "\n");
    EXPECT_EQ(readFile(dir.file("lost.swf")), cws);
    EXPECT_EQ(readFile(dir.file("lost-2.swf")), zws);
    EXPECT_EQ(readFile(dir.file("lost-3.swf")), fws);
    EXPECT_FALSE(exists(dir.file("notes.swf")));

    // In a walk, into the output folder, a file of more movies than a look
    // keeps ahead of the copies.
    std::filesystem::create_directories(dir.file("tree/deep"));
    std::filesystem::create_directories(dir.file("movies"));
    std::vector<Bytes> parts;
    // Seventy movies, each behind 13 pattern bytes, with bodies that differ so each output can be
    // matched to its movie.
    for (int i = 0; i < 70; ++i)
        parts.push_back(concat({patternBytes(13, static_cast<std::uint32_t>(i)), swfMovie("FWS", sampleBody(40 + i, i))}));
    Bytes many;
    for (const Bytes& part : parts)
        many.insert(many.end(), part.begin(), part.end());
    writeFile(dir.file("tree/deep/many.dat"), many);
    writeFile(dir.file("tree/a.exe"), readFile(lost));
    EXPECT_EQ(run({"extract", "-r", "--scan", "--out", dir.file("movies"), dir.file("tree")}), 0) << err;
    std::string expected = dir.file("tree/a.exe") + " -> " + dir.file("movies/a.swf") + "\n" + dir.file("tree/a.exe") +
                           " -> " + dir.file("movies/a-2.swf") + "\n" + dir.file("tree/a.exe") + " -> " +
                           dir.file("movies/a-3.swf") + "\n";
    for (int i = 1; i <= 70; ++i)
        expected += dir.file("tree/deep/many.dat") + " -> " +
                    dir.file("movies/deep/many" + std::string(i > 1 ? "-" + std::to_string(i) : "") + ".swf") + "\n";
    EXPECT_EQ(out, expected);
    // A walk ends with a summary on stderr: 3 movies from a.exe plus 70 from many.dat gives 73.
    EXPECT_EQ(err, "quendrel-cli: extracted: 73, not projectors: 0, file errors: 0\n");
    // Movie i = 69 is the seventieth, so it lands in many-70.swf with sampleBody(40 + 69, 69).
    EXPECT_EQ(readFile(dir.file("movies/deep/many-70.swf")), swfMovie("FWS", sampleBody(109, 69)));
    EXPECT_EQ(readFile(dir.file("movies/a-2.swf")), zws);
}

#ifndef _WIN32
// A path that is not valid UTF-8 still yields parseable JSON. The invalid bytes are replaced, so
// the path field differs from the real name.
TEST_F(CliInfoTest, PathThatIsNoUtf8StillGivesValidJson)
{
    const std::string name = dir.file("bad\xff\xfe.swf");
    writeFile(name, fws);
    EXPECT_EQ(run({"info", "--json", name}), 0);
    const auto parsed = nlohmann::json::parse(out);
    EXPECT_EQ(parsed["path"], dir.file("bad\xEF\xBF\xBD\xEF\xBF\xBD.swf")); // each byte as U+FFFD
    EXPECT_EQ(parsed["layout"], "none");
}
#endif

// A walk visits entries in name order (a/, b/bad.exe, b/c/two, top.exe), mirrors subfolders under
// --out, logs a file error and goes on. It ends with status 3 and a summary line.
TEST_F(CliTest, RecursiveExtractionWalksOnPastFileErrorsAndSumsUp)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("tree/b/c"));
    fs::create_directories(dir.file("tree/a"));
    fs::create_directory(dir.file("movies"));
    const Bytes elf64 = ElfPlayer{64, 3000}.bytes();
    writeFile(dir.file("tree/a/one.exe"), concat({player, bytesOf("movie one"), trailer(9)}));
    writeFile(dir.file("tree/a/notes.txt"), bytesOf("notes"));
    writeFile(dir.file("tree/b/c/two"), concat({elf64, linuxHeader(64, 9), bytesOf("movie two")}));
    writeFile(dir.file("tree/b/bad.exe"), concat({bytesOf("abc"), trailer(4)}));
    writeFile(dir.file("tree/top.exe"), concat({player, bytesOf("movie top"), trailer(9)}));

    // Status 3 because of bad.exe. The text file only adds to "not projectors" and does not by
    // itself change the status.
    EXPECT_EQ(run({"extract", "-r", "--out", dir.file("movies"), dir.file("tree")}), 3);
    EXPECT_EQ(out, dir.file("tree/a/one.exe") + " -> " + dir.file("movies/a/one.swf") + "\n" +
                       dir.file("tree/b/c/two") + " -> " + dir.file("movies/b/c/two.swf") + "\n" +
                       dir.file("tree/top.exe") + " -> " + dir.file("movies/top.swf") + "\n");
    // The error line comes before the summary, at the point in the walk where bad.exe was met.
    EXPECT_EQ(err, dir.file("tree/b/bad.exe") + " -> " + dir.file("movies/b/bad.swf") + ": Stream read error\n" +
                       "quendrel-cli: extracted: 3, not projectors: 1, file errors: 1\n");
    EXPECT_EQ(readFile(dir.file("movies/a/one.swf")), bytesOf("movie one"));
    EXPECT_EQ(readFile(dir.file("movies/b/c/two.swf")), bytesOf("movie two"));
    EXPECT_EQ(readFile(dir.file("movies/top.swf")), bytesOf("movie top"));

    // Without a file error the walk ends well, however many files were no
    // projectors; beside the sources without --out.
    fs::remove(dir.file("tree/b/bad.exe"));
    // Mixes a walked folder with a plain file argument. a.swf counts as not a projector alongside
    // notes.txt, giving 2, and the status is 0 because there was no file error.
    EXPECT_EQ(run({"extract", "--recursive", dir.file("tree/a"), dir.file("a.swf")}), 0);
    EXPECT_EQ(out, dir.file("tree/a/one.exe") + " -> " + dir.file("tree/a/one.swf") + "\n");
    EXPECT_EQ(err, "quendrel-cli: extracted: 1, not projectors: 2, file errors: 0\n");
    EXPECT_EQ(readFile(dir.file("tree/a/one.swf")), bytesOf("movie one"));
}

// A file that an earlier pair of the walk replaced is looked at as it now is,
// however far ahead of the walk the files are looked into: the walk reports
// and writes what a walk on one thread gives, with a thousand files between
// the two as with none.
TEST_F(CliTest, RecursiveExtractionLooksAtAFileAsAnEarlierPairLeftIt)
{
    namespace fs = std::filesystem;
    // Distinct bodies make each movie identifiable, so the checks can tell which source produced a
    // written file.
    const Bytes movieA = swfMovie("FWS", sampleBody(300, 1)), movieS = swfMovie("FWS", sampleBody(300, 2));
    const Bytes inBin = swfMovie("FWS", sampleBody(400, 3)), first = swfMovie("FWS", sampleBody(500, 4)),
                second = swfMovie("CWS", sampleBody(500, 5)), own = swfMovie("FWS", sampleBody(200, 6));
    // Run once with no filler and once with 1000 fillers per folder. The fillers sort between the
    // projector and its target, so the files ahead of the walk can be read before the earlier pair
    // has written.
    for (const int between : {0, 1000}) {
        SCOPED_TRACE(between);
        const auto in = [&](const std::string& relative) {
            return dir.file("tree" + std::to_string(between) + "/" + relative);
        };
        fs::create_directories(in("misnamed"));
        fs::create_directories(in("scan"));
        // a.swf is a projector too, misnamed; then the movie that a.exe gives.
        writeFile(in("misnamed/a.exe"), concat({player, movieA, trailer(static_cast<std::uint32_t>(movieA.size()))}));
        // Sorts after a.exe. Once a.exe's movie replaces it, a.swf is a single movie and counts as
        // not a projector.
        writeFile(in("misnamed/a.swf"), concat({player, movieS, trailer(static_cast<std::uint32_t>(movieS.size()))}));
        // x.bin holds one movie, x.swf two, and x-2.swf is the user's own.
        writeFile(in("scan/x-2.swf"), own);
        writeFile(in("scan/x.bin"), concat({bytesOf("junk"), inBin, bytesOf("junk")}));
        writeFile(in("scan/x.swf"), concat({bytesOf("junk"), first, bytesOf("junk"), second}));
        // The names a.m1xxxx and x.c1xxxx sort between the files above without being projectors.
        for (int i = 0; i < between; ++i) {
            const std::string n = std::to_string(10000 + i);
            writeFile(in("misnamed/a.m" + n), bytesOf("filler"));
            writeFile(in("scan/x.c" + n), bytesOf("filler"));
        }

        // Only one extraction: a.swf is looked at after a.exe rewrote it.
        EXPECT_EQ(run({"extract", "-r", in("misnamed")}), 0) << err;
        EXPECT_EQ(out, in("misnamed/a.exe") + " -> " + in("misnamed/a.swf") + "\n");
        // Not projectors = the fillers + a.swf, hence between + 1.
        EXPECT_EQ(err, "quendrel-cli: extracted: 1, not projectors: " + std::to_string(between + 1) +
                           ", file errors: 0\n");
        EXPECT_EQ(readFile(in("misnamed/a.swf")), movieA);

        // With --scan: x-2.swf sorts first ('-' before '.') and is one whole movie, so it is not a
        // projector. x.bin writes its movie to x.swf, and x.swf is then read as that one movie
        // rather than its original two.
        EXPECT_EQ(run({"extract", "-r", "--scan", in("scan")}), 0) << err;
        EXPECT_EQ(out, in("scan/x.bin") + " -> " + in("scan/x.swf") + "\n");
        // The fillers, x-2.swf and the rewritten x.swf give between + 2.
        EXPECT_EQ(err, "quendrel-cli: extracted: 1, not projectors: " + std::to_string(between + 2) +
                           ", file errors: 0\n");
        EXPECT_EQ(readFile(in("scan/x.swf")), inBin);
        EXPECT_EQ(readFile(in("scan/x-2.swf")), own);
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;

// What a tree from an archive can carry: a link where a target will go.
// Symbolic links need a privilege on Windows, and Wine makes none.
class CliLinkTest : public CliTest {
protected:
    // Contents of the file the links point to. It must read the same after every run.
    const Bytes secret = bytesOf("the user's own file");

    // Places symbolic links where a target would go: tree/game.swf, which extracting game.exe
    // would write, and a.exe, which packing a.swf would write. Both point at home/.bashrc.
    void SetUp() override
    {
        CliTest::SetUp();
        fs::create_directories(dir.file("home"));
        fs::create_directories(dir.file("tree/deep"));
        writeFile(dir.file("home/.bashrc"), secret);
        writeFile(dir.file("tree/game.exe"), concat({player, bytesOf("movie game"), trailer(10)}));
        writeFile(dir.file("tree/deep/other.exe"), concat({player, bytesOf("movie other"), trailer(11)}));
        std::error_code noLinks;
        // Error-code overload, so a system that cannot make links skips the test instead of
        // failing it.
        fs::create_symlink("../home/.bashrc", dir.file("tree/game.swf"), noLinks);
        if (noLinks)
            GTEST_SKIP() << "no symbolic links here: " << noLinks.message();
        // The second link is made without an error code; if the first one succeeded, this one is
        // expected to succeed too.
        fs::create_symlink("../home/.bashrc", dir.file("a.exe"));
    }

    // Checks that both links are still links, that their target file is unchanged, and that no new
    // top-level entry appeared.
    void expectLinksUntouched()
    {
        EXPECT_TRUE(fs::is_symlink(dir.file("tree/game.swf")));
        EXPECT_TRUE(fs::is_symlink(dir.file("a.exe")));
        EXPECT_EQ(readFile(dir.file("home/.bashrc")), secret);
        // The exact list shows that nothing else, such as a replacement a.exe, was created at the
        // top level.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.exe", "a.swf", "b.swf", "home", "player.exe", "tree"}));
    }
};

// A target that is a symbolic link is reported as a file error (status 3) and is neither followed
// nor replaced. In a walk, the other projectors are still extracted.
TEST_F(CliLinkTest, TargetThatIsALinkIsRefusedAndNothingIsWrittenThroughIt)
{
    const std::string game = dir.file("tree/game.exe"), gameSwf = dir.file("tree/game.swf");
    const std::string refused = ": Not written through the symbolic link ";
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    // The walk visits deep/other.exe before game.exe, so its line comes first on stdout while the
    // refusal of game.swf goes to stderr.
    const std::vector<Case> cases = {
        {{"extract", game}, "", game + " -> " + gameSwf + refused + gameSwf + "\n"},
        {{"pack", "--player", dir.file("player.exe"), dir.file("a.swf")}, "",
         dir.file("a.swf") + " -> " + dir.file("a.exe") + refused + dir.file("a.exe") + "\n"},
        // The walk reports the link and goes on.
        {{"extract", "-r", dir.file("tree")},
         dir.file("tree/deep/other.exe") + " -> " + dir.file("tree/deep/other.swf") + "\n",
         game + " -> " + gameSwf + refused + gameSwf + "\n" +
             "quendrel-cli: extracted: 1, not projectors: 0, file errors: 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Status 3 in every case, and the links are checked after each run, not only at the end.
        EXPECT_EQ(run(c.args), 3);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        expectLinksUntouched();
    }
    EXPECT_EQ(readFile(dir.file("tree/deep/other.swf")), bytesOf("movie other"));
}

// A mirrored subfolder under --out that is a directory link is refused as well, so other.swf does
// not end up in home.
TEST_F(CliLinkTest, MirroredFolderThatIsALinkIsRefused)
{
    // movies/deep leads out of the output folder, into the user's home.
    fs::create_directories(dir.file("movies"));
    // movies/deep would receive tree/deep/other.swf in the walk.
    fs::create_directory_symlink("../home", dir.file("movies/deep"));
    // Removes the file link so game.exe extracts normally and only the folder link is tested.
    fs::remove(dir.file("tree/game.swf"));
    EXPECT_EQ(run({"extract", "-r", "--out", dir.file("movies"), dir.file("tree")}), 3);
    EXPECT_EQ(out, dir.file("tree/game.exe") + " -> " + dir.file("movies/game.swf") + "\n");
    EXPECT_EQ(err, dir.file("tree/deep/other.exe") + " -> " + dir.file("movies/deep/other.swf") +
                       ": Not written through the symbolic link " + dir.file("movies/deep") + "\n" +
                       "quendrel-cli: extracted: 1, not projectors: 0, file errors: 1\n");
    EXPECT_EQ(readFile(dir.file("home/.bashrc")), secret);
    EXPECT_FALSE(exists(dir.file("home/other.swf")));
}

// Two pairs of one run that name one file: the first writes it, every later
// one is an error that names both sources, and the first movie stays.
TEST_F(CliTest, NoTargetIsWrittenTwiceInOneRun)
{
    // A 32-bit ELF player, so game/game is a Linux projector whose target game/game.swf is the
    // same as that of game/game.exe.
    const Bytes elf = ElfPlayer{32, 2000}.bytes();
    const auto windowsProjector = [&](const std::string& movie) {
        return concat({player, bytesOf(movie), trailer(static_cast<std::uint32_t>(movie.size()))});
    };
    fs::create_directories(dir.file("src1"));
    fs::create_directories(dir.file("src2"));
    fs::create_directories(dir.file("movies"));
    fs::create_directories(dir.file("game"));
    writeFile(dir.file("src1/intro.exe"), windowsProjector("first intro"));
    writeFile(dir.file("src2/intro.exe"), windowsProjector("second intro"));
    writeFile(dir.file("game/game"), concat({elf, linuxHeader(32, 10), bytesOf("linux game")}));
    writeFile(dir.file("game/game.exe"), windowsProjector("windows game"));
    const std::string src1 = dir.file("src1/intro.exe"), src2 = dir.file("src2/intro.exe");
    const std::string intro = dir.file("movies/intro.swf");
    // The shared text of the error for a repeated target; it is followed by the source that wrote
    // the target first.
    const std::string again = ": Already written in this run from ";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out, err, target;
        Bytes first;
    };
    std::vector<Case> cases = {
        {"two trees mirrored into one folder",
         {"extract", "-r", "--out", dir.file("movies"), dir.file("src1"), dir.file("src2")},
         src1 + " -> " + intro + "\n",
         src2 + " -> " + intro + again + src1 + "\n" + "quendrel-cli: extracted: 1, not projectors: 0, file errors: 1\n",
         intro, bytesOf("first intro")},
        {"flat, into one folder",
         {"extract", "--out", dir.file("movies"), src1, src2},
         src1 + " -> " + intro + "\n", src2 + " -> " + intro + again + src1 + "\n", intro, bytesOf("first intro")},
        {"a Linux projector beside a Windows one of the same name",
         {"extract", "-r", dir.file("game")},
         dir.file("game/game") + " -> " + dir.file("game/game.swf") + "\n",
         dir.file("game/game.exe") + " -> " + dir.file("game/game.swf") + again + dir.file("game/game") + "\n" +
             "quendrel-cli: extracted: 1, not projectors: 0, file errors: 1\n",
         dir.file("game/game.swf"), bytesOf("linux game")},
    };
#ifndef _WIN32
    // Names that differ in case only are two files here, one target.
    fs::create_directories(dir.file("case"));
    writeFile(dir.file("case/a.exe"), windowsProjector("lower"));
    writeFile(dir.file("case/a.EXE"), windowsProjector("upper"));
    cases.push_back({"names that differ in the case of their extension",
                     {"extract", dir.file("case/a.exe"), dir.file("case/a.EXE")},
                     dir.file("case/a.exe") + " -> " + dir.file("case/a.swf") + "\n",
                     dir.file("case/a.EXE") + " -> " + dir.file("case/a.swf") + again + dir.file("case/a.exe") + "\n",
                     dir.file("case/a.swf"), bytesOf("lower")});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the target left by an earlier case, so that each case starts without a
        // pre-existing file; a pre-existing one would be replaced rather than refused.
        fs::remove(c.target);
        EXPECT_EQ(run(c.args), 3);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(readFile(c.target), c.first);
    }

    // A target that was there before the run is no earlier pair's: it is
    // replaced, as ever.
    EXPECT_EQ(run({"extract", "--out", dir.file("movies"), src2}), 0) << err;
    EXPECT_EQ(readFile(intro), bytesOf("second intro"));
}

} // namespace

namespace {

// A Mac projector is a bundle, the folder NAME.app, whose movie is
// Contents/Resources/movie.swf.
class CliMacTest : public CliTest {
protected:
    // Builds Player.app as a bundle with an executable under Contents/MacOS and an Info.plist, but
    // no movie. The test then treats it as a Mac player.
    void SetUp() override
    {
        CliTest::SetUp();
        fs::create_directories(dir.file("Player.app/Contents/MacOS"));
        fs::create_directories(dir.file("Player.app/Contents/Resources"));
        writeFile(dir.file("Player.app/Contents/MacOS/Flash Player"), patternBytes(4000, 3));
        writeFile(dir.file("Player.app/Contents/Info.plist"), bytesOf("<plist/>"));
    }
};

// Packing onto a bundle gives NAME.app with the player's files copied and the movie at
// Contents/Resources/movie.swf. Extracting reads that movie, both flat and in a walk.
TEST_F(CliMacTest, PacksIntoBundlesAndExtractsFromThemFlatAndInAWalk)
{
    EXPECT_EQ(run({"pack", "--player", dir.file("Player.app"), dir.file("a.swf"), dir.file("b.swf")}), 0) << err;
    EXPECT_EQ(out, dir.file("a.swf") + " -> " + dir.file("a.app") + "\n" + dir.file("b.swf") + " -> " +
                       dir.file("b.app") + "\n");
    EXPECT_EQ(readFile(dir.file("a.app/Contents/Resources/movie.swf")), bytesOf("movie a"));
    EXPECT_EQ(readFile(dir.file("a.app/Contents/MacOS/Flash Player")), patternBytes(4000, 3));

    // Given with the separator a shell completes a folder with.
    fs::create_directory(dir.file("out"));
    // A trailing separator is accepted, and the target name still comes from a.app, giving
    // out/a.swf.
    EXPECT_EQ(run({"extract", "--out", dir.file("out"), dir.file("a.app") + "/"}), 0) << err;
    EXPECT_EQ(out, dir.file("a.app") + "/ -> " + dir.file("out/a.swf") + "\n");
    EXPECT_EQ(readFile(dir.file("out/a.swf")), bytesOf("movie a"));

    // The walk takes each bundle as one projector and does not walk into it;
    // the player, a bundle without a movie, is walked as any folder: its two
    // files are no projectors.
    fs::create_directories(dir.file("tree"));
    fs::rename(dir.file("b.app"), dir.file("tree/b.app"));
    fs::rename(dir.file("Player.app"), dir.file("tree/Player.app"));
    // b.app gives one projector and is not descended into. Player.app has no movie, so its
    // Info.plist and Flash Player file count as 2 not projectors.
    EXPECT_EQ(run({"extract", "-r", dir.file("tree")}), 0) << err;
    EXPECT_EQ(out, dir.file("tree/b.app") + " -> " + dir.file("tree/b.swf") + "\n");
    // No file error, so status 0 despite the files that are no projectors.
    EXPECT_EQ(err, "quendrel-cli: extracted: 1, not projectors: 2, file errors: 0\n");
    EXPECT_EQ(readFile(dir.file("tree/b.swf")), bytesOf("movie b"));

    // A folder that is no bundle is no player.
    EXPECT_EQ(run({"pack", "--player", dir.file("tree"), dir.file("a.swf")}), 3);
}

// A folder named .app is a Mac projector only where it reads as one: any
// other is walked as every folder is, so that the projectors in it are
// found; and a scan reads every file of the tree, a bundle's too, where the
// bundle's movie, a file that is one whole movie, is no projector.
TEST_F(CliMacTest, FoldersNamedAppAreWalkedUnlessTheyReadAsBundles)
{
    // Two distinct movies hidden in plain files, one in a folder that is no bundle and one inside
    // a real bundle, found only by --scan.
    const Bytes inner = swfMovie("FWS", sampleBody(300, 7)), data = swfMovie("CWS", sampleBody(300, 8));
    const std::string tree = dir.file("tree");
    const auto in = [&](const std::string& relative) { return dir.file("tree/" + relative); };
    fs::create_directories(in("notbundle.app/deeper"));
    writeFile(in("notbundle.app/inner.bin"), concat({bytesOf("head"), inner, bytesOf("tail")}));
    writeFile(in("notbundle.app/deeper/game.exe"), concat({player, bytesOf("movie g"), trailer(7)}));
    ASSERT_EQ(run({"pack", "--player", dir.file("Player.app"), dir.file("a.swf")}), 0) << err;
    fs::rename(dir.file("a.app"), in("x.app"));
    // Adds a file inside the bundle x.app. Without --scan the walk does not look at it, because
    // x.app counts as one projector.
    writeFile(in("x.app/Contents/MacOS/data.bin"), concat({bytesOf("head"), data}));

    // Without --scan, notbundle.app is walked, so game.exe is found, and x.app is taken whole.
    // inner.bin is the single file that is no projector.
    EXPECT_EQ(run({"extract", "-r", tree}), 0) << err;
    EXPECT_EQ(out, in("notbundle.app/deeper/game.exe") + " -> " + in("notbundle.app/deeper/game.swf") + "\n" +
                       in("x.app") + " -> " + in("x.swf") + "\n");
    EXPECT_EQ(err, "quendrel-cli: extracted: 2, not projectors: 1, file errors: 0\n");
    EXPECT_EQ(readFile(in("x.swf")), bytesOf("movie a"));

    fs::create_directory(dir.file("movies"));
    EXPECT_EQ(run({"extract", "-r", "--scan", "--out", dir.file("movies"), tree}), 0) << err;
    EXPECT_EQ(out, in("notbundle.app/inner.bin") + " -> " + dir.file("movies/notbundle.app/inner.swf") + "\n" +
                       in("x.app/Contents/MacOS/data.bin") + " -> " + dir.file("movies/x.app/Contents/MacOS/data.swf") +
                       "\n");
    EXPECT_EQ(readFile(dir.file("movies/notbundle.app/inner.swf")), inner);
    EXPECT_EQ(readFile(dir.file("movies/x.app/Contents/MacOS/data.swf")), data);
    // game.exe and game.swf, x.swf, the player's two files and movie.swf: a
    // file that is one whole movie holds none.
    EXPECT_EQ(err, "quendrel-cli: extracted: 2, not projectors: 6, file errors: 0\n");
}

} // namespace
