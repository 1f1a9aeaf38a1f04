#pragma once

// The driver of the window's cases (WindowCases.h, DrawnWindowCases.h) for
// the Win32 window under Wine: the real Win32Window, its boxes, dialog,
// shell and browser control answered by FakeSystem, worked with the
// messages the system sends for the mouse, the keyboard and the shell's
// drops.

#include "Win32TestSupport.h"
#include "WindowDriver.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendrel::test {

class Win32Driver {
public:
    // The list reaches two pixels past its widest text (drawn a pixel in,
    // and a pixel clear of the edge); four at the most, as always checked.
    static constexpr int ItemPadding = 4;
    static std::string programTitle() { return "win32_tests"; }

    Win32Driver();
    ~Win32Driver();

    FakeSystem system;
    FormSeams formSeams{[] { return std::chrono::year(2005) / std::chrono::July / 15; },
                        "http://127.0.0.1:1/pelmora.asp?input=brimvane"};
    std::optional<Win32Window> window;

    // The window made again and shown: at dpi, with seams (by default
    // system's) and formSeams.
    void open(int dpi = 96, std::optional<Win32Seams> seams = std::nullopt);
    HWND form() const { return window->control("Form1"); }
    // The control of the layout table called name.
    HWND find(const char* name);
    // Clicks the tab of the page that holds control, as the user does.
    void showPageOf(HWND control);
    // Posts the mouse messages to control, as the system does, and processes them.
    void mouse(HWND control, std::initializer_list<UINT> messages);

    void click(const char* button);
    void type(const char* edit, const std::string& text);
    void showPage(const char* page);
    std::string activePage();
    Paths items(const char* list);
    bool enabled(const char* control);
    // Several paths: one folder's, as the dialog gives them.
    void answer(std::optional<Paths> chosen);
    Paths filters();
    Paths takeShown();
    Paths opened();
    bool minimised();
    void restore();
    bool shows();
    bool closed();
    bool drop(const char* page, const Paths& paths);
    bool pressMovesWindow(const char* control, Press press);

    int rowConditions() const { return 2; }
    std::string rowCondition(int condition);
    int scaledItemHeight() const;
    int lineHeight(const char* list);
    std::vector<Row> rows(const char* list);
    int textWidth(const char* list, const std::string& text);
    Sideways sideways(const char* list);
    void focus(const char* control);
    std::string focused();
    void press(Key key, bool shift, bool ctrl);
    bool pageShows(const char* page);
    std::string text(const char* edit);
    bool takesDrops(const char* control);
    void useSystemBoxes();
    std::vector<SystemBox> systemBoxes() const;

private:
    class BoxAnswerer;

    int m_dpi = 96;
    std::size_t m_taken = 0;
    std::unique_ptr<BoxAnswerer> m_boxAnswerer;
};

// A dialog's answer: the folder and its names, or one full path.
std::wstring ChosenFiles(const std::wstring& folder, const std::vector<std::wstring>& names);

} // namespace quendrel::test
