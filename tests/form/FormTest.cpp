#include "FakeToolkit.h"

#include "BatchRuns.h"
#include "Boxes.h"
#include "JobCommands.h"
#include "JobTexts.h"
#include "Keyboard.h"
#include "Layout.h"
#include "PathRules.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "WebLinks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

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
    } parents[] = {{"Form1", {0, 0, 490, 407}}, {"TabSheet1", {0, 0, 482, 293}}, {"TabSheet2", {0, 0, 482, 293}},
                   {"Panel3", {0, 0, 465, 201}}};
    int docked = 0;
    for (const auto& p : parents) {
        std::vector<const ControlRow*> children;
        std::vector<DockChild> docking;
        for (const ControlRow& row : rows) {
            if (row.parent && p.parent == std::string(row.parent)) {
                children.push_back(&row);
                docking.push_back({row.align, row.extent(), !(row.flags & Hidden)});
            }
        }
        const auto places = DockChildren(docking, p.area);
        ASSERT_EQ(places.size(), children.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            const ControlRow& row = *children[i];
            SCOPED_TRACE(row.name);
            EXPECT_EQ(places[i].has_value(), row.align != Align::alNone);
            if (!places[i])
                continue;
            ++docked;
            const Rect expected{row.left, row.top, row.width ? row.width : p.area.width,
                                row.height ? row.height : p.area.height};
            EXPECT_EQ(*places[i], expected);
        }
    }
    EXPECT_EQ(docked, 8); // WebBrowser1 fills Panel3
}

