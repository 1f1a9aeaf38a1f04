#include "FakeToolkit.h"

#include "BatchRuns.h"
#include "Boxes.h"
#include "JobCommands.h"
#include "JobTexts.h"
#include "Layout.h"
#include "PathRules.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "WebLinks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace quendrel;
using namespace quendrel::test;
using namespace std::chrono;

namespace {

using Paths = std::vector<std::string>;

#ifdef _WIN32
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

TEST(BoxRules, FullStopWhenTheLastCharacterSortsAfterTheDot)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Cannot open file /films/intro.exe", "Cannot open file /films/intro.exe."},
        {"Stream read error", "Stream read error."},
        {"ends in a dot.", "ends in a dot."},
        {"文件类型错误!", "文件类型错误!"}, // "!" sorts before "."
        {"a path/", "a path/."},          // "/" sorts just after "."
        {"a dash-", "a dash-"},           // "-" just before
        {"trailing space ", "trailing space "},
        {"路径", "路径."},
        {"an emoji \xF0\x9F\x8E\xAC", "an emoji \xF0\x9F\x8E\xAC."}, // beyond the basic plane
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithFullStop(c.text), c.shown) << c.text;
}

TEST(BoxRules, DefaultTitleIsTheProgramNameLoweredAfterItsFirstCharacter)
{
    const struct {
        const char* fileName;
        const char* title;
    } cases[] = {
        {"quendrel.exe", "quendrel"}, {"quendrel", "quendrel"},     {"Quendrel.exe", "Quendrel"},
        {"QUENDREL.EXE", "Quendrel"}, {"Project1.exe", "Project1"}, {"my.app.exe", "my"},
        {"ui_tests", "ui_tests"},     {"Ä.EXE", "Ä"},               {"ÄBC.exe", "Äbc"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultTitle(c.fileName), c.title) << c.fileName;
}

TEST(WebLinks, AddressesAndTheFirstStatusAreBuiltOnTheHomePage)
{
    EXPECT_STREQ(HomePageAddress, "http://www.harvilo.example");
    EXPECT_STREQ(HomePageLink, "http://www.harvilo.example/?input=brimvane");
    EXPECT_STREQ(WebPageAddress, "http://www.harvilo.example/pelmora.asp?input=brimvane");
    EXPECT_EQ(FormSeams().webPageAddress, WebPageAddress);
    const ControlRow* status = FindControl(MainWindowControls(), "Panel1");
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->caption, "    http://www.harvilo.example");
}

TEST(WebLinks, TodayIsTheLocalCalendarDate)
{
    const year_month_day today = LocalToday();
    EXPECT_TRUE(today.ok());
    EXPECT_GE(today.year(), year(2024));
    EXPECT_TRUE(IsPastCutOver(today));
}

TEST(Layout, TableIsWellFormedAndEveryBindingHasItsControl)
{
    const auto rows = MainWindowControls();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().parent, nullptr);
    std::set<std::string> seen;
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seen.insert(row.name).second) << "two controls of one name";
        if (&row != &rows.front()) {
            ASSERT_NE(row.parent, nullptr);
            EXPECT_TRUE(seen.count(row.parent)) << "a control before its parent";
        }
        const ControlRow* parent = row.parent ? FindControl(rows, row.parent) : nullptr;
        EXPECT_EQ(row.kind == Kind::TTabSheet, parent && parent->kind == Kind::TPageControl);
    }
    // Each event comes from a control that has it.
    for (const Binding& binding : TForm1Bindings()) {
        SCOPED_TRACE(binding.control);
        const ControlRow* row = FindControl(rows, binding.control);
        ASSERT_NE(row, nullptr);
        const Kind expected = binding.event == Event::Click       ? Kind::TSpeedButton
                              : binding.event == Event::MouseDown ? Kind::TPanel
                                                                  : Kind::TForm;
        EXPECT_EQ(row->kind, expected);
        EXPECT_FALSE(row->flags & Disabled && row->name != std::string("SpeedButton4")) << "bound but never enabled";
    }
    // Every speed button but the two headings runs a handler.
    std::set<std::string> unbound;
    for (const ControlRow& row : rows) {
        if (row.kind != Kind::TSpeedButton)
            continue;
        bool bound = false;
        for (const Binding& binding : TForm1Bindings())
            bound = bound || row.name == std::string(binding.control);
        if (!bound)
            unbound.insert(row.name);
    }
    EXPECT_EQ(unbound, (std::set<std::string>{"SpeedButton5", "SpeedButton7"}));
}

