/*
 * Tests for the job-list commands: adding projectors or movies through the desk's file dialog,
 * retargeting to a typed folder, clearing lists and choosing a player, plus FileFilter. FakeDesk
 * answers each dialog with the next queued answer. A dialog with no answer left behaves as
 * cancelled. The desk records every filter offered and every message shown. Paths are given in the
 * platform's own form, so the same scenarios hold on both platforms.
 */
#include "FakeDesk.h"
#include "jobs/FileFilter.h"
#include "jobs/JobCommands.h"
#include "jobs/PathRules.h"

#include <gtest/gtest.h>

using namespace quendrel;
using namespace quendrel::test;

namespace {

using Paths = std::vector<std::string>;

// Paths in the platform's own form, so the scenarios run everywhere.
#ifdef _WIN32
const std::string Films = "C:\\films\\";
// Out and Out2 end with a separator, as an accepted output folder must. BadFolder lacks it and is
// refused.
const std::string Out = "d:\\myflash\\";
const std::string Out2 = "e:\\out\\";
const std::string BadFolder = "d:\\myflash";
#else
const std::string Films = "/films/";
const std::string Out = "/myflash/";
const std::string Out2 = "/out/";
// Without the trailing slash this folder is refused, as on Windows.
const std::string BadFolder = "/myflash";
#endif

// There are two separate lists, so a test can check that a command touches only the list it is
// given.
class JobCommandsTest : public ::testing::Test {
protected:
    FakeDesk desk;
    JobList extraction, packing;
    std::string player;

