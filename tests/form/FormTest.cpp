/*
 * Tests the main form's helpers and handlers: the full-stop and title rules, the web addresses,
 * the control table's shape, docking, keyboard focus and page order, table checking, default
 * colours, and what the form does on show and when a call fails. Form tests build a TForm1 on a
 * FakeToolkit, or a subclass that throws, and compare the toolkit's `calls` log, a list of strings
 * such as "show Panel3" or "error: ...", with the calls expected. The second argument to TForm1 is
 * a seams value: a clock function first, then optionally the address the web browser is sent to.
 */
#include "FakeToolkit.h"
#include "FakeWindow.h"
#include "WindowCases.h"

#include "jobs/BatchRuns.h"
#include "form/Boxes.h"
#include "jobs/JobCommands.h"
#include "jobs/JobTexts.h"
#include "form/Keyboard.h"
#include "form/Layout.h"
#include "jobs/PathRules.h"
#include "TestFiles.h"
#include "form/Unit1.h"
#include "form/WebLinks.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace quendrel;
using namespace quendrel::test;
using namespace std::chrono;

namespace {


// WithFullStop looks at the last character as a whole, so a multi-byte UTF-8 character, whether
// CJK or a four-byte emoji, counts as sorting after the dot and gets one. ASCII punctuation that
// sorts before it, and a trailing space, are left alone, and empty text stays empty.
TEST(BoxRules, FullStopWhenTheLastCharacterSortsAfterTheDot)
{
    // Each case pairs the message given with the text expected on screen.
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

// The name is cut at its first dot, so "my.app.exe" gives "my", and everything after the first
// character is lowered. The first character stays as it is, so "QUENDREL.EXE" gives "Quendrel".
// The "ÄBC.exe" case shows that lowering and the first-character rule work on whole UTF-8
// characters, not bytes.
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
    // A default-built FormSeams carries the web page address, so a form built without an address
    // navigates there.
    EXPECT_EQ(FormSeams().webPageAddress, WebPageAddress);
    // FindControl gives nullptr when no row has the name, hence the assertion before the caption
    // is read.
    const ControlRow* status = FindControl(MainWindowControls(), "Panel1");
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->caption, "    http://www.harvilo.example");
}

// The real clock must give a valid date, late enough that IsPastCutOver already holds.
TEST(WebLinks, TodayIsTheLocalCalendarDate)
{
    const year_month_day today = LocalToday();
    EXPECT_TRUE(today.ok());
    EXPECT_GE(today.year(), year(2024));
    EXPECT_TRUE(IsPastCutOver(today));
}

// The root row comes first with no parent, names are unique, and each parent is listed before its
// children. A row is a tab sheet exactly when its parent is a page control. Each event binding
// names a control of the kind that raises it.
TEST(Layout, TableIsWellFormedAndEveryBindingHasItsControl)
{
    const auto rows = MainWindowControls();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().parent, nullptr);
    std::set<std::string> seen;
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seen.insert(row.name).second) << "two controls of one name";
        // Rows are compared by address, so only the very first row may lack a parent.
        if (&row != &rows.front()) {
            ASSERT_NE(row.parent, nullptr);
            EXPECT_TRUE(seen.count(row.parent)) << "a control before its parent";
        }
        const ControlRow* parent = row.parent ? FindControl(rows, row.parent) : nullptr;
        // The equality works both ways: a tab sheet outside a page control fails, and so does any
        // other kind placed inside one.
        EXPECT_EQ(row.kind == Kind::TTabSheet, parent && parent->kind == Kind::TPageControl);
    }
    // Each event comes from a control that has it.
    for (const Binding& binding : TForm1Bindings()) {
        SCOPED_TRACE(binding.control);
        const ControlRow* row = FindControl(rows, binding.control);
        ASSERT_NE(row, nullptr);
        // Click belongs to speed buttons, MouseDown to panels, and every other event to the form
        // itself.
        const Kind expected = binding.event == Event::Click       ? Kind::TSpeedButton
                              : binding.event == Event::MouseDown ? Kind::TPanel
                                                                  : Kind::TForm;
        EXPECT_EQ(row->kind, expected);
        // SpeedButton4 is the one bound control that may start Disabled in the table.
        EXPECT_FALSE(row->flags & Disabled && row->name != std::string("SpeedButton4")) << "bound but never enabled";
    }
    // Every speed button but the two headings runs a handler.
    std::set<std::string> unbound;
    // A speed button counts as bound when any binding names it; exactly the two named below may
    // have none.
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

// Each parent's children are gathered in table order, handed to DockChildren with their Align,
// extent and visibility, and the places it returns are checked against the table's own
// coordinates. `docked` counts the children with an Align other than alNone across all four
// parents.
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
                // A Hidden row is passed as not shown, so it takes no room from its siblings.
                docking.push_back({row.align, row.extent(), !(row.flags & Hidden)});
            }
        }
        const auto places = DockChildren(docking, p.area);
        ASSERT_EQ(places.size(), children.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            const ControlRow& row = *children[i];
            SCOPED_TRACE(row.name);
            // Only aligned children get a place; an alNone child comes back as nullopt in its own
            // slot.
            EXPECT_EQ(places[i].has_value(), row.align != Align::alNone);
            if (!places[i])
                continue;
            ++docked;
            // A zero width or height in the table stands for the parent's full extent.
            const Rect expected{row.left, row.top, row.width ? row.width : p.area.width,
                                row.height ? row.height : p.area.height};
            EXPECT_EQ(*places[i], expected);
        }
    }
    EXPECT_EQ(docked, 8); // WebBrowser1 fills Panel3
}

