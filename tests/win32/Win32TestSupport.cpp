/*
 * Stands in for the system in the window's tests. FakeSystem::seams hands the window lambdas in
 * place of MessageBoxW, the open dialog, the shell's open and the browser's navigation. Each
 * lambda checks its caller with gtest expectations and records what it was asked in FakeSystem's
 * vectors. The dialog lambda answers from the front of the dialogAnswers queue and leaves an
 * answer that is too long queued for the next call. pumpUntil and pumpPending run the thread's
 * message loop, the other helpers read windows' classes, texts, places and fonts, and Snapshot
 * paints a client area into a 32-bit bitmap whose pixels the tests compare.
 */
#include "Win32TestSupport.h"

#include "files/Utf16.h"

#include <commctrl.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quendrel::test {

namespace {

// OLE for the web browser control and the common controls, once for the
// whole test program, as the program's start-up does it.
class Win32Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        // ICC_TAB_CLASSES registers the tab control class the pages sit in, and
        // ICC_STANDARD_CLASSES registers the button, edit and list box classes.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
        ASSERT_TRUE(::InitCommonControlsEx(&controls));
    }
    // Balances the OleInitialize of SetUp once all tests have run.
    void TearDown() override { ::OleUninitialize(); }
};

// Runs at static initialisation, so the environment is in place before any test; gtest takes
// ownership of it, and the pointer is kept only so that the call runs.
[[maybe_unused]] const auto* const Registered = ::testing::AddGlobalTestEnvironment(new Win32Environment);

} // namespace

// Every lambda captures this, so the FakeSystem must outlive any window that still calls these
// seams.
Win32Seams FakeSystem::seams(int dpi)
{
    Win32Seams seams;
    // Until form is set, any window of class TForm1 counts as the owner; after that, only that one
    // handle does.
    const auto ownedByForm = [this](HWND owner) { return form ? owner == form : isForm(owner); };
    // Records every box twice, in boxes and as a line in shown, and answers IDOK as a click on the
    // one button would.
    seams.messageBox = [this, ownedByForm](HWND owner, const std::wstring& text, const std::wstring& title, UINT style) {
        EXPECT_TRUE(ownedByForm(owner));
        EXPECT_EQ(title, L"win32_tests");
        EXPECT_TRUE(style == MB_OK || style == (MB_OK | MB_ICONERROR)) << style;
        boxes.push_back({owner, text, title, style});
        // The style picks the prefix: MB_OK | MB_ICONERROR gives "error: ", and plain MB_OK gives
        // "message: ".
        shown.push_back((style & MB_ICONERROR ? "error: " : "message: ") + Utf8FromUtf16(text));
        return IDOK;
    };
    seams.openDialog = [this, ownedByForm](OPENFILENAMEW& request) {
        dialogs.push_back({request.hwndOwner,
                           request.lpstrFilter ? std::wstring(request.lpstrFilter, [&] {
                               // The filter is a list ended by two NULs, and both are kept: for
                               // L"A\0*.exe\0\0", end stops at index 7, where end[0] and end[1]
                               // are both NUL, and 7 + 2 = 9 characters are copied.
                               const wchar_t* end = request.lpstrFilter;
                               while (end[0] || end[1])
                                   ++end;
                               return static_cast<std::size_t>(end - request.lpstrFilter) + 2;
                           }())
                                               : std::wstring(),
                           request.Flags, request.nMaxFile, request.lpstrTitle == nullptr,
                           request.lpstrInitialDir == nullptr, request.lpstrDefExt == nullptr,
                           request.lpstrFile && request.lpstrFile[0] == L'\0'});
        // The checks run after the record is pushed, so a dialog asked with wrong fields still
        // counts in dialogs.
        const AskedDialog& asked = dialogs.back();
        EXPECT_TRUE(ownedByForm(asked.owner));
        EXPECT_EQ(asked.flags, static_cast<DWORD>(OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_ENABLESIZING));
        EXPECT_TRUE(asked.noTitle && asked.noFolder && asked.noDefaultExtension && asked.emptyFileName);
        // An empty queue cancels without popping anything, while a queued nullopt is a cancel and
        // is taken off.
        if (dialogAnswers.empty() || !dialogAnswers.front()) {
            if (!dialogAnswers.empty())
                dialogAnswers.pop_front();
            return DialogResult{false, 0};
        }
        // A copy, not a reference, because the front is popped before the characters are copied.
        const std::wstring answer = *dialogAnswers.front();
        // The buffer holds the answer and the NUL that ends the list.
        if (answer.size() + 1 > request.nMaxFile) {
            // As the system does: the size it needs in the first two bytes.
            *reinterpret_cast<WORD*>(request.lpstrFile) = static_cast<WORD>(std::min<std::size_t>(answer.size() + 1, 0xFFFF));
            // The answer stays queued, so the window's next call, made with a larger buffer, gets
            // the same list. The size saturates, so a list of 70000 characters reports 65535.
            return DialogResult{false, FNERR_BUFFERTOOSMALL};
        }
        // Popped only on success, so each answer is used by exactly one dialog that returns true.
        dialogAnswers.pop_front();
        std::copy(answer.begin(), answer.end(), request.lpstrFile);
        // The NUL counted by the + 1 in the size check above.
        request.lpstrFile[answer.size()] = L'\0';
        return DialogResult{true, 0};
    };
    seams.shellOpen = [this, ownedByForm](HWND owner, const std::wstring& address) {
        EXPECT_TRUE(ownedByForm(owner));
        opened.emplace_back(owner, address);
    };
    // Keeps the control and the address, then navigates for real, so a test can read the browser's
    // own location afterwards.
    seams.navigate = [this](IWebBrowser2& control, const std::wstring& address) {
        browser = &control;
        navigated.push_back(address);
        return NavigateBrowser(control, address);
    };
    seams.dpi = dpi;
    return seams;
}

