#pragma once

// The driver of the window's cases (WindowCases.h, DrawnWindowCases.h) for
// the Qt window, offscreen: widgets found by their objectName, clicks, keys,
// mouse presses and drops as Qt events.

#include "UiTestSupport.h"
#include "WindowDriver.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace quendrel::test {

class QtDriver {
public:
    // An item is its text and the style's margins, 3 pixels either side
    // (the focus frame's margin and a pixel), and up to two pixels where the
    // view lays the text out wider than the font's advance (seen: 1 and 2).
    static constexpr int ItemPadding = 8;
    static std::string programTitle() { return "ui_tests"; }

    QtDriver();
    ~QtDriver();

    QtFakeSystem system;
    QtWindow& window() { return *m_window; }

    // The control of the layout table called name.
    template <class T = QWidget>
    T* find(const char* name) const
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Shows the page that holds widget, if a page does.
    void showPageOf(QWidget* widget);

    void click(const char* button);
    void type(const char* edit, const std::string& text);
    void showPage(const char* page);
    std::string activePage();
    Paths items(const char* list);
    bool enabled(const char* control);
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
    std::vector<SystemBox> systemBoxes() const { return m_systemBoxes; }

private:
    void open(WindowSeams seams);

    std::optional<QtWindow> m_window;
    std::size_t m_taken = 0;
    std::vector<SystemBox> m_systemBoxes;
    std::unique_ptr<QTimer> m_boxAnswerer;
};

} // namespace quendrel::test
