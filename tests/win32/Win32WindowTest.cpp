// The Win32 window under Wine's null graphics driver: real windows and
// messages, the boxes, the dialog and the shell answered by FakeSystem.

#include "WindowFixture.h"

#include "form/Layout.h"
#include "win32/OpenDialog.h"
#include "win32/TextsW.h"
#include "files/Utf16.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

using namespace quendrel;
using namespace quendrel::test;
using namespace std::chrono;

namespace {

constexpr int FullHeight = -1; // an alLeft or alRight control: as high as its page

// Reads back the LOGFONTW of the font the control answers WM_GETFONT with: the face, the height,
// the weight and the charset the window chose.
LOGFONTW fontOf(HWND control)
{
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// Compares each row of the table below with its live window: the class, the parent named in
// MainWindowControls, the enabled state, the visible style, the text and the place. It then checks
// the form itself, the tabs, the three pages' shared rectangle and the memo under its cover.
TEST_F(Win32WindowTest, ControlsStandWhereTheTableSaysWithTheirClassAndText)
{
    // visible reads the WS_VISIBLE style, not IsWindowVisible, so the controls of the hidden
    // TabSheet2 still count as visible. A place of nullopt leaves that control's place unchecked.
    struct Expected {
        const char* name;
        const wchar_t* windowClass;
        std::optional<RECT> place; // bottom FullHeight: the page's height
        bool enabled;
        bool visible;
    };
    // clang-format off
    const Expected controls[] = {
        {"Panel2",        L"TPanel",          RECT{0, 0, 490, 33},       true,  true},
        {"SpeedButton3",  L"Button",          RECT{455, 3, 488, 31},     true,  true},
        {"SpeedButton13", L"Button",          RECT{421, 3, 454, 31},     true,  true},
        {"SpeedButton16", L"Button",          RECT{2, 2, 89, 30},        true,  true},
        {"PageControl1",  L"SysTabControl32", RECT{0, 33, 490, 358},     true,  true},
        {"TabSheet1",     L"TTabSheet",       std::nullopt,              true,  true},
        {"ListBox1",      L"ListBox",         RECT{0, 0, 184, FullHeight},   true, true},
        {"ListBox2",      L"ListBox",         RECT{-193, 0, 0, FullHeight},  true, true}, // from the right edge
        {"SpeedButton5",  L"Button",          RECT{192, 8, 281, 57},     false, true},
        {"SpeedButton2",  L"Button",          RECT{200, 64, 273, 97},    true,  true},
        {"SpeedButton1",  L"Button",          RECT{200, 112, 273, 145},  true,  true},
        {"SpeedButton11", L"Button",          RECT{200, 160, 273, 193},  true,  true},
        {"TabSheet2",     L"TTabSheet",       std::nullopt,              true,  false},
        {"ListBox3",      L"ListBox",         RECT{0, 0, 184, FullHeight},   true, true},
        {"ListBox4",      L"ListBox",         RECT{-193, 0, 0, FullHeight},  true, true},
        {"SpeedButton7",  L"Button",          RECT{192, 8, 281, 57},     false, true},
        {"SpeedButton6",  L"Button",          RECT{200, 64, 273, 97},    true,  true},
        {"SpeedButton4",  L"Button",          RECT{200, 112, 273, 145},  false, true},
        {"SpeedButton14", L"Button",          RECT{188, 160, 285, 193},  true,  true},
        {"SpeedButton15", L"Button",          RECT{200, 208, 273, 241},  true,  true},
        {"TabSheet3",     L"TTabSheet",       std::nullopt,              true,  false},
        {"SpeedButton8",  L"Button",          RECT{112, 40, 369, 73},    true,  true},
        {"Memo1",         L"Edit",            RECT{112, 88, 425, 217},   true,  true},
        {"Panel3",        L"TPanel",          RECT{8, 88, 473, 289},     true,  false},
        {"Panel1",        L"TPanel",          RECT{0, 358, 490, 407},    true,  true},
        {"SpeedButton12", L"Button",          RECT{216, 11, 308, 36},    true,  true},
        {"Edit1",         L"Edit",            RECT{312, 13, 485, 33},    true,  true},
    };
    // clang-format on

    HWND form = this->form();
    EXPECT_EQ(className(form), L"TForm1");
    EXPECT_EQ(windowText(form), L"Form1");
    RECT place{};
    ::GetWindowRect(form, &place);
    EXPECT_EQ(place.left, 207);
    EXPECT_EQ(place.top, 101);
    RECT client{};
    ::GetClientRect(form, &client);
    EXPECT_EQ(client.right, 490);
    EXPECT_EQ(client.bottom, 407);
    const auto style = static_cast<DWORD>(::GetWindowLongW(form, GWL_STYLE));
    EXPECT_TRUE(style & WS_POPUP);
    // A popup without caption, frame or border, so its window and client rectangles match;
    // WS_EX_APPWINDOW still gives it a taskbar button.
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER));
    EXPECT_TRUE(::GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(::IsWindowVisible(form));

    // byName holds pointers into rows, which must therefore live as long as the map.
    const auto rows = MainWindowControls();
    std::map<std::string, const ControlRow*> byName;
    for (const ControlRow& row : rows)
        byName[row.name] = &row;
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.name);
        // at() throws for a name missing from MainWindowControls, which fails the test instead of
        // dereferencing null.
        const ControlRow& row = *byName.at(expected.name);
        HWND control = find(expected.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(className(control), expected.windowClass);
        EXPECT_EQ(::GetParent(control), window->control(row.parent));
        // Each control's id names it among its siblings.
        EXPECT_NE(::GetDlgCtrlID(control), 0);
        // GetDlgItem finding the control again by its id proves that no sibling shares that id.
        EXPECT_EQ(::GetDlgItem(::GetParent(control), ::GetDlgCtrlID(control)), control);
        EXPECT_EQ(::IsWindowEnabled(control) != FALSE, expected.enabled);
        EXPECT_EQ((::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0, expected.visible);
        std::wstring caption = Wide(row.caption);
        // A multiline edit keeps its lines ended by \r\n, so the caption's \n are widened first:
        // "a\nb" is compared as "a\r\nb".
        if (row.kind == Kind::TMemo) {
            std::wstring lines;
            for (const wchar_t c : caption)
                lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
            caption = lines;
        }
        // List boxes and the tab control carry no window text to compare with the caption.
        if (row.kind != Kind::TListBox && row.kind != Kind::TPageControl) {
            EXPECT_EQ(windowText(control), caption);
        }
        if (expected.place) {
            RECT parentArea{};
            ::GetClientRect(::GetParent(control), &parentArea);
            RECT want = *expected.place;
            // FullHeight stands for the parent's client height, which is known only now.
            if (want.bottom == FullHeight)
                want.bottom = parentArea.bottom;
            // A right edge of zero or less marks a place measured from the parent's right edge. On
            // a page 486 wide, ListBox2's {-193, 0, 0, ...} becomes {293, 0, 486, ...}.
            if (want.right <= 0) { // docked on the right
                want.left += parentArea.right;
                want.right += parentArea.right;
            }
            const RECT got = placeInParent(control);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
        }
    }

    // The three pages fill the tab control below its tabs, one row of them.
    HWND tabs = find("PageControl1");
    // The tab control is multiline in style, yet its three tabs fit on one row.
    EXPECT_TRUE(::GetWindowLongW(tabs, GWL_STYLE) & TCS_MULTILINE);
    ASSERT_EQ(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
    const wchar_t* tabTexts[] = {L"Exe --> Swf", L"Swf --> Exe", L"About"};
    for (int i = 0; i < 3; ++i) {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        ::SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(text, tabTexts[i]);
    }
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0), 1);
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    RECT tab{};
    ::SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    const RECT sheet = placeInParent(find("TabSheet1"));
    EXPECT_GE(sheet.top, tab.bottom);
    EXPECT_LE(sheet.left, 4);
    EXPECT_GE(sheet.right, 486);
    EXPECT_GT(sheet.bottom, 300);
    // All three pages share one rectangle, so each page shows in the same place when its tab is
    // chosen.
    for (const char* other : {"TabSheet2", "TabSheet3"}) {
        const RECT same = placeInParent(find(other));
        EXPECT_TRUE(::EqualRect(&same, &sheet)) << other;
    }