// Places come back in the order the children were given, even though the client child is placed
// after the edges. In "all shown", the top child takes y 0 to 33 and the bottom child starts at
// 407 - 49 = 358, which leaves the client 407 - 33 - 49 = 325. In the last case, the right list
// starts at 490 - 193 = 297 and the client takes the remaining 297.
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

// NextTabStop moves from `at` through the table in order, or in reverse, wrapping at the ends. It
// returns the next row that is a tab stop and that the predicate lets take the focus. An empty
// `at` starts before the first row going forward, or after the last going back. A starting control
// that cannot take the focus still gives its place in the table.
TEST(Keyboard, TabVisitsTheWindowedControlsInTheTablesOrder)
{
    const auto rows = MainWindowControls();
    // The window state the predicate reads: the page shown, whether Panel3 (Hidden in the table)
    // is shown, and whether Edit1 is enabled.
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
            // The walk climbs the parent chain through FindControl and stops at the root, whose
            // parent is null.
            for (const ControlRow* row = &control; row; row = row->parent ? FindControl(rows, row->parent) : nullptr) {
                if (row->kind == Kind::TTabSheet && window.page != row->name)
                    return false;
                // A hidden row blocks every control it holds, except Panel3 while the window shows
                // it.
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
    // Each step feeds the previous result back in as `at`, so a list is a run of key presses. That
    // is why the forward case from Edit1 wraps round to PageControl1.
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
    // When no control can take the focus, there is no next tab stop.
    EXPECT_EQ(NextTabStop(rows, "ListBox1", true, [](const ControlRow&) { return false; }), nullptr);
    for (const ControlRow& row : rows)
        EXPECT_EQ(IsTabStop(row.kind), row.kind == Kind::TListBox || row.kind == Kind::TEdit ||
                                           row.kind == Kind::TMemo || row.kind == Kind::TPageControl)
            << row.name;
}

// NextPage wraps modulo the page count. With no current page (-1), going forward lands on the
// first page and going back on the last; a count of 0 gives -1.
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

// CheckControlTable throws a logic_error naming the first row that breaks a rule. The cases cover
// a child before its parent, a row that is its own parent, and a child placed above the root. They
// also cover any later parentless or form row, which counts as a second form, and a tab sheet
// whose parent is not a page control.
TEST(Layout, TablesThatBreakARuleOfTheRenderersAreRefused)
{
    using enum Kind;
    using enum Align;
    // `row` builds a minimal 10 by 10 unaligned control with default colour and font.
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
        // A case that should be refused but returns normally is failed through ADD_FAILURE.
        try {
            CheckControlTable(c.rows);
            ADD_FAILURE() << "taken";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.refusal);
        }
    }
    EXPECT_NO_THROW(CheckControlTable(MainWindowControls()));
}

// A row whose colour is clDefault takes clWindow when it holds text (list box, edit, memo) and
// clBtnFace otherwise.
TEST(Layout, ControlsWithoutAColourOfTheirOwnTakeTheirClasssColour)
{
    for (const ControlRow& row : MainWindowControls()) {
        SCOPED_TRACE(row.name);
        const bool holdsText = row.kind == Kind::TListBox || row.kind == Kind::TEdit || row.kind == Kind::TMemo;
        EXPECT_EQ(ColourOf(row), row.colour != clDefault ? row.colour : holdsText ? clWindow : clBtnFace);
    }
}

// The window's cases on the fake toolkit; the renderers run them too.
INSTANTIATE_TYPED_TEST_SUITE_P(FakeToolkit, WindowUse, FakeWindow);

TEST(Handlers, PackingWithoutAPlayerAsksForOne)
{
    // The window keeps "转换" disabled until a player is chosen; the handler
    // holds to the rule on its own.
    FakeWindow window;
    // The handler is called directly, past the disabled button, so it must check for a player
    // itself; `takeShown` returns the messages shown.
    window.form().SpeedButton4Click();
    EXPECT_EQ(window.takeShown(), Paths{"message: 请先指定Flash player"});
}

// A toolkit whose window system refuses what it is asked.
class RefusingToolkit : public FakeToolkit {
public:
    // Throwing from these overrides sends failures through the form's own error handling.
    void startWindowDrag() override { throw std::runtime_error("no window system"); }
    void setItems(const char*, const std::vector<std::string>&) override { throw std::runtime_error("the lists are gone"); }
};

// The form catches what a handler or a drop throws and shows "error: " with the message and a full
// stop. A Panel2 mouse-down reaches startWindowDrag, while the SpeedButton11 command and an empty
// drop on the packing page both reach setItems. Events without a binding, including those for
// unknown controls, leave no call at all.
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

// FormShow turns to TabSheet3, shows Panel3 and navigates WebBrowser1 only when IsPastCutOver
// holds for the clock's date; otherwise it makes no toolkit call. The cases sit on both sides of
// the cut-over and further off.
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
        // The trace is year * 10000 + month * 100 + day, so a failing case reads as one
        // eight-digit number.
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

// A failing navigation leaves the three calls logged and no error line. A clock that throws is
// reported in the error box, and the page stays TabSheet1 because FormShow stops before switching.
TEST(FormShow, NavigationErrorsAreDroppedAndOtherErrorsReported)
{
    FakeToolkit toolkit;
    // The navigate call is still logged when the fake throws.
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
