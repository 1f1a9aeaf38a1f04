/*
 * Tests for RunExtraction and RunPacking over real files in a temporary folder, checked through a
 * FakeDesk whose shown record keeps status and message lines in the order they appear. Each test
 * builds a JobList of source and target pairs and runs it. projector() writes the player, then a
 * movie, then a trailer, so extraction should give back exactly the movie's bytes. The last test
 * swaps the window texts for RecordedReport, which logs the bare events with each pair's index.
 */
#include "jobs/BatchRuns.h"
#include "Errors.h"
#include "FakeDesk.h"
#include "files/FileError.h"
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
    // What the window shows of each run, in the desk's record.
    StatusReport extracting{StatusReport::Run::Extraction, desk, [this](const std::string& t) { desk.status(t); }};
    StatusReport packing{StatusReport::Run::Packing, desk, [this](const std::string& t) { desk.status(t); }};
    // These bytes are both player.exe and the leading part of every projector, and the packing
    // test expects its output to begin with them.
    const Bytes player = patternBytes(4000, 1);

    // Runs before each test. The bare player has no trailer after it, so extraction treats it as a
    // file that is no projector.
    void SetUp() override { writeFile(dir.file("player.exe"), player); }

    // A projector in the folder whose movie is the text.
    std::string projector(const std::string& name, const std::string& movie)
    {
        // The trailer carries the movie's length, which is 7 for "movie a".
        writeFile(dir.file(name), concat({player, bytesOf(movie), trailer(static_cast<std::uint32_t>(movie.size()))}));
        return dir.file(name);
    }
};

// Pair 1 is the bare player. It shows the type-error message, writes no player.swf, and the run
// goes on to c. The converting status appears only for pairs that convert, and the done status
// appears once at the end.
TEST_F(BatchRunsTest, ExtractionSkipsWhatIsNoProjectorAndGoesOn)
{
    JobList jobs;
    jobs.append(projector("a.exe", "movie a"), dir.file("a.swf"));
    jobs.append(dir.file("player.exe"), dir.file("player.swf"));
    jobs.append(projector("c.exe", "movie c"), dir.file("c.swf"));

    RunExtraction(jobs, extracting);
    EXPECT_EQ(desk.shown, (Shown{"status:  正在转换中...", "message: 文件类型错误!", "status:  正在转换中...",
                                 "status:  转换完成"}));
    EXPECT_EQ(readFile(dir.file("a.swf")), bytesOf("movie a"));
    EXPECT_FALSE(exists(dir.file("player.swf")));
    EXPECT_EQ(readFile(dir.file("c.swf")), bytesOf("movie c"));
}

// An empty list shows nothing, not even the done status. A list whose only pair fails still ends
// with the done status after the message.
TEST_F(BatchRunsTest, ExtractionEndTextNeedsOnlyANonEmptyList)
{
    RunExtraction(JobList{}, extracting);
    EXPECT_TRUE(desk.shown.empty());

    JobList jobs;
    jobs.append(dir.file("player.exe"), dir.file("p.swf"));
    RunExtraction(jobs, extracting);
    EXPECT_EQ(desk.shown, (Shown{"message: 文件类型错误!", "status:  转换完成"}));
}

// b.exe is removed after it was written, so opening the second pair fails. The error leaves
// RunExtraction naming the missing source. a.swf is already written, c.swf is never made, and no
// done status is shown.
TEST_F(BatchRunsTest, FileErrorStopsTheRunAtItsPair)
{
    JobList jobs;
    jobs.append(projector("a.exe", "movie a"), dir.file("a.swf"));
    jobs.append(projector("b.exe", "movie b"), dir.file("b.swf"));
    jobs.append(projector("c.exe", "movie c"), dir.file("c.swf"));
    std::filesystem::remove(dir.file("b.exe"));

    EXPECT_EQ(errorOf([&] { RunExtraction(jobs, extracting); }), "Cannot open file " + dir.file("b.exe"));
    EXPECT_EQ(desk.shown, (Shown{"status:  正在转换中..."}));
    EXPECT_TRUE(exists(dir.file("a.swf")));
    EXPECT_FALSE(exists(dir.file("c.swf")));
}

// An empty player path stops packing before any pair is read. Only the choose-a-player message is
// shown, and m.exe is not written.
TEST_F(BatchRunsTest, PackingNeedsAPlayer)
{
    writeFile(dir.file("m.swf"), bytesOf("m"));
    JobList jobs;
    jobs.append(dir.file("m.swf"), dir.file("m.exe"));

    RunPacking(jobs, "", packing);
    EXPECT_EQ(desk.shown, (Shown{"message: 请先指定Flash player"}));
    EXPECT_FALSE(exists(dir.file("m.exe")));
}

// Unlike extraction, packing shows the done status even for an empty list. Both pairs share a
// target, so the second overwrites the first: same.exe holds the player, "second" and a trailer of
// 6, its length.
TEST_F(BatchRunsTest, PackingReportsEachPairAndAlwaysEnds)
{
    RunPacking(JobList{}, dir.file("player.exe"), packing);
    EXPECT_EQ(desk.shown, (Shown{"status:  转换完成"}));

    writeFile(dir.file("m.swf"), bytesOf("first"));
    writeFile(dir.file("n.swf"), bytesOf("second"));
    JobList jobs;
    jobs.append(dir.file("m.swf"), dir.file("same.exe"));
    jobs.append(dir.file("n.swf"), dir.file("same.exe"));
    desk.shown.clear();
    RunPacking(jobs, dir.file("player.exe"), packing);
    EXPECT_EQ(desk.shown, (Shown{"status:  正在转换...", "status:  正在转换...", "status:  转换完成"}));
    EXPECT_EQ(readFile(dir.file("same.exe")), concat({player, bytesOf("second"), trailer(6)}));
}

// The events themselves, as any front end gets them: each pair by its
// place in the list, a missing player before anything is read.
struct RecordedReport : RunReport {
    // Events in the order the run reports them.
    std::vector<std::string> events;
    void converted(std::size_t pair) override { events.push_back("converted " + std::to_string(pair)); }
    void notAProjector(std::size_t pair) override { events.push_back("not a projector " + std::to_string(pair)); }
    void noPlayer() override { events.push_back("no player"); }
    void done() override { events.push_back("done"); }
};

// Indexes count from 0 and include pairs that fail, so the bare player is pair 0 and the projector
// is pair 1. With no player only "no player" is logged, with no done. The next run appends to the
// same list.
TEST_F(BatchRunsTest, RunsReportEachPairByItsPlace)
{
    JobList extraction;
    extraction.append(dir.file("player.exe"), dir.file("p.swf"));
    extraction.append(projector("b.exe", "movie b"), dir.file("b.swf"));
    RecordedReport report;
    RunExtraction(extraction, report);
    EXPECT_EQ(report.events, (Shown{"not a projector 0", "converted 1", "done"}));

    writeFile(dir.file("m.swf"), bytesOf("m"));
    JobList packingJobs;
    packingJobs.append(dir.file("m.swf"), dir.file("m.exe"));
    packingJobs.append(dir.file("m.swf"), dir.file("n.exe"));
    report.events.clear();
    RunPacking(packingJobs, "", report);
    EXPECT_EQ(report.events, Shown{"no player"});
    RunPacking(packingJobs, dir.file("player.exe"), report);
    EXPECT_EQ(report.events, (Shown{"no player", "converted 0", "converted 1", "done"}));
}

} // namespace