TEST(Layout, DockedControlsTakeThePlacesTheTableGives)
{
    // Docking the form's children the VCL's way gives the places the table
    // states for them; a page (482 wide) puts ListBox2 at 289.
    const auto rows = MainWindowControls();
    const struct {
        const char* parent;
        Rect area;
    } parents[] = {{"Form1", {0, 0, 490, 407}}, {"TabSheet1", {0, 0, 482, 293}}, {"TabSheet2", {0, 0, 482, 293}}};
    int docked = 0;
    for (const auto& p : parents) {
        Rect rest = p.area;
        for (const Align pass : DockingOrder) {
            for (const ControlRow& row : rows) {
                if (row.parent == nullptr || p.parent != std::string(row.parent) || row.align != pass)
                    continue;
                SCOPED_TRACE(row.name);
                const Rect place = Dock(rest, row.align, row.extent());
                ++docked;
                EXPECT_EQ(place.left, row.left);
                EXPECT_EQ(place.top, row.top);
                if (row.width) {
                    EXPECT_EQ(place.width, row.width);
                }
                EXPECT_EQ(place.height, row.height ? row.height : p.area.height);
            }
        }
    }
    EXPECT_EQ(docked, 7);

    Rect panel{0, 0, 465, 201};
    EXPECT_EQ(Dock(panel, Align::alClient, 0), (Rect{0, 0, 465, 201})); // WebBrowser1 fills Panel3
}

class FormTest : public ::testing::Test {
protected:
    FakeToolkit toolkit;
    FormSeams seams{[] { return year(2005) / July / 15; }, "http://127.0.0.1:1/"};
    TForm1 form{toolkit, seams};

    // Sends the event to the handler the binding table names, as a renderer does.
    void fire(const char* control, Event event = Event::Click)
    {
        for (const Binding& binding : TForm1Bindings()) {
            if (control == std::string(binding.control) && binding.event == event) {
                (form.*binding.handler)();
                return;
            }
        }
        FAIL() << control << " has no handler";
    }
    void answer(Paths chosen) { toolkit.dialogAnswers.emplace_back(std::move(chosen)); }
    std::vector<std::string> takeCalls() { return std::exchange(toolkit.calls, {}); }
};

TEST_F(FormTest, EveryBindingRunsItsOperation)
{
    TempDir dir;
    const std::string notes = dir.file("notes.exe");
    writeFile(notes, bytesOf("an ordinary program"));
    const std::string movie = dir.file("intro.swf");
    writeFile(movie, patternBytes(100, 1));
    const std::string player = dir.file("player.exe");
    writeFile(player, patternBytes(50, 2));

    answer({notes});
    fire("SpeedButton2"); // 打开exe
    EXPECT_EQ(toolkit.filters, Paths{texts::ProjectorFilter});
    EXPECT_EQ(toolkit.items["ListBox1"], Paths{notes});
    EXPECT_EQ(toolkit.items["ListBox2"], Paths{dir.file("notes.swf")});

    fire("SpeedButton1"); // 转换
    EXPECT_EQ(takeCalls(), (Paths{"message: 文件类型错误!", "status:  转换完成"}));

    const std::string out = dir.file("out") + Separator;
    toolkit.texts["Edit1"] = out;
    fire("SpeedButton12"); // 重设置存放路径
    EXPECT_EQ(takeCalls(), Paths{std::string("message: ") + texts::RetargetWarning});
    EXPECT_EQ(toolkit.items["ListBox2"], Paths{out + "notes.swf"});

    fire("SpeedButton11"); // 清空
    EXPECT_TRUE(toolkit.items["ListBox1"].empty());
    EXPECT_TRUE(toolkit.items["ListBox2"].empty());

    answer({movie});
    fire("SpeedButton6"); // 打开swf
    EXPECT_EQ(toolkit.filters.back(), texts::MovieFilter);
    EXPECT_EQ(toolkit.items["ListBox3"], Paths{movie});
    EXPECT_EQ(toolkit.items["ListBox4"], Paths{dir.file("intro.exe")});

    answer({player});
    fire("SpeedButton14"); // 指定Flash播放器
    EXPECT_EQ(toolkit.filters.back(), texts::PlayerFilter);
    EXPECT_EQ(form.PlayerPath, player);
    EXPECT_EQ(takeCalls(), Paths{"enable SpeedButton4"});

    fire("SpeedButton4"); // 转换
    EXPECT_EQ(takeCalls(), (Paths{"status:  正在转换...", "status:  转换完成"}));
    EXPECT_EQ(readFile(dir.file("intro.exe")), concat({patternBytes(50, 2), patternBytes(100, 1), trailer(100)}));

    fire("SpeedButton15"); // 清空
    EXPECT_TRUE(toolkit.items["ListBox3"].empty());
    EXPECT_TRUE(toolkit.items["ListBox4"].empty());
    EXPECT_EQ(form.PlayerPath, player);

    fire("SpeedButton16"); // 我的主页
    fire("SpeedButton8");  // 到★Harvilo★冲浪去
    fire("Panel2", Event::MouseDown);
    fire("SpeedButton13"); // _
    fire("SpeedButton3");  // X
    EXPECT_EQ(takeCalls(), (Paths{"open: http://www.harvilo.example/?input=brimvane",
                                  "open: http://www.harvilo.example/?input=brimvane", "drag", "minimise", "close"}));
    EXPECT_EQ(toolkit.filters.size(), 3u);
}