    // The cover lies above the memo, hidden; the memo reads, never writes.
    HWND memo = find("Memo1");
    HWND cover = find("Panel3");
    bool coverAbove = false;
    // GW_HWNDNEXT walks down the Z order, so meeting the memo after the cover means the cover lies
    // above it.
    for (HWND w = ::GetWindow(cover, GW_HWNDNEXT); w; w = ::GetWindow(w, GW_HWNDNEXT))
        coverAbove = coverAbove || w == memo;
    EXPECT_TRUE(coverAbove);
    const auto memoStyle = static_cast<DWORD>(::GetWindowLongW(memo, GWL_STYLE));
    EXPECT_TRUE(memoStyle & ES_MULTILINE);
    EXPECT_TRUE(memoStyle & ES_READONLY);
    EXPECT_FALSE(memoStyle & WS_BORDER);
    EXPECT_FALSE(::GetWindowLongW(memo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(::SendMessageW(memo, EM_GETLINECOUNT, 0, 0), 10);
    EXPECT_EQ(window->control("WebBrowser1"), nullptr); // made when it is first needed
    EXPECT_EQ(window->control("OpenDialog1"), nullptr); // no window of its own
}

TEST_F(Win32WindowTest, ColoursFontsListsAndCursors)
{
    // The table's colours are COLORREFs as they stand: 2284998 is red 198, green 221, blue 34.
    const COLORREF formColour = 2284998;
    ASSERT_EQ(formColour, RGB(198, 221, 34));
    const struct {
        const char* name;
        int x, y; // a point of the background, clear of bevel and caption
        COLORREF colour;
    } painted[] = {
        {"Form1", 1, 1, formColour},   {"Panel2", 200, 30, 2279133}, {"Panel1", 10, 45, formColour},
        {"Panel3", 0, 0, formColour},  {"TabSheet1", 190, 250, ::GetSysColor(COLOR_BTNFACE)},
    };
    // Each point is read from a snapshot of that control alone. WM_PRINTCLIENT with PRF_CLIENT
    // paints no children, so the buttons on a panel cannot cover the sampled point.
    for (const auto& p : painted) {
        SCOPED_TRACE(p.name);
        HWND control = find(p.name);
        EXPECT_EQ(Snapshot(control).at(p.x, p.y), p.colour);
    }
    // Panels with a bevel show it raised: light above, dark below.
    const Snapshot title(find("Panel2"));
    // Row 0 is the top bevel and row height() - 1 the bottom one.
    EXPECT_EQ(title.at(100, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(title.at(100, title.height() - 1), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Snapshot(find("Panel3")).at(0, 0), formColour); // no bevel

    // The lists and the memo get their colours from their parent's replies.
    const struct {
        const char* name;
        UINT message;
        COLORREF colour;
    } replied[] = {
        {"ListBox1", WM_CTLCOLORLISTBOX, RGB(255, 255, 255)}, {"ListBox2", WM_CTLCOLORLISTBOX, RGB(255, 255, 255)},
        {"ListBox3", WM_CTLCOLORLISTBOX, RGB(255, 255, 255)}, {"ListBox4", WM_CTLCOLORLISTBOX, RGB(255, 255, 255)},
        {"Memo1", WM_CTLCOLORSTATIC, formColour},
    };
    // A memory DC stands in for the control's DC; the parent's reply also sets that DC's
    // background colour, read back with GetBkColor.
    HDC dc = ::CreateCompatibleDC(nullptr);
    for (const auto& r : replied) {
        SCOPED_TRACE(r.name);
        HWND control = find(r.name);
        auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageW(::GetParent(control), r.message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
        LOGBRUSH logBrush{};
        // GetObjectW returns 0 for a handle that is not a brush, and the assertion then stops
        // before lbColor is read.
        ASSERT_TRUE(::GetObjectW(brush, sizeof logBrush, &logBrush));
        EXPECT_EQ(logBrush.lbColor, r.colour);
        EXPECT_EQ(::GetBkColor(dc), r.colour);
    }
    ::DeleteDC(dc);

    for (const char* name : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"}) {
        HWND list = find(name);
        EXPECT_TRUE(::GetWindowLongW(list, GWL_STYLE) & WS_BORDER) << name; // flat, not 3-D
        EXPECT_FALSE(::GetWindowLongW(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) << name;
    }

    // Skips rows that have no window, such as WebBrowser1 before it is needed, and skips the form.
    for (const ControlRow& row : MainWindowControls()) {
        HWND control = window->control(row.name);
        if (!control || row.kind == Kind::TForm)
            continue;
        SCOPED_TRACE(row.name);
        const LOGFONTW font = fontOf(control);
        const bool system = row.font == FontKind::SystemBold;
        EXPECT_STREQ(font.lfFaceName, system ? L"System" : L"宋体");
        // A negative lfHeight is the character height in pixels, not the cell height: 16 for the
        // bold System rows and 12 for all the others.
        EXPECT_EQ(font.lfHeight, system ? -16 : -12);
        EXPECT_EQ(font.lfWeight, system ? FW_BOLD : FW_NORMAL);
        if (!system) {
            EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);
        }
        // Speed buttons are owner-drawn, so they draw their own flat and framed looks, checked in
        // the next test.
        if (row.kind == Kind::TSpeedButton) {
            EXPECT_EQ(::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
        }
    }

    // The hand over SpeedButton8 only.
    for (const char* name : {"SpeedButton8", "SpeedButton16"}) {
        HWND button = find(name);
        ::SetCursor(nullptr);
        ::SendMessageW(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(::GetCursor() == ::LoadCursorW(nullptr, IDC_HAND), std::string(name) == "SpeedButton8") << name;
    }
}

TEST_F(Win32WindowTest, SpeedButtonsAreFlatFramedUnderTheMouseAndGreyedWhenDisabled)
{
    HWND button = find("SpeedButton2");
    const COLORREF page = ::GetSysColor(COLOR_BTNFACE);
    // Flat: with the mouse away, the corner pixel is the page's colour.
    EXPECT_EQ(Snapshot(button).at(0, 0), page); // flat: the page shows through
    ::SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    const Snapshot hovered(button);
    EXPECT_EQ(hovered.at(0, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(hovered.at(hovered.width() - 1, hovered.height() - 1), ::GetSysColor(COLOR_BTNSHADOW));
    ::SendMessageW(button, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Snapshot(button).at(0, 0), page);

    // On the title panel the panel's colour shows through.
    EXPECT_EQ(Snapshot(find("SpeedButton16")).at(0, 0), static_cast<COLORREF>(2279133));

    // A disabled button takes no frame and its caption is grey, not black.
    const int black = Snapshot(find("SpeedButton1")).darkest();
    for (const char* name : {"SpeedButton5", "SpeedButton4"}) {
        HWND disabled = find(name);
        ::SendMessageW(disabled, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        const Snapshot greyed(disabled);
        EXPECT_EQ(greyed.at(0, 0), page) << name;
        // Brighter than black by more than 150, yet no brighter than the shadow colour's sum: the
        // caption is drawn, but grey. With a shadow of RGB(128, 128, 128), darkest must lie above
        // black + 150 and at or below 384.
        EXPECT_GT(greyed.darkest(), black + 150) << name;
        const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
        EXPECT_LE(greyed.darkest(), GetRValue(shadow) + GetGValue(shadow) + GetBValue(shadow)) << name << ": no caption";
    }
}

TEST(OpenDialog, ChosenPathsFromWhatTheDialogWrote)
{
    const struct {
        std::wstring buffer;
        Paths paths;
    } cases[] = {
        {std::wstring(L"C:\\films\\intro.exe\0", 19), {"C:\\films\\intro.exe"}},
        {std::wstring(L"C:\\films\0a.exe\0B.EXE\0", 21), {"C:\\films\\a.exe", "C:\\films\\B.EXE"}},
        {std::wstring(L"C:\\\0a.exe\0b.exe\0", 16), {"C:\\a.exe", "C:\\b.exe"}}, // a drive's root
        {std::wstring(L"\\\\server\\share\\电影\0片头.exe\0c.Exe\0", 32),
         {"\\\\server\\share\\电影\\片头.exe", "\\\\server\\share\\电影\\c.Exe"}},
        {std::wstring(L"\0", 1), {}},
    };
    for (const auto& c : cases) {
        // The added NUL ends the list, and the stale text behind it checks that ChosenPaths stops
        // there and reads no further.
        std::wstring buffer = c.buffer + L'\0' + L"stale text after the end";
        EXPECT_EQ(ChosenPaths(buffer.data(), buffer.size()), c.paths) << Utf8FromUtf16(c.buffer);
    }
}

TEST_F(Win32WindowTest, AChoiceOfHundredsOfFilesIsNeverCutShort)
{
    // 2500 long Chinese names: more than the first buffer holds, and more
    // than the two bytes in which the dialog tells the size it needs.
    const std::wstring folder = L"C:\\Flash 电影\\" + std::wstring(200, L'长');
    std::vector<std::wstring> names;
    Paths expected;
    for (int i = 0; i < 2500; ++i) {
        names.push_back(std::wstring(120, L'片') + std::to_wstring(i) + L".exe");
        expected.push_back(Utf8FromUtf16(folder + L"\\" + names.back()));
    }
    system.answer(ChosenFiles(folder, names));
    ASSERT_GT(system.dialogAnswers.front()->size(), OpenDialogBufferChars);
    click("SpeedButton2");

    // The first dialog reports its buffer too small; the window asks again with a larger buffer,
    // and the queued answer is taken then.
    ASSERT_EQ(system.dialogs.size(), 2u); // too small once, then shown again with room
    EXPECT_EQ(system.dialogs[0].bufferChars, OpenDialogBufferChars);
    EXPECT_GT(system.dialogs[1].bufferChars, static_cast<DWORD>(system.dialogs[0].bufferChars));
    EXPECT_EQ(items("ListBox1"), expected);
    // Only the last output path is checked: the same folder and name with .exe turned into .swf.
    EXPECT_EQ(items("ListBox2").back(), Utf8FromUtf16(folder + L"\\" + std::wstring(120, L'片') + L"2499.swf"));

    // Cancelled: nothing changes.
    click("SpeedButton2");
    EXPECT_EQ(items("ListBox1").size(), 2500u);
    EXPECT_TRUE(system.boxes.empty());
}

// Opens the window afresh for each case. On the cut-over day the first page shows and no browser
// is made; on the next day and on the real local day, the third page shows with the browser.
TEST_F(Win32WindowTest, FromTheDayAfterTheCutOverTheWindowOpensOnTheWebPage)
{
    const struct {
        year_month_day today;
        bool webPage;
    } cases[] = {{year(2005) / July / 15, false}, {year(2005) / July / 16, true}, {LocalToday(), true}};
    for (const auto& c : cases) {
        // The trace shows the date as one yyyymmdd number.
        SCOPED_TRACE(static_cast<int>(c.today.year()) * 10000 + static_cast<unsigned>(c.today.month()) * 100 +
                     static_cast<unsigned>(c.today.day()));
        // Set before open(), so the new window reads this day.
        formSeams.today = [today = c.today] { return today; };
        open();
        EXPECT_EQ(window->activePage("PageControl1"), c.webPage ? "TabSheet3" : "TabSheet1");
        EXPECT_EQ(::IsWindowVisible(find("TabSheet3")) != FALSE, c.webPage);
        EXPECT_EQ(::IsWindowVisible(find("TabSheet1")) != FALSE, !c.webPage);
        HWND cover = find("Panel3");
        EXPECT_EQ(::IsWindowVisible(cover) != FALSE, c.webPage);
        if (!c.webPage) {
            EXPECT_EQ(window->control("WebBrowser1"), nullptr);
            EXPECT_TRUE(system.navigated.empty());
            continue;
        }
        // The system's browser control, in place in the cover and filling it.
        ASSERT_NE(system.browser, nullptr);
        EXPECT_EQ(system.navigated, std::vector<std::wstring>{Wide(formSeams.webPageAddress)});
        HWND browser = window->control("WebBrowser1");
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(::IsChild(cover, browser));
        // The browser is the first window of its class under the cover, so no other such window
        // comes before it.
        EXPECT_EQ(browser, findDescendant(cover, className(browser).c_str()));
        RECT inCover = placeInParent(browser);
        RECT coverArea{};
        ::GetClientRect(cover, &coverArea);
        EXPECT_TRUE(::EqualRect(&inCover, &coverArea));
        EXPECT_TRUE(::IsWindowVisible(browser));

        // Told the web page's address; the page's own failure to load (no
        // network, no engine to show it) shows no box.
        IWebBrowser2* control = system.browser;
        BSTR location = nullptr;
        // Each poll frees the BSTR of the poll before it, so only the last answer is left to be
        // reported and freed below.
        const bool told = pumpUntil([&] {
            if (location)
                ::SysFreeString(location);
            location = nullptr;
            return SUCCEEDED(control->get_LocationURL(&location)) && location &&
                   std::wstring(location) == Wide(formSeams.webPageAddress);
        }, seconds(10));
        EXPECT_TRUE(told) << (location ? Utf8FromUtf16(location) : std::string("no address"));
        if (location)
            ::SysFreeString(location);
        EXPECT_TRUE(system.boxes.empty());
        // The button above it stays and works.
        EXPECT_TRUE(::IsWindowVisible(find("SpeedButton8")));
        click("SpeedButton8");
        EXPECT_EQ(system.opened.size(), 1u);
        // Both lists are emptied so that the next case's exact checks start fresh.
        system.opened.clear();
        system.navigated.clear();
    }
}

TEST_F(Win32WindowTest, TheWindowAndItsFontsScaleWithTheDpi)
{
    // At 144 dpi every length is 1.5 times its 96-dpi value, with halves rounded up. 207 and 101
    // give 311 and 152, the client of 490 by 407 gives 735 by 611 (610.5 rounded), and 33, 358 and
    // 184 give 50, 537 and 276.
    open(144);
    RECT place{};
    ::GetWindowRect(form(), &place);
    EXPECT_EQ(place.left, 311);
    EXPECT_EQ(place.top, 152);
    EXPECT_EQ(place.right - place.left, 735);
    EXPECT_EQ(place.bottom - place.top, 611);
    const RECT close = placeInParent(find("SpeedButton3"));
    EXPECT_EQ(close.left, 683);
    EXPECT_EQ(close.right - close.left, 50);
    EXPECT_EQ(placeInParent(find("Panel2")).bottom, 50);
    EXPECT_EQ(placeInParent(find("Panel1")).top, 537);
    const RECT list = placeInParent(find("ListBox1"));
    EXPECT_EQ(list.right - list.left, 276);
    // Rows of SimSun's 18 pixels at the least, as high as the lines of the font drawn.
    EXPECT_EQ(::SendMessageW(find("ListBox1"), LB_GETITEMHEIGHT, 0, 0), std::max(18, fontLineHeight(find("ListBox1"))));
    // The font heights scale the same way: -12 becomes -18 and -16 becomes -24.
    EXPECT_EQ(fontOf(find("Panel1")).lfHeight, -18);
    EXPECT_EQ(fontOf(find("SpeedButton3")).lfHeight, -24);
}

} // namespace
