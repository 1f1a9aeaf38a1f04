#pragma once

#include "win32/Win32Window.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quendrel::test {

// A box the window asked for, as MessageBoxW would have been called.
struct AskedBox {
    HWND owner;
    std::wstring text;
    std::wstring title;
    UINT style;
};

// What the open dialog was asked: the fields of OPENFILENAMEW the window sets.
struct AskedDialog {
    HWND owner;
    std::wstring filter; // with its NULs
    DWORD flags;
    DWORD bufferChars;
    bool noTitle, noFolder, noDefaultExtension, emptyFileName;
};

// Answers the window's boxes and dialog in the system's place and records
// what it was asked. A dialog answer is what GetOpenFileNameW writes to its
// buffer ("C:\\films\0a.exe\0b.exe\0"), or nothing for a cancel; an
// empty queue cancels. Each box is checked as it comes: owned by the form
// window, the program's name as its title, one OK button and no icon or the
// error icon; and so is each dialog: owned by the form window, OpenDialog1's
// options, no title, folder or default extension, an empty file name.
struct FakeSystem {
    HWND form = nullptr; // the form window, once made; until then any form window owns them
    std::vector<AskedBox> boxes;
    std::vector<std::string> shown; // each box in order: "message: ..." or "error: ..." (the error icon)
    std::vector<AskedDialog> dialogs;
    std::deque<std::optional<std::wstring>> dialogAnswers;
    std::vector<std::pair<HWND, std::wstring>> opened;
    // The browser control that WebBrowser1 was sent with, while the window
    // that made it lives, and each address it was sent to.
    IWebBrowser2* browser = nullptr;
    std::vector<std::wstring> navigated;

    Win32Seams seams(int dpi = 96);
    void answer(std::optional<std::wstring> buffer) { dialogAnswers.push_back(std::move(buffer)); }
};

// Processes the thread's messages until done() holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Processes the messages that are already waiting.
void pumpPending();

// The height of the lines (tmHeight) of the font the control draws with,
// as the system draws it: a font that stands in for SimSun has its own.
int fontLineHeight(HWND control);

// Whether window is a form window (of the class TForm1).
bool isForm(HWND window);

// The window's class name and text.
std::wstring className(HWND window);
std::wstring windowText(HWND window);
// The window's place in its parent's client area (for a top-level window: on the screen).
RECT placeInParent(HWND window);
// The first descendant of parent of the window class, or nullptr.
HWND findDescendant(HWND parent, const wchar_t* windowClass);

// The window's client area as it paints itself (WM_PRINTCLIENT) into a bitmap.
class Snapshot {
public:
    explicit Snapshot(HWND window);
    COLORREF at(int x, int y) const;
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The lowest brightness (R + G + B) of any pixel: how dark the darkest ink is.
    int darkest() const;

private:
    int m_width = 0, m_height = 0;
    std::vector<COLORREF> m_pixels;
};

} // namespace quendrel::test
