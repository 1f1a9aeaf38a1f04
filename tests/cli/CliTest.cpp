#include "CliApp.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace quendrel;
using namespace quendrel::test;

namespace {

class CliTest : public ::testing::Test {
protected:
    TempDir dir;
    const Bytes player = patternBytes(3000, 1);
    std::string out, err;

    void SetUp() override
    {
        writeFile(dir.file("player.exe"), player);
        writeFile(dir.file("a.swf"), bytesOf("movie a"));
        writeFile(dir.file("b.swf"), bytesOf("movie b"));
    }

    int run(std::vector<std::string> args)
    {
        std::ostringstream o, e;
        const int status = cli::run(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
};

TEST_F(CliTest, PacksAndExtractsBesideTheSources)
{
    EXPECT_EQ(run({"pack", "--player", dir.file("player.exe"), dir.file("a.swf"), dir.file("b.swf")}), 0);
    EXPECT_EQ(out, dir.file("a.swf") + " -> " + dir.file("a.exe") + "\n" + dir.file("b.swf") + " -> " +
                       dir.file("b.exe") + "\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(readFile(dir.file("a.exe")), concat({player, bytesOf("movie a"), trailer(7)}));

    std::filesystem::create_directory(dir.file("out"));
    EXPECT_EQ(run({"extract", "--out=" + dir.file("out"), dir.file("a.exe"), "--", dir.file("b.exe")}), 0);
    EXPECT_EQ(out, dir.file("a.exe") + " -> " + dir.file("out/a.swf") + "\n" + dir.file("b.exe") + " -> " +
                       dir.file("out/b.swf") + "\n");
    EXPECT_EQ(readFile(dir.file("out/b.swf")), bytesOf("movie b"));
}

TEST_F(CliTest, SourceThatIsNoProjectorIsSkipped)
{
    run({"pack", "--player", dir.file("player.exe"), dir.file("a.swf")});
    EXPECT_EQ(run({"extract", dir.file("player.exe"), dir.file("a.exe")}), 1);
    EXPECT_EQ(err, "not a projector: " + dir.file("player.exe") + "\n");
    EXPECT_EQ(out, dir.file("a.exe") + " -> " + dir.file("a.swf") + "\n");
}

TEST_F(CliTest, FileErrorNamesThePairItStoppedAt)
{
    run({"pack", "--player", dir.file("player.exe"), dir.file("a.swf")});
    writeFile(dir.file("short.exe"), concat({bytesOf("abc"), trailer(4)}));
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {{"extract", dir.file("gone.exe"), dir.file("a.exe")}, "",
         dir.file("gone.exe") + " -> " + dir.file("gone.swf") + ": Cannot open file " + dir.file("gone.exe") + "\n"},
        {{"extract", dir.file("a.exe"), dir.file("short.exe")}, dir.file("a.exe") + " -> " + dir.file("a.swf") + "\n",
         dir.file("short.exe") + " -> " + dir.file("short.swf") + ": Stream read error\n"},
        {{"pack", "--player", dir.file("gone.exe"), dir.file("b.swf")}, "",
         dir.file("b.swf") + " -> " + dir.file("b.exe") + ": Cannot open file " + dir.file("gone.exe") + "\n"},
        {{"extract", "--out", dir.file("out"), dir.file("a.exe")}, "",
         dir.file("a.exe") + " -> " + dir.file("out/a.swf") + ": Cannot create file " + dir.file("out/a.swf") + "\n"},
    };
    std::filesystem::create_directories(dir.file("out/a.swf")); // a folder where the target would go
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args), 3);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(CliTest, UsageErrorsTouchNothing)
{
    const std::string p = dir.file("player.exe"), a = dir.file("a.swf");
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {{}, "no command given"},
        {{"convert", a}, "unknown command convert"},
        {{"extract"}, "no files given"},
        {{"extract", "--player", p, a}, "--player belongs to pack"},
        {{"pack", a}, "pack needs --player PLAYER"},
        {{"pack", "--player"}, "option --player needs a value"},
        {{"pack", "--player", p}, "no files given"},
        {{"pack", "--player=", a}, "option --player needs a value"},
        {{"pack", "--player", p, "--player", p, a}, "option --player given twice"},
        {{"extract", "--bogus", a}, "unknown option --bogus"},
        {{"extract", "-x", a}, "unknown option -x"},
        {{"extract", "--out", dir.file("missing"), a}, "output folder does not exist: " + dir.file("missing")},
        {{"extract", "--out", a, a}, "output folder does not exist: " + a},
    };
    const auto before = dir.entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args), 2);
        EXPECT_TRUE(err.starts_with("quendrel-cli: " + c.problem + "\n\nUsage:\n")) << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(dir.entries(), before);

    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_TRUE(out.starts_with("Usage:"));
}

TEST_F(CliTest, WordsAfterDoubleDashAreFiles)
{
    writeFile(dir.file("--out"), concat({bytesOf("xy"), trailer(2)}));
    EXPECT_EQ(run({"extract", "--", dir.file("--out")}), 0);
    EXPECT_EQ(readFile(dir.file("--out.swf")), bytesOf("xy"));
}

} // namespace