TEST(Layout, HiddenChildrenTakeNoRoom)
{
    // As the VCL aligns: the hidden title leaves its height to the client,
    // whichever pass it falls in.
    using enum Align;
    const struct {
        const char* what;
        std::vector<DockChild> children;
        std::vector<std::optional<Rect>> places;
    } cases[] = {
        {"all shown",
         {{alClient, 0, true}, {alTop, 33, true}, {alBottom, 49, true}},
         {Rect{0, 33, 490, 325}, Rect{0, 0, 490, 33}, Rect{0, 358, 490, 49}}},
        {"title hidden",
         {{alClient, 0, true}, {alTop, 33, false}, {alBottom, 49, true}},
         {Rect{0, 0, 490, 358}, std::nullopt, Rect{0, 358, 490, 49}}},
        {"hidden left list, a control without Align",
         {{alLeft, 184, false}, {alRight, 193, true}, {alNone, 73, true}, {alClient, 0, true}},
         {std::nullopt, Rect{297, 0, 193, 407}, std::nullopt, Rect{0, 0, 297, 407}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockChildren(c.children, {0, 0, 490, 407}), c.places) << c.what;
}

TEST(Keyboard, TabVisitsTheWindowedControlsInTheTablesOrder)
{
    const auto rows = MainWindowControls();
    struct Window {
        std::string page;
        bool coverShown = false;
        bool editEnabled = true;
    };
    // A control can take the focus when it and every control holding it
    // show: one page of the page control at a time.
    auto canFocus = [&rows](const Window& window) {
        return [&rows, window](const ControlRow& control) {
            if (control.name == std::string("Edit1") && !window.editEnabled)
                return false;
            for (const ControlRow* row = &control; row; row = row->parent ? FindControl(rows, row->parent) : nullptr) {
                if (row->kind == Kind::TTabSheet && window.page != row->name)
                    return false;
                if (row->flags & Hidden && !(window.coverShown && row->name == std::string("Panel3")))
                    return false;
            }
            return true;
        };
    };
    const struct {
        Window window;
        const char* from;
        bool forward;
        std::vector<std::string> visits;
    } cases[] = {
        {{"TabSheet1"}, "", true, {"PageControl1", "ListBox1", "ListBox2", "Edit1", "PageControl1"}},
        {{"TabSheet1"}, "", false, {"Edit1", "ListBox2", "ListBox1", "PageControl1", "Edit1"}},
        {{"TabSheet2"}, "SpeedButton6", true, {"PageControl1", "ListBox3", "ListBox4", "Edit1"}}, // no tab stop
        {{"TabSheet2"}, "ListBox1", true, {"ListBox3", "ListBox4", "Edit1"}}, // from a page gone
        {{"TabSheet3"}, "Edit1", true, {"PageControl1", "Memo1", "Edit1"}},
        {{"TabSheet3", true}, "PageControl1", true, {"Memo1", "Edit1"}}, // the web page covers the memo
        {{"TabSheet1", false, false}, "ListBox2", true, {"PageControl1", "ListBox1", "ListBox2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window.page) + " from " + c.from + (c.forward ? " Tab" : " Shift+Tab"));
        std::vector<std::string> visits;
        std::string at = c.from;
        for (std::size_t i = 0; i < c.visits.size(); ++i) {
            const ControlRow* next = NextTabStop(rows, at, c.forward, canFocus(c.window));
            ASSERT_NE(next, nullptr);
            visits.push_back(at = next->name);
        }
        EXPECT_EQ(visits, c.visits);
    }
    EXPECT_EQ(NextTabStop(rows, "ListBox1", true, [](const ControlRow&) { return false; }), nullptr);
    for (const ControlRow& row : rows)
        EXPECT_EQ(IsTabStop(row.kind), row.kind == Kind::TListBox || row.kind == Kind::TEdit ||
                                           row.kind == Kind::TMemo || row.kind == Kind::TPageControl)
            << row.name;
}

TEST(Keyboard, CtrlTabGoesRoundThePages)
{
    const struct {
        int current;
        bool forward;
        int next;
    } cases[] = {{0, true, 1}, {1, true, 2}, {2, true, 0}, {0, false, 2}, {2, false, 1}, {-1, true, 0}, {-1, false, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPage(c.current, 3, c.forward), c.next) << c.current << (c.forward ? " Ctrl+Tab" : " Ctrl+Shift+Tab");
    EXPECT_EQ(NextPage(0, 0, true), -1);
}

TEST(Layout, TablesThatBreakARuleOfTheRenderersAreRefused)
{
    using enum Kind;
    using enum Align;
    const auto row = [](const char* name, Kind kind, const char* parent) {
        return ControlRow{name, kind, parent, alNone, 0, 0, 10, 10, "", clDefault, FontKind::OfForm, 0};
    };
    const struct {
        std::vector<ControlRow> rows;
        const char* refusal; // nullptr: taken
    } cases[] = {
        {{row("Form1", TForm, nullptr), row("Pages", TPageControl, "Form1"), row("Page", TTabSheet, "Pages")}, nullptr},
        {{row("Form1", TForm, nullptr), row("List", TListBox, "Panel"), row("Panel", TPanel, "Form1")},
         "a control before its parent: List"},
        {{row("Form1", TForm, nullptr), row("List", TListBox, "List")}, "a control before its parent: List"},
        {{row("Panel", TPanel, "Form1"), row("Form1", TForm, nullptr)}, "a control before its parent: Panel"},
        {{row("Form1", TForm, nullptr), row("Form2", TForm, "Form1")}, "a second form in the layout: Form2"},
        {{row("Form1", TForm, nullptr), row("Loose", TPanel, nullptr)}, "a second form in the layout: Loose"},
        {{row("Form1", TForm, nullptr), row("Panel", TPanel, "Form1"), row("Page", TTabSheet, "Panel")},
         "a page outside a page control: Page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "taken");
        if (!c.refusal) {
            EXPECT_NO_THROW(CheckControlTable(c.rows));
            continue;
        }
        try {
            CheckControlTable(c.rows);
            ADD_FAILURE() << "taken";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.refusal);
        }
    }
    EXPECT_NO_THROW(CheckControlTable(MainWindowControls()));
}

TEST(Layout, ControlsWithoutAColourOfTheirOwnTakeTheirClasssColour)
{
    for (const ControlRow& row : MainWindowControls()) {
        SCOPED_TRACE(row.name);
        const bool holdsText = row.kind == Kind::TListBox || row.kind == Kind::TEdit || row.kind == Kind::TMemo;
        EXPECT_EQ(ColourOf(row), row.colour != clDefault ? row.colour : holdsText ? clWindow : clBtnFace);
    }
}

// A toolkit whose window system refuses what it is asked.
class RefusingToolkit : public FakeToolkit {
public:
    void startWindowDrag() override { throw std::runtime_error("no window system"); }
    void setItems(const char*, const std::vector<std::string>&) override { throw std::runtime_error("the lists are gone"); }
};

TEST(Handlers, WhatAnEventOrADropThrowsShowsTheErrorBox)
{
    RefusingToolkit toolkit;
    TForm1 form{toolkit, {[] { return year(2005) / July / 15; }}};
    form.Fire("Panel2", Event::MouseDown);
    form.Fire("SpeedButton11", Event::Click); // the lists shown after the command
    form.FilesDropped(PackingPage, {});
    EXPECT_EQ(toolkit.calls, (Paths{"error: no window system.", "error: the lists are gone.", "error: the lists are gone."}));
    // Events without a handler do nothing.
    toolkit.calls.clear();
    for (const char* control : {"SpeedButton5", "SpeedButton7", "Panel1", "NoSuchControl"})
        form.Fire(control, Event::Click);
    form.Fire("SpeedButton3", Event::MouseDown);
    EXPECT_TRUE(toolkit.calls.empty());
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

TEST_F(FormTest, FilesDroppedOnAPageAreAddedAsItsOpenDialogWouldGiveThem)
{
    TempDir dir;
    const std::string films = dir.file("films");
    std::filesystem::create_directories(films + Separator + "sub.exe"); // a folder, never a file
    for (const char* name : {"b.EXE", "a.exe", "C.Exe", "notes.txt", ".hidden.exe", "intro.swf", "Menu.SWF"})
        std::ofstream(films + Separator + name).put('x');
    const std::string in = films + Separator;
    const std::string loose = dir.file("loose.txt"); // a file as it is, whatever its name

    // "Exe --> Swf": the folder's projectors in name order, between the
    // files dropped before and after it, each with its movie beside it.
    form.FilesDropped("TabSheet1", {loose, films, in + "a.exe"});
    const Paths sources{loose, in + "C.Exe", in + "a.exe", in + "b.EXE", in + "a.exe"};
    EXPECT_EQ(toolkit.items["ListBox1"], sources);
    EXPECT_EQ(toolkit.items["ListBox2"], (Paths{dir.file("loose.swf"), in + "C.swf", in + "a.swf", in + "b.swf",
                                                in + "a.swf"}));
    // The same pairs as the open dialog's choice of the same files.
    FakeToolkit chosenToolkit;
    TForm1 chosenForm{chosenToolkit, seams};
    chosenToolkit.dialogAnswers.emplace_back(sources);
    chosenForm.SpeedButton2Click();
    EXPECT_EQ(chosenForm.ExtractionJobs().sources, form.ExtractionJobs().sources);
    EXPECT_EQ(chosenForm.ExtractionJobs().targets, form.ExtractionJobs().targets);

    // "Swf --> Exe": the movies; "About": nothing at all.
    form.FilesDropped("TabSheet2", {films});
    EXPECT_EQ(toolkit.items["ListBox3"], (Paths{in + "Menu.SWF", in + "intro.swf"}));
    EXPECT_EQ(toolkit.items["ListBox4"], (Paths{in + "Menu.exe", in + "intro.exe"}));
    const std::size_t shown = toolkit.calls.size();
    form.FilesDropped("TabSheet3", {films, loose});
    EXPECT_EQ(toolkit.calls.size(), shown);
    EXPECT_EQ(form.ExtractionJobs().size(), 5u);
    EXPECT_EQ(form.PackingJobs().size(), 2u);
    EXPECT_TRUE(toolkit.filters.empty()); // no dialog was shown for a drop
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
