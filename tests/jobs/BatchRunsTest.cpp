#include "BatchRuns.h"
#include "FakeDesk.h"
#include "FileError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quendrel;
using namespace quendrel::test;

namespace {

using Shown = std::vector<std::string>;

class BatchRunsTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeDesk desk;
    const Bytes player = patternBytes(4000, 1);

    void SetUp() override { writeFile(dir.file("player.exe"), player); }

    // A projector in the folder whose movie is the text.
    std::string projector(const std::string& name, const std::string& movie)
    {
        writeFile(dir.file(name), concat({player, bytesOf(movie), trailer(static_cast<std::uint32_t>(movie.size()))}));
        return dir.file(name);
    }
};

TEST_F(BatchRunsTest, ExtractionSkipsWhatIsNoProjectorAndGoesOn)
{
    JobList jobs;
    jobs.append(projector("a.exe", "movie a"), dir.file("a.swf"));
    jobs.append(dir.file("player.exe"), dir.file("player.swf"));
    jobs.append(projector("c.exe", "movie c"), dir.file("c.swf"));

    RunExtraction(jobs, desk);
    EXPECT_EQ(desk.shown, (Shown{"status:  正在转换中...", "message: 文件类型错误!", "status:  正在转换中...",
                                 "status:  转换完成"}));
    EXPECT_EQ(readFile(dir.file("a.swf")), bytesOf("movie a"));
    EXPECT_FALSE(exists(dir.file("player.swf")));
    EXPECT_EQ(readFile(dir.file("c.swf")), bytesOf("movie c"));
}

TEST_F(BatchRunsTest, ExtractionEndTextNeedsOnlyANonEmptyList)
{
    RunExtraction(JobList{}, desk);
    EXPECT_TRUE(desk.shown.empty());

    JobList jobs;
    jobs.append(dir.file("player.exe"), dir.file("p.swf"));
    RunExtraction(jobs, desk);
    EXPECT_EQ(desk.shown, (Shown{"message: 文件类型错误!", "status:  转换完成"}));
}

TEST_F(BatchRunsTest, FileErrorStopsTheRunAtItsPair)
{
    JobList jobs;
    jobs.append(projector("a.exe", "movie a"), dir.file("a.swf"));
    jobs.append(projector("b.exe", "movie b"), dir.file("b.swf"));
    jobs.append(projector("c.exe", "movie c"), dir.file("c.swf"));
    std::filesystem::remove(dir.file("b.exe"));

    try {
        RunExtraction(jobs, desk);
        FAIL() << "the run went through";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.file("b.exe"));
    }
    EXPECT_EQ(desk.shown, (Shown{"status:  正在转换中..."}));
    EXPECT_TRUE(exists(dir.file("a.swf")));
    EXPECT_FALSE(exists(dir.file("c.swf")));
}

TEST_F(BatchRunsTest, PackingNeedsAPlayer)
{
    writeFile(dir.file("m.swf"), bytesOf("m"));
    JobList jobs;
    jobs.append(dir.file("m.swf"), dir.file("m.exe"));

    RunPacking(jobs, "", desk);
    EXPECT_EQ(desk.shown, (Shown{"message: 请先指定Flash player"}));
    EXPECT_FALSE(exists(dir.file("m.exe")));
}

TEST_F(BatchRunsTest, PackingReportsEachPairAndAlwaysEnds)
{
    RunPacking(JobList{}, dir.file("player.exe"), desk);
    EXPECT_EQ(desk.shown, (Shown{"status:  转换完成"}));

    writeFile(dir.file("m.swf"), bytesOf("first"));
    writeFile(dir.file("n.swf"), bytesOf("second"));
    JobList jobs;
    jobs.append(dir.file("m.swf"), dir.file("same.exe"));
    jobs.append(dir.file("n.swf"), dir.file("same.exe"));
    desk.shown.clear();
    RunPacking(jobs, dir.file("player.exe"), desk);
    EXPECT_EQ(desk.shown, (Shown{"status:  正在转换...", "status:  正在转换...", "status:  转换完成"}));
    EXPECT_EQ(readFile(dir.file("same.exe")), concat({player, bytesOf("second"), trailer(6)}));
}

} // namespace
