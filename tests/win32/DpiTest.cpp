// The window at the system's DPI, set to 144 (150 %) in the registry before
// this program starts (scripts/test-windows does it: LogPixels).

#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quendrel;
using namespace quendrel::test;

namespace {

TEST(SystemDpi, TheWindowIsLaidOutAtTheSystemsDpi)
{
    HDC screen = ::GetDC(nullptr);
    const int systemDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    ASSERT_EQ(systemDpi, 144) << "run with the system at 144 dpi";

    FakeSystem system;
    Win32Window window{system.seams(0), {}}; // 0: the system's DPI
    window.show();
    pumpPending();
    RECT place{};
    ::GetWindowRect(window.control("Form1"), &place);
    EXPECT_EQ(place.right - place.left, 735);
    EXPECT_EQ(place.bottom - place.top, 611);
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window.control("Edit1"), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -18);
    HWND list = window.control("ListBox3");
    EXPECT_EQ(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), std::max(18, fontLineHeight(list)));
}

} // namespace
