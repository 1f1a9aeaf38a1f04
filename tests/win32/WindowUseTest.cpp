// The Win32 window as people use it, with real messages under Wine, where
// Noto Sans CJK SC stands in for SimSun: rows that fit the font drawn, long
// paths, the keyboard, the speed buttons, files dropped from a file manager.

#include "WindowFixture.h"

#include "Layout.h"
#include "TestFiles.h"
#include "TextsW.h"
#include "Utf8Path.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace quendrel;
using namespace quendrel::test;

namespace {

// The width of text in the font that window draws with.
int textWidth(HWND window, const std::wstring& text)
{
    HDC dc = ::GetDC(window);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return static_cast<int>(size.cx);
}

bool scrollBarShows(HWND window, LONG which)
{
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    return ::GetScrollBarInfo(window, which, &info) && !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

// What the shell hands a window that files are dropped on: a DROPFILES
// header and the paths, each ended by a NUL, a second NUL after the last.
HDROP dropOf(const std::vector<std::string>& paths)
{
    std::wstring list;
    for (const std::string& path : paths) {
        list += Wide(path);
        list += L'\0';
    }
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->pt = {40, 40};
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

class WindowUseTest : public Win32WindowTest {
protected:
    // The control with the focus, by its name in the table.
    std::string focused()
    {
        HWND focus = ::GetFocus();
        for (const ControlRow& row : MainWindowControls())
            if (focus && window->control(row.name) == focus)
                return row.name;
        return focus ? "(another window)" : "(none)";
    }
    // Presses and releases key in the control with the focus, as the
    // keyboard does: the modifiers held, the key's messages posted to it
    // and dispatched (TranslateMessage makes its character).
    void press(UINT key, bool shift = false, bool control = false)
    {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_CONTROL] = control ? 0x80 : 0;
        ::SetKeyboardState(keys);
        HWND focus = ::GetFocus();
        ASSERT_NE(focus, nullptr);
        const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
        ::PostMessageW(focus, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
        ::PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
        pumpPending();
        keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
        ::SetKeyboardState(keys);
    }
    // Mouse messages on a control, as the system sends them for a press and release.
    void mouse(HWND control, std::initializer_list<UINT> messages)
    {
        const LPARAM at = MAKELPARAM(10, 10);
        for (const UINT message : messages)
            ::PostMessageW(control, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
        pumpPending();
    }
};

TEST_F(WindowUseTest, ListRowsAreAsHighAsTheLinesOfTheirFont)
{
    // SimSun's cells are 12 pixels; the font standing in for it has taller
    // lines, and "p1.exe" read "n1 exe" in rows of 12.
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        open(dpi);
        system.answer(chosen(L"C:\\films", {L"p1.exe", L"电影.exe"}));
        click("SpeedButton2");
        for (const char* name : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"}) {
            SCOPED_TRACE(name);
            HWND list = find(name);
            // Under Wine's stand-in, lines of 17 pixels at 96 dpi; with SimSun, its 12.
            const int line = fontLineHeight(list);
            const auto row = ::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
            EXPECT_EQ(row, std::max(line, window->scaled(ListItemHeight)));
            if (::SendMessageW(list, LB_GETCOUNT, 0, 0) == 2) {
                RECT second{};
                ::SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
                EXPECT_EQ(second.top, row);
                EXPECT_EQ(second.bottom - second.top, row);
            }
        }
    }
}

TEST_F(WindowUseTest, TheAboutTextCanAlwaysBeReadToItsLastLine)
{
    // Ten lines of the font standing in for SimSun under Wine do not fit
    // the memo's 129 pixels: a scroll bar shows, and takes the reader to
    // the last one. SimSun's ten fit, and need none.
    HWND memo = find("Memo1");
    showPageOf(memo);
    const int line = fontLineHeight(memo);
    RECT text{};
    ::SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    ASSERT_EQ(::SendMessageW(memo, EM_GETLINECOUNT, 0, 0), 10);
    if (10 * line <= text.bottom - text.top) {
        EXPECT_FALSE(::GetWindowLongW(memo, GWL_STYLE) & WS_VSCROLL);
        return;
    }
    EXPECT_TRUE(::GetWindowLongW(memo, GWL_STYLE) & WS_VSCROLL);
    EXPECT_TRUE(scrollBarShows(memo, OBJID_VSCROLL));
    EXPECT_EQ(::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    ::SendMessageW(memo, WM_VSCROLL, SB_BOTTOM, 0);
    const auto first = ::SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 0);
    EXPECT_GE(first + (text.bottom - text.top) / line, 10 - 1) << "the last line shows";
}

TEST_F(WindowUseTest, ALongPathScrollsItsListSideways)
{
    const std::wstring folder = L"C:\\Flash\\" + std::wstring(40, L'x') + L"\\电影";
    system.answer(chosen(folder, {L"intro.exe", L"b.exe"}));
    click("SpeedButton2");
    for (const char* name : {"ListBox1", "ListBox2"}) {
        SCOPED_TRACE(name);
        HWND list = find(name);
        const std::wstring widest = Wide(items(name).front());
        const auto extent = static_cast<int>(::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0));
        EXPECT_GE(extent, textWidth(list, widest));
        EXPECT_LE(extent, textWidth(list, widest) + 4);
        EXPECT_TRUE(scrollBarShows(list, OBJID_HSCROLL));
        ::SendMessageW(list, WM_HSCROLL, SB_RIGHT, 0);
        EXPECT_GT(::GetScrollPos(list, SB_HORZ), 0);
    }
    // Items that fit need no scroll bar; nor does an empty list.
    click("SpeedButton11"); // 清空
    EXPECT_EQ(::SendMessageW(find("ListBox1"), LB_GETHORIZONTALEXTENT, 0, 0), 0);
    EXPECT_FALSE(scrollBarShows(find("ListBox1"), OBJID_HSCROLL));
    system.answer(chosen(L"C:\\f", {L"a.exe"}));
    click("SpeedButton2");
    EXPECT_FALSE(scrollBarShows(find("ListBox1"), OBJID_HSCROLL));
}

TEST_F(WindowUseTest, TabGoesThroughTheWindowedControlsAndCtrlTabThroughThePages)
{
    ::SetFocus(find("ListBox1"));
    const struct {
        bool shift, control;
        const char* focus;
        const char* page;
    } steps[] = {
        {false, false, "ListBox2", "TabSheet1"},
        {false, false, "Edit1", "TabSheet1"},
        {false, false, "PageControl1", "TabSheet1"},
        {false, false, "ListBox1", "TabSheet1"},
        {true, false, "PageControl1", "TabSheet1"},
        {true, false, "Edit1", "TabSheet1"},
        {false, true, "Edit1", "TabSheet2"}, // a page on, from the folder box
        {false, false, "PageControl1", "TabSheet2"},
        {false, false, "ListBox3", "TabSheet2"},
        {false, true, "Memo1", "TabSheet3"}, // the focus leaves the page gone
        {false, false, "Edit1", "TabSheet3"},
        {false, true, "Edit1", "TabSheet1"}, // round to the first page
        {true, true, "Edit1", "TabSheet3"},  // and back
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.focus) + " " + step.page);
        press(VK_TAB, step.shift, step.control);
        EXPECT_EQ(focused(), step.focus);
        EXPECT_EQ(window->activePage("PageControl1"), step.page);
        EXPECT_TRUE(::IsWindowVisible(find(step.page)));
    }
    EXPECT_EQ(windowText(find("Edit1")), L""); // no tab character typed
}

