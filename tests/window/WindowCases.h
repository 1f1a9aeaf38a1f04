#pragma once

// The window's cases, written once and run for each renderer: the form on a
// fake toolkit (form_tests), the Qt window offscreen (ui_tests) and the Win32
// window under Wine (win32_tests), each through its driver (WindowDriver.h).
// One source file of each test program includes this header and
// instantiates the suite with its driver; the renderers that draw add the
// cases of DrawnWindowCases.h:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowUse, QtDriver);
//     INSTANTIATE_TYPED_TEST_SUITE_P(Qt, DrawnWindowUse, QtDriver);

#include "WindowDriver.h"

#include "jobs/JobTexts.h"
#include "jobs/PathRules.h"
#include "TestFiles.h"
#include "files/Utf8Path.h"

#ifdef _WIN32
#include "files/WinApi.h"
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quendrel::test {

template <class Driver>
class WindowUse : public ::testing::Test {
protected:
    Driver window;
};

TYPED_TEST_SUITE_P(WindowUse);

TYPED_TEST_P(WindowUse, EveryBindingRunsItsOperation)
{
    auto& w = this->window;
    TempDir dir;
    const std::string notes = dir.file("notes.exe");
    writeFile(notes, bytesOf("an ordinary program"));
    const std::string movie = dir.file("intro.swf");
    writeFile(movie, patternBytes(100, 1));
    const std::string player = dir.file("player.exe");
    writeFile(player, patternBytes(50, 2));

    w.answer(Paths{notes});
    w.click("SpeedButton2"); // 打开exe
    EXPECT_EQ(w.filters(), Paths{texts::ProjectorFilter});
    EXPECT_EQ(w.items("ListBox1"), Paths{notes});
    EXPECT_EQ(w.items("ListBox2"), Paths{dir.file("notes.swf")});

    w.click("SpeedButton1"); // 转换
    EXPECT_EQ(w.takeShown(), (Paths{"message: 文件类型错误!", "status:  转换完成"}));

    const std::string out = dir.file("out") + Separator;
    w.type("Edit1", out);
    w.click("SpeedButton12"); // 重设置存放路径
    EXPECT_EQ(w.takeShown(), Paths{std::string("message: ") + texts::RetargetWarning});
    EXPECT_EQ(w.items("ListBox2"), Paths{out + "notes.swf"});

    w.click("SpeedButton11"); // 清空
    EXPECT_TRUE(w.items("ListBox1").empty());
    EXPECT_TRUE(w.items("ListBox2").empty());

    w.answer(Paths{movie});
    w.click("SpeedButton6"); // 打开swf
    EXPECT_EQ(w.filters().back(), texts::MovieFilter);
    EXPECT_EQ(w.items("ListBox3"), Paths{movie});
    EXPECT_EQ(w.items("ListBox4"), Paths{dir.file("intro.exe")});

    w.answer(Paths{player});
    w.click("SpeedButton14"); // 指定Flash播放器
    EXPECT_EQ(w.filters().back(), texts::PlayerFilter);
    EXPECT_TRUE(w.enabled("SpeedButton4"));
    EXPECT_TRUE(w.takeShown().empty());

    w.click("SpeedButton4"); // 转换
    EXPECT_EQ(w.takeShown(), (Paths{"status:  正在转换...", "status:  转换完成"}));
    EXPECT_EQ(readFile(dir.file("intro.exe")), concat({patternBytes(50, 2), patternBytes(100, 1), trailer(100)}));

    w.click("SpeedButton15"); // 清空
    EXPECT_TRUE(w.items("ListBox3").empty());
    EXPECT_TRUE(w.items("ListBox4").empty());
    EXPECT_TRUE(w.enabled("SpeedButton4"));

    w.click("SpeedButton16"); // 我的主页
    w.click("SpeedButton8");  // 到★Harvilo★冲浪去
    EXPECT_EQ(w.opened(), Paths(2, "http://www.harvilo.example/?input=brimvane"));

    // The headings look like buttons and never react.
    for (const char* heading : {"SpeedButton5", "SpeedButton7"}) {
        w.click(heading);
        EXPECT_FALSE(w.enabled(heading)) << heading;
    }
    EXPECT_TRUE(w.takeShown().empty());
    EXPECT_EQ(w.filters().size(), 3u);

    w.click("SpeedButton13"); // _
    EXPECT_TRUE(w.minimised());
    w.restore();
    EXPECT_FALSE(w.minimised());

    w.click("SpeedButton3"); // X
    EXPECT_TRUE(w.closed());
    EXPECT_TRUE(w.takeShown().empty()); // no question
}

TYPED_TEST_P(WindowUse, PackingConvertIsEnabledOnceAPlayerIsChosen)
{
    auto& w = this->window;
    TempDir dir;
    const std::string flash = dir.file("flash.exe");
    writeFile(flash, patternBytes(30, 8));
    writeFile(dir.file("other.exe"), patternBytes(40, 9));
    const std::string movie = dir.file("m.swf");
    writeFile(movie, patternBytes(20, 10));

    EXPECT_FALSE(w.enabled("SpeedButton4"));
    w.click("SpeedButton14"); // cancelled
    EXPECT_FALSE(w.enabled("SpeedButton4"));
    EXPECT_TRUE(w.takeShown().empty());

    w.answer(Paths{flash, dir.file("other.exe")});
    w.click("SpeedButton14");
    EXPECT_TRUE(w.enabled("SpeedButton4"));
    w.click("SpeedButton15"); // 清空
    EXPECT_TRUE(w.enabled("SpeedButton4"));
    w.click("SpeedButton14"); // cancelled again
    EXPECT_TRUE(w.enabled("SpeedButton4"));

    // The player is the first of those chosen, and a cancel keeps it.
    w.answer(Paths{movie});
    w.click("SpeedButton6");
    w.click("SpeedButton4");
    EXPECT_EQ(readFile(dir.file("m.exe")), concat({patternBytes(30, 8), patternBytes(20, 10), trailer(20)}));
}

TYPED_TEST_P(WindowUse, RetargetingMovesTheTargetsOfThePageShowing)
{
    auto& w = this->window;
    const std::string films = std::string("films") + Separator;
    w.answer(Paths{films + "a.exe"});
    w.click("SpeedButton2");
    w.answer(Paths{films + "m.swf"});
    w.click("SpeedButton6");
#ifdef _WIN32
    const std::string out = "d:\\out";
#else
    const std::string out = "/out";
#endif
    const struct {
        const char* page;
        std::string folder;
        Paths extractionTargets, packingTargets;
    } steps[] = {
        {PackingPage, out + "1" + Separator, {films + "a.swf"}, {out + "1" + Separator + "m.exe"}},
        {AboutPage, out + "2" + Separator, {films + "a.swf"}, {out + "2" + Separator + "m.exe"}}, // the packing list
        {ExtractionPage, out + "3" + Separator, {out + "3" + Separator + "a.swf"}, {out + "2" + Separator + "m.exe"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.page);
        w.showPage(step.page);
        w.type("Edit1", step.folder);
        w.click("SpeedButton12");
        EXPECT_EQ(w.takeShown(), Paths{std::string("message: ") + texts::RetargetWarning});
        EXPECT_EQ(w.items("ListBox2"), step.extractionTargets);
        EXPECT_EQ(w.items("ListBox4"), step.packingTargets);
        EXPECT_EQ(w.activePage(), step.page);
    }
    EXPECT_EQ(w.items("ListBox1"), Paths{films + "a.exe"});
    EXPECT_EQ(w.items("ListBox3"), Paths{films + "m.swf"});

    // A folder without its separator is no folder: the example follows.
    w.type("Edit1", "myflash");
    w.click("SpeedButton12");
    EXPECT_EQ(w.takeShown(), (Paths{std::string("message: ") + texts::RetargetWarning,
                                    std::string("message: ") + NativePaths::FolderExampleMessage}));
    EXPECT_EQ(w.items("ListBox2"), Paths{out + "3" + Separator + "a.swf"});
}

TYPED_TEST_P(WindowUse, FileErrorShowsTheErrorBoxAndTheWindowGoesOn)
{
    auto& w = this->window;
    TempDir dir;
    const std::string first = dir.file("first.exe");
    writeFile(first, concat({patternBytes(10, 6), patternBytes(20, 7), trailer(20)}));
    const std::string missing = dir.file("missing.exe");
    w.answer(Paths{first, missing, first});
    w.click("SpeedButton2");

    w.click("SpeedButton1");
    // The run stopped at the failing pair: the first movie is there, the end text is not.
    EXPECT_EQ(w.takeShown(), (Paths{"status:  正在转换中...", "error: Cannot open file " + missing + "."}));
    EXPECT_EQ(readFile(dir.file("first.swf")), patternBytes(20, 7));
    EXPECT_TRUE(w.shows());
    EXPECT_EQ(w.items("ListBox1").size(), 3u);
    w.click("SpeedButton11");
    EXPECT_TRUE(w.items("ListBox1").empty());
}

TYPED_TEST_P(WindowUse, BothConversionsFromTheButtons)
{
    auto& w = this->window;
    TempDir dir;
    const std::string player = dir.file("player.exe");
    writeFile(player, patternBytes(4000, 3));
    const Paths movies{dir.file("a.swf"), dir.file("b.swf")};
    writeFile(movies[0], patternBytes(70000, 4));
    writeFile(movies[1], patternBytes(1, 5));

    w.answer(Paths{player});
    w.click("SpeedButton14");
    w.answer(movies);
    w.click("SpeedButton6");
    w.click("SpeedButton4");
    ASSERT_TRUE(exists(dir.file("a.exe")));
    ASSERT_TRUE(exists(dir.file("b.exe")));

    const std::string out = dir.file("out") + Separator;
    std::filesystem::create_directory(PathFromUtf8(dir.file("out")));
    w.answer(Paths{dir.file("a.exe"), dir.file("b.exe")});
    w.click("SpeedButton2");
    w.type("Edit1", out);
    w.click("SpeedButton12");
    EXPECT_EQ(w.items("ListBox2"), (Paths{out + "a.swf", out + "b.swf"}));
    w.takeShown();
    w.click("SpeedButton1");
    EXPECT_EQ(readFile(out + "a.swf"), readFile(movies[0]));
    EXPECT_EQ(readFile(out + "b.swf"), readFile(movies[1]));
    EXPECT_EQ(w.takeShown(), (Paths{"status:  正在转换中...", "status:  正在转换中...", "status:  转换完成"}));
}

TYPED_TEST_P(WindowUse, TheWindowKnowsTheWindowsLayoutAlone)
{
    // As the original program: a Linux projector is no projector to the
    // window, and an ELF player gets the Windows layout.
    auto& w = this->window;
    TempDir dir;
    const Bytes elf = ElfPlayer{64, 4096}.bytes();
    const Bytes movie = patternBytes(300, 21);
    const std::string game = dir.file("game");
    writeFile(game, concat({elf, linuxHeader(64, movie.size()), movie}));

    w.answer(Paths{game});
    w.click("SpeedButton2");
    w.click("SpeedButton1");
    EXPECT_EQ(w.takeShown(), (Paths{"message: 文件类型错误!", "status:  转换完成"}));
    EXPECT_EQ(dir.entries(), Paths{"game"}); // nothing written

    writeFile(dir.file("player"), elf);
    writeFile(dir.file("intro.swf"), movie);
    w.answer(Paths{dir.file("player")});
    w.click("SpeedButton14");
    w.answer(Paths{dir.file("intro.swf")});
    w.click("SpeedButton6");
    w.click("SpeedButton4");
    EXPECT_EQ(readFile(dir.file("intro.exe")), concat({elf, movie, trailer(300)}));
}

TYPED_TEST_P(WindowUse, FilesDroppedOnAPageAreAddedAsItsOpenDialogWouldGiveThem)
{
    auto& w = this->window;
    TempDir dir;
    const std::string films = dir.file("films");
    std::filesystem::create_directories(PathFromUtf8(films + Separator + "sub.exe")); // a folder, never a file
    for (const char* name : {"b.EXE", "a.exe", "C.Exe", "notes.txt", ".hidden.exe", "intro.swf", "Menu.SWF"})
        writeFile(films + Separator + name, bytesOf("x"));
#ifdef _WIN32
    // What the open dialog leaves out there: a file marked hidden.
    ::SetFileAttributesW(PathFromUtf8(films + "\\.hidden.exe").c_str(), FILE_ATTRIBUTE_HIDDEN);
#endif
    const std::string in = films + Separator;
    const std::string loose = dir.file("loose.txt"); // a file as it is, whatever its name

    // "Exe --> Swf": the folder's projectors in name order, between the
    // files dropped before and after it, each with its movie beside it.
    EXPECT_TRUE(w.drop(ExtractionPage, {loose, films, in + "a.exe"}));
    const Paths sources{loose, in + "C.Exe", in + "a.exe", in + "b.EXE", in + "a.exe"};
    const Paths targets{dir.file("loose.swf"), in + "C.swf", in + "a.swf", in + "b.swf", in + "a.swf"};
    EXPECT_EQ(w.items("ListBox1"), sources);
    EXPECT_EQ(w.items("ListBox2"), targets);

    // "Swf --> Exe": the movies; "About": nothing at all.
    EXPECT_TRUE(w.drop(PackingPage, {films}));
    EXPECT_EQ(w.items("ListBox3"), (Paths{in + "Menu.SWF", in + "intro.swf"}));
    EXPECT_EQ(w.items("ListBox4"), (Paths{in + "Menu.exe", in + "intro.exe"}));
    w.drop(AboutPage, {films, loose});
    EXPECT_EQ(w.items("ListBox1"), sources);
    EXPECT_EQ(w.items("ListBox3").size(), 2u);
    EXPECT_TRUE(w.filters().empty()); // no dialog for a drop
    EXPECT_TRUE(w.takeShown().empty());

    // The same pairs as the open dialog's choice of the same files.
    w.click("SpeedButton11");
    w.answer(Paths{loose});
    w.click("SpeedButton2");
    w.answer(Paths{in + "C.Exe", in + "a.exe", in + "b.EXE", in + "a.exe"});
    w.click("SpeedButton2");
    EXPECT_EQ(w.items("ListBox1"), sources);
    EXPECT_EQ(w.items("ListBox2"), targets);
}

TYPED_TEST_P(WindowUse, AnyMouseButtonOnTheTitlePanelMovesTheWindow)
{
    auto& w = this->window;
    const Press presses[] = {{MouseButton::Left}, {MouseButton::Right, true}, {MouseButton::Middle, false, true}};
    for (const Press& press : presses) {
        SCOPED_TRACE(static_cast<int>(press.button));
        EXPECT_TRUE(w.pressMovesWindow("Panel2", press));
    }
    // On the title's buttons a press is the button's own.
    EXPECT_FALSE(w.pressMovesWindow("SpeedButton13", {}));
    EXPECT_TRUE(w.minimised());
    EXPECT_TRUE(w.takeShown().empty());
}

REGISTER_TYPED_TEST_SUITE_P(WindowUse, EveryBindingRunsItsOperation, PackingConvertIsEnabledOnceAPlayerIsChosen,
                            RetargetingMovesTheTargetsOfThePageShowing, FileErrorShowsTheErrorBoxAndTheWindowGoesOn,
                            BothConversionsFromTheButtons, TheWindowKnowsTheWindowsLayoutAlone,
                            FilesDroppedOnAPageAreAddedAsItsOpenDialogWouldGiveThem,
                            AnyMouseButtonOnTheTitlePanelMovesTheWindow);

} // namespace quendrel::test