TEST_F(FormTest, PackingConvertIsEnabledOnceAPlayerIsChosen)
{
    fire("SpeedButton14"); // cancelled
    EXPECT_TRUE(toolkit.calls.empty());
    EXPECT_TRUE(form.PlayerPath.empty());
    fire("SpeedButton4");
    EXPECT_EQ(takeCalls(), Paths{"message: 请先指定Flash player"});

    answer({"/players/flash.exe", "/players/other.exe"});
    fire("SpeedButton14");
    EXPECT_EQ(takeCalls(), Paths{"enable SpeedButton4"});
    EXPECT_EQ(form.PlayerPath, "/players/flash.exe"); // the first when several are chosen
    fire("SpeedButton15");
    fire("SpeedButton14"); // cancelled again: the player stays
    EXPECT_TRUE(toolkit.calls.empty());
    EXPECT_EQ(form.PlayerPath, "/players/flash.exe");
}

TEST_F(FormTest, RetargetingMovesTheListOfThePageShowing)
{
    const std::string films = std::string("films") + Separator;
    answer({films + "a.exe"});
    fire("SpeedButton2");
    answer({films + "b.swf"});
    fire("SpeedButton6");
#ifdef _WIN32
    const std::string out = "d:\\myflash\\";
#else
    const std::string out = "/myflash/";
#endif
    toolkit.texts["Edit1"] = out;
    const struct {
        const char* page;
        Paths extractionTargets;
        Paths packingTargets;
    } cases[] = {
        {"TabSheet3", {films + "a.swf"}, {out + "b.exe"}}, // About: the packing list
        {"TabSheet1", {out + "a.swf"}, {out + "b.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        toolkit.page = c.page;
        fire("SpeedButton12");
        EXPECT_EQ(toolkit.items["ListBox2"], c.extractionTargets);
        EXPECT_EQ(toolkit.items["ListBox4"], c.packingTargets);
        EXPECT_EQ(form.ExtractionJobs().targets, c.extractionTargets);
    }
    toolkit.texts["Edit1"] = "myflash";
    takeCalls();
    fire("SpeedButton12");
    EXPECT_EQ(takeCalls(), (Paths{std::string("message: ") + texts::RetargetWarning,
                                  std::string("message: ") + NativePaths::FolderExampleMessage}));
}

TEST_F(FormTest, FileErrorShowsTheErrorBoxAndTheFormGoesOn)
{
    TempDir dir;
    const std::string first = dir.file("first.exe");
    writeFile(first, concat({patternBytes(10, 6), patternBytes(20, 7), trailer(20)}));
    const std::string missing = dir.file("missing.exe");
    answer({first, missing, first});
    fire("SpeedButton2");

    fire("SpeedButton1");
    // The run stopped at the failing pair: the first movie is there, the end text is not.
    EXPECT_EQ(takeCalls(), (Paths{"status:  正在转换中...", "error: Cannot open file " + missing + "."}));
    EXPECT_EQ(readFile(dir.file("first.swf")), patternBytes(20, 7));
    EXPECT_EQ(toolkit.items["ListBox1"].size(), 3u);
    fire("SpeedButton11");
    EXPECT_TRUE(toolkit.items["ListBox1"].empty());
}

TEST(FormShow, WebPageFromTheDayAfterTheCutOver)
{
    const struct {
        year_month_day today;
        bool webPage;
    } cases[] = {
        {year(2005) / July / 15, false}, {year(2005) / July / 16, true},     {year(2004) / December / 31, false},
        {year(2005) / August / 1, true}, {year(2006) / January / 1, true},   {year(1999) / July / 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.today.year()) * 10000 + static_cast<unsigned>(c.today.month()) * 100 +
                     static_cast<unsigned>(c.today.day()));
        FakeToolkit toolkit;
        TForm1 form{toolkit, {[today = c.today] { return today; }, "http://127.0.0.1:1/pelmora.asp"}};
        form.FormShow();
        EXPECT_EQ(IsPastCutOver(c.today), c.webPage);
        if (c.webPage)
            EXPECT_EQ(toolkit.calls, (Paths{"page PageControl1: TabSheet3", "show Panel3",
                                            "navigate WebBrowser1: http://127.0.0.1:1/pelmora.asp"}));
        else
            EXPECT_TRUE(toolkit.calls.empty());
    }
}

TEST(FormShow, NavigationErrorsAreDroppedAndOtherErrorsReported)
{
    FakeToolkit toolkit;
    toolkit.navigationThrows = true;
    TForm1 form{toolkit, {[] { return year(2020) / March / 3; }, WebPageAddress}};
    form.FormShow();
    EXPECT_EQ(toolkit.calls, (Paths{"page PageControl1: TabSheet3", "show Panel3",
                                    std::string("navigate WebBrowser1: ") + WebPageAddress}));

    FakeToolkit broken;
    TForm1 unreadable{broken, {[]() -> year_month_day { throw std::runtime_error("the clock is unreadable"); }}};
    unreadable.FormShow();
    EXPECT_EQ(broken.calls, Paths{"error: the clock is unreadable."});
    EXPECT_EQ(broken.page, "TabSheet1");
}

} // namespace
