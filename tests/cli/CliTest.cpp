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

TEST_F(CliTest, FileErrorStopsTheRun)
{
    EXPECT_EQ(run({"extract", dir.file("gone.exe"), dir.file("a.swf")}), 3);
    EXPECT_EQ(err, "Cannot open file " + dir.file("gone.exe") + "\n");
    EXPECT_EQ(out, "");
}

TEST_F(CliTest, UsageErrorsTouchNothing)
{
    const std::string p = dir.file("player.exe"), a = dir.file("a.swf");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"convert", a},
        {"extract"},
        {"extract", "--player", p, a},
        {"pack", a},
        {"pack", "--player"},
        {"pack", "--player", p},
        {"pack", "--player=", a},
        {"pack", "--player", p, "--player", p, a},
        {"extract", "--bogus", a},
        {"extract", "-x", a},
        {"extract", "--out", dir.file("missing"), a},
        {"extract", "--out", a, a},
    };
    const auto before = dir.entries();
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run(args), 2);
        EXPECT_TRUE(err.starts_with("quendrel-cli: ")) << err;
        EXPECT_NE(err.find("Usage:"), std::string::npos);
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