TEST_F(WindowUseTest, SpeedButtonsTakeNoFocusAndADoubleClickIsTwoClicks)
{
    // "重设置存放路径" with an empty folder box shows two boxes each time it runs.
    HWND retarget = find("SpeedButton12");
    ::SetFocus(find("ListBox1"));
    mouse(retarget, {WM_LBUTTONDOWN, WM_LBUTTONUP});
    EXPECT_EQ(system.boxes.size(), 2u);
    EXPECT_EQ(focused(), "ListBox1");
    press(VK_SPACE); // the focus stayed in the list: no second run
    EXPECT_EQ(system.boxes.size(), 2u);
    ::SetFocus(retarget);
    EXPECT_NE(::GetFocus(), retarget);
    press(VK_SPACE);
    EXPECT_EQ(system.boxes.size(), 2u);

    // The system's messages for a double-click: two runs.
    mouse(retarget, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_EQ(system.boxes.size(), 6u);
    // A double-click on "清空" empties the lists twice, on "打开exe" asks twice.
    mouse(find("SpeedButton2"), {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_EQ(system.dialogs.size(), 2u);
}

TEST_F(WindowUseTest, FilesDroppedOnAPageAreAddedAsIfChosenInItsDialog)
{
    TempDir dir;
    const std::string films = dir.file("films");
    std::filesystem::create_directory(PathFromUtf8(films));
    for (const char* name : {"b.EXE", "a.exe", "intro.swf", "Menu.SWF", "notes.txt"})
        writeFile(films + "\\" + name, bytesOf("x"));
    const std::string loose = dir.file("credits.Exe");

    // The pages that take files say so; a drop on a list comes to its page.
    for (const char* name : {"TabSheet1", "TabSheet2", "TabSheet3", "ListBox1", "ListBox2", "ListBox3", "ListBox4"}) {
        const bool takes = std::string(name) == "TabSheet1" || std::string(name) == "TabSheet2";
        EXPECT_EQ((::GetWindowLongW(find(name), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0, takes) << name;
    }

    ::SendMessageW(find("TabSheet1"), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({loose, films})), 0);
    EXPECT_EQ(items("ListBox1"), (Paths{loose, films + "\\a.exe", films + "\\b.EXE"}));
    EXPECT_EQ(items("ListBox2"), (Paths{dir.file("credits.swf"), films + "\\a.swf", films + "\\b.swf"}));

    showPageOf(find("TabSheet2"));
    ::SendMessageW(find("TabSheet2"), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({films})), 0);
    EXPECT_EQ(items("ListBox3"), (Paths{films + "\\Menu.SWF", films + "\\intro.swf"}));
    EXPECT_EQ(items("ListBox4"), (Paths{films + "\\Menu.exe", films + "\\intro.exe"}));
    EXPECT_TRUE(system.dialogs.empty()); // no dialog for a drop
    EXPECT_TRUE(system.boxes.empty());
}

} // namespace