// At the deadline it returns done()'s last value rather than false, so a condition met by the
// final pump still counts.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return done();
        // Sleeps only until a message arrives, or for 20 ms at most when the
        // condition waits on something other than this thread's messages.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 20)),
                                    QS_ALLINPUT);
        // Pumps after every wait, whether the wait ended on a message or on the 20 ms limit.
        pumpPending();
    }
    return true;
}

void pumpPending()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Returns at once after reposting, because otherwise PeekMessageW would take the reposted
        // WM_QUIT again and the loop would never end.
        if (message.message == WM_QUIT) {
            // Not ours to swallow: the test that expects it looks for it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// GetTextMetricsW measures the font the DC holds, so the control's own font is selected first, and
// the old object is put back before the DC is released.
int fontLineHeight(HWND control)
{
    HDC dc = ::GetDC(control);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return static_cast<int>(metrics.tmHeight);
}

bool isForm(HWND window) { return window && className(window) == L"TForm1"; }

// A name is cut off at 255 characters; the zeroed buffer makes a failed call give an empty string.
std::wstring className(HWND window)
{
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

std::wstring windowText(HWND window)
{
    // One character more than the length leaves room for the NUL that GetWindowTextW writes. The
    // text is then cut to the count that call returns, so no NUL stays in the string.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

RECT placeInParent(HWND window)
{
    RECT place{};
    ::GetWindowRect(window, &place);
    // Only a WS_CHILD window is mapped; a popup whose GetParent gives its owner keeps screen
    // coordinates. The RECT is mapped as its two POINTs.
    if (HWND parent = ::GetParent(window); parent && (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
        ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

HWND findDescendant(HWND parent, const wchar_t* windowClass)
{
    // Depth first in Z order: a child's subtree is searched before its next sibling, and the first
    // match in that order is returned.
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (className(child) == windowClass)
            return child;
        if (HWND found = findDescendant(child, windowClass))
            return found;
    }
    return nullptr;
}

// A memory DC receives WM_ERASEBKGND and then WM_PRINTCLIENT, so the window paints its background
// and then its content into the DIB without drawing on screen. GdiFlush makes that drawing reach
// the bits before they are read.
Snapshot::Snapshot(HWND window)
{
    RECT area{};
    ::GetClientRect(window, &area);
    m_width = area.right;
    m_height = area.bottom;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::GdiFlush();
    m_pixels.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < m_pixels.size(); ++i) {
        const std::uint32_t p = pixels[i]; // 0x00RRGGBB
        // Reorders each 0x00RRGGBB DIB pixel into COLORREF's 0x00BBGGRR, so at() compares directly
        // with RGB() and GetSysColor.
        m_pixels[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
}

COLORREF Snapshot::at(int x, int y) const
{
    // Row-major. The precondition is 0 <= x < width() and 0 <= y < height().
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

int Snapshot::darkest() const
{
    // Starts at white's 765, so a window of zero size reports 765.
    int darkest = 3 * 255;
    for (const COLORREF p : m_pixels)
        darkest = std::min(darkest, GetRValue(p) + GetGValue(p) + GetBValue(p));
    return darkest;
}

} // namespace quendrel::test