    // Queues the choice for one dialog. Dialogs use up the answers in order.
    void answer(Paths chosen) { desk.dialogAnswers.emplace_back(std::move(chosen)); }
};

// Duplicate choices are kept as separate pairs. Retargeting moves every existing target into the
// folder. Files added afterwards (c and d) still get targets beside their sources. Each add offers
// the Exe filter, and each retarget first shows the warning about the folder existing.
TEST_F(JobCommandsTest, AddedFilesGetTargetsBesideThemEvenAfterRetargeting)
{
    answer({Films + "a.exe", Films + "b.EXE", Films + "a.exe"});
    AddProjectors(extraction, desk);
    EXPECT_EQ(extraction.sources, (Paths{Films + "a.exe", Films + "b.EXE", Films + "a.exe"}));
    EXPECT_EQ(extraction.targets, (Paths{Films + "a.swf", Films + "b.swf", Films + "a.swf"}));

    desk.folderText = Out;
    RetargetJobs(extraction, desk);
    EXPECT_EQ(extraction.targets, (Paths{Out + "a.swf", Out + "b.swf", Out + "a.swf"}));
    desk.folderText = Out2;
    RetargetJobs(extraction, desk);
    EXPECT_EQ(extraction.targets, (Paths{Out2 + "a.swf", Out2 + "b.swf", Out2 + "a.swf"}));

    answer({Films + "c.exe", Films + "d.exe"});
    AddProjectors(extraction, desk);
    EXPECT_EQ(extraction.sources.size(), 5u);
    EXPECT_EQ(extraction.targets, (Paths{Out2 + "a.swf", Out2 + "b.swf", Out2 + "a.swf", Films + "c.swf", Films + "d.swf"}));
    EXPECT_TRUE(packing.empty());

    // Clearing empties sources and targets together.
    ClearExtractionJobs(extraction);
    EXPECT_TRUE(extraction.sources.empty());
    EXPECT_TRUE(extraction.targets.empty());
    EXPECT_EQ(desk.filters, (Paths{"Exe格式Flash|*.Exe", "Exe格式Flash|*.Exe"}));
    EXPECT_EQ(desk.shown, (Paths{"message: 在设置此路径之前，请确保此路径真的存在，否则可能会导致错误!",
                                 "message: 在设置此路径之前，请确保此路径真的存在，否则可能会导致错误!"}));
}

// Retargeting the packing list rewrites only its .exe targets. Its sources and the extraction list
// stay as they were.
TEST_F(JobCommandsTest, RetargetingRewritesOnlyTheTargetsOfItsList)
{
    answer({Films + "a.exe"});
    AddProjectors(extraction, desk);
    answer({Films + "m.swf"});
    AddMovies(packing, desk);
    EXPECT_EQ(packing.targets, (Paths{Films + "m.exe"}));
    EXPECT_EQ(desk.filters.back(), "Swf格式Flash|*.Swf");

    desk.folderText = Out;
    RetargetJobs(packing, desk);
    EXPECT_EQ(packing.targets, (Paths{Out + "m.exe"}));
    EXPECT_EQ(packing.sources, (Paths{Films + "m.swf"}));
    EXPECT_EQ(extraction.targets, (Paths{Films + "a.swf"}));
}

// Each refused text shows the warning and then the folder example, and the targets stay beside
// their sources. The network share form is refused on both platforms.
TEST_F(JobCommandsTest, RefusedFolderChangesNothing)
{
    answer({Films + "a.exe"});
    AddProjectors(extraction, desk);
    for (const std::string& text : {BadFolder, std::string{}, std::string{"\\\\server\\share\\"}}) {
        SCOPED_TRACE(text);
        desk.shown.clear();
        desk.folderText = text;
        RetargetJobs(extraction, desk);
        EXPECT_EQ(desk.shown, (Paths{"message: 在设置此路径之前，请确保此路径真的存在，否则可能会导致错误!",
                                     std::string("message: ") + NativePaths::FolderExampleMessage}));
        EXPECT_EQ(extraction.targets, (Paths{Films + "a.swf"}));
    }
}

// The warning comes before any check, so even an empty list shows it. Out is accepted, so no
// example follows.
TEST_F(JobCommandsTest, RetargetingAnEmptyListShowsOnlyTheWarning)
{
    desk.folderText = Out;
    RetargetJobs(extraction, desk);
    EXPECT_EQ(desk.shown, (Paths{"message: 在设置此路径之前，请确保此路径真的存在，否则可能会导致错误!"}));
}

// No answers are left, so every dialog counts as cancelled. ChoosePlayer returns false and keeps
// the player it had, the lists stay as they were, and nothing is shown.
TEST_F(JobCommandsTest, CancelledDialogChangesNothing)
{
    answer({Films + "a.exe"});
    AddProjectors(extraction, desk);
    player = Films + "player.exe";

    AddProjectors(extraction, desk);
    AddMovies(packing, desk);
    EXPECT_FALSE(ChoosePlayer(player, desk));
    EXPECT_EQ(extraction.size(), 1u);
    EXPECT_TRUE(packing.empty());
    EXPECT_EQ(player, Films + "player.exe");
    EXPECT_TRUE(desk.shown.empty());
}

// Only the first chosen path becomes the player. The player is held outside the list, so clearing
// the list leaves it.
TEST_F(JobCommandsTest, PlayerIsTheFirstChosenAndOutlivesClearing)
{
    answer({Films + "p1.exe", Films + "p2.exe"});
    EXPECT_TRUE(ChoosePlayer(player, desk));
    EXPECT_EQ(player, Films + "p1.exe");
    EXPECT_EQ(desk.filters, (Paths{"Flash Player|*.exe"}));

    answer({Films + "m.swf"});
    AddMovies(packing, desk);
    ClearPackingJobs(packing);
    EXPECT_TRUE(packing.empty());
    EXPECT_EQ(player, Films + "p1.exe");
}

// Matching ignores case, including a bare ".exe" and a non-ASCII stem. The whole suffix must
// match, so "game.exe.bak" and "game.ex" fail. caseBlindGlob turns each letter into a bracket
// holding both its cases.
TEST(FileFilter, MatchesWithoutRegardToCase)
{
    const auto filter = FileFilter::parse("Exe格式Flash|*.Exe");
    EXPECT_EQ(filter.description, "Exe格式Flash");
    EXPECT_EQ(filter.pattern, "*.Exe");
    for (const char* name : {"game.exe", "GAME.EXE", "Game.Exe", "片头.eXe", ".exe"})
        EXPECT_TRUE(filter.matches(name)) << name;
    for (const char* name : {"game.swf", "game.exe.bak", "gameexe", "game.ex"})
        EXPECT_FALSE(filter.matches(name)) << name;
    EXPECT_EQ(filter.caseBlindGlob(), "*.[Ee][Xx][Ee]");
    EXPECT_EQ(FileFilter::parse("Swf格式Flash|*.Swf").caseBlindGlob(), "*.[Ss][Ww][Ff]");
}

} // namespace
