// The Win32 window as people use it, with real messages under Wine, where
// Noto Sans CJK SC stands in for SimSun: the window's cases (WindowCases.h,
// DrawnWindowCases.h) through Win32Driver, and what only the Win32 window
// meets.

#include "WindowFixture.h"

#include "DrawnWindowCases.h"

namespace quendrel::test {

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowUse, Win32Driver);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, DrawnWindowUse, Win32Driver);

namespace {

bool scrollBarShows(HWND window, LONG which)
{
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    return ::GetScrollBarInfo(window, which, &info) && !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

using WindowUseTest = Win32WindowTest;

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

TEST_F(WindowUseTest, ASpeedButtonRefusesTheFocusAndADoubleClickIsTwoClicks)
{
    // "重设置存放路径" with an empty folder box shows two boxes each time it runs.
    HWND retarget = find("SpeedButton12");
    ::SetFocus(retarget);
    EXPECT_NE(::GetFocus(), retarget);
    driver.press(Key::Space, false, false);
    EXPECT_TRUE(system.boxes.empty());

    // The system's messages for a double-click: two runs.
    driver.mouse(retarget, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_EQ(system.boxes.size(), 4u);
    // A double-click on "打开exe" asks twice.
    driver.mouse(find("SpeedButton2"), {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_EQ(system.dialogs.size(), 2u);
}

} // namespace

} // namespace quendrel::test
