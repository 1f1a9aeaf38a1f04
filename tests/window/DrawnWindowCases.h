#pragma once

// The window's cases where a renderer draws it (Qt, Win32): rows that fit
// the font drawn, long paths, the keyboard, the system's boxes. What the
// drivers offer for them is in WindowDriver.h.

#include "WindowCases.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace quendrel::test {

template <class Driver>
class DrawnWindowUse : public WindowUse<Driver> {};

TYPED_TEST_SUITE_P(DrawnWindowUse);

TYPED_TEST_P(DrawnWindowUse, ListRowsAreAsHighAsTheLinesOfTheirFont)
{
    // Without SimSun a CJK font with taller lines stands in (Noto Sans CJK
    // SC: 17 pixels): "p1.exe" would lose the tail of its "p" and read
    // "n1 exe" in rows of 12.
    auto& w = this->window;
    for (int condition = 0; condition < w.rowConditions(); ++condition) {
        SCOPED_TRACE(w.rowCondition(condition));
        w.answer(Paths{Films + "p1.exe", Films + "电影.exe"});
        w.click("SpeedButton2");
        w.answer(Paths{Films + "q.swf", Films + "电影.swf"});
        w.click("SpeedButton6");
        for (const char* list : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"}) {
            SCOPED_TRACE(list);
            const int height = std::max(w.lineHeight(list), w.scaledItemHeight());
            const std::vector<Row> rows = w.rows(list);
            ASSERT_GE(rows.size(), 2u);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i].height, height) << i;
                EXPECT_EQ(rows[i].top, static_cast<int>(i) * height) << i; // one under the other
            }
        }
    }
}

TYPED_TEST_P(DrawnWindowUse, ALongPathScrollsItsListSideways)
{
    auto& w = this->window;
    const std::string folder = Films + "Flash" + Separator + std::string(40, 'x') + Separator + "电影" + Separator;
    w.answer(Paths{folder + "intro.exe", folder + "b.exe"});
    w.click("SpeedButton2");
    for (const char* list : {"ListBox1", "ListBox2"}) {
        SCOPED_TRACE(list);
        const int widest = w.textWidth(list, w.items(list).front());
        const Sideways sideways = w.sideways(list);
        EXPECT_TRUE(sideways.barShows);
        EXPECT_GE(sideways.reach, widest);
        EXPECT_LE(sideways.reach, widest + TypeParam::ItemPadding);
        // Scrolled to its end, the list shows the end of the widest item.
        EXPECT_LE(sideways.endShown, sideways.viewWidth);
        EXPECT_GE(sideways.endShown, sideways.viewWidth - 8);
    }
    // An empty list needs no scroll bar, nor do items that fit.
    w.click("SpeedButton11"); // 清空
    EXPECT_FALSE(w.sideways("ListBox1").barShows);
    EXPECT_EQ(w.sideways("ListBox1").reach, 0);
    w.answer(Paths{Films + "a.exe"});
    w.click("SpeedButton2");
    EXPECT_FALSE(w.sideways("ListBox1").barShows);
}

TYPED_TEST_P(DrawnWindowUse, TabGoesThroughTheWindowedControlsAndCtrlTabThroughThePages)
{
    auto& w = this->window;
    w.focus("ListBox1");
    // Tab and Shift+Tab: the lists of the page showing, the folder box, the
    // page control, round again; a Tab in the folder box is no character.
    const struct {
        bool shift, ctrl;
        const char* focus;
        const char* page;
    } steps[] = {
        {false, false, "ListBox2", ExtractionPage},
        {false, false, "Edit1", ExtractionPage},
        {false, false, PageControlName, ExtractionPage},
        {false, false, "ListBox1", ExtractionPage},
        {true, false, PageControlName, ExtractionPage},
        {true, false, "Edit1", ExtractionPage},
        {false, true, "Edit1", PackingPage}, // a page on, from the folder box
        {false, false, PageControlName, PackingPage},
        {false, false, "ListBox3", PackingPage},
        {false, true, "Memo1", AboutPage}, // the focus leaves the page gone
        {false, false, "Edit1", AboutPage},
        {false, true, "Edit1", ExtractionPage}, // round to the first page
        {true, true, "Edit1", AboutPage},       // and back
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.focus) + " " + step.page);
        w.press(Key::Tab, step.shift, step.ctrl);
        EXPECT_EQ(w.focused(), step.focus);
        EXPECT_EQ(w.activePage(), step.page);
        EXPECT_TRUE(w.pageShows(step.page));
    }
    EXPECT_EQ(w.text("Edit1"), ""); // no tab character typed
}

TYPED_TEST_P(DrawnWindowUse, ASpeedButtonTakesNoFocus)
{
    // So that no Space presses it again. "重设置存放路径" with an empty
    // folder box shows two boxes each time it runs.
    auto& w = this->window;
    w.focus("ListBox1");
    w.click("SpeedButton12");
    EXPECT_EQ(w.takeShown().size(), 2u);
    EXPECT_EQ(w.focused(), "ListBox1");
    w.press(Key::Space, false, false);
    EXPECT_TRUE(w.takeShown().empty());
}

TYPED_TEST_P(DrawnWindowUse, OnlyTheConversionPagesTakeFiles)
{
    // A drop on a list comes to its page: the lists take none themselves.
    auto& w = this->window;
    for (const char* name : {ExtractionPage, PackingPage, AboutPage, "ListBox1", "ListBox2", "ListBox3", "ListBox4"}) {
        const bool takes = std::string_view(name) == ExtractionPage || std::string_view(name) == PackingPage;
        EXPECT_EQ(w.takesDrops(name), takes) << name;
    }
}

TYPED_TEST_P(DrawnWindowUse, TheSystemsBoxesAreScreenCentredWithOneOkButton)
{
    auto& w = this->window;
    w.useSystemBoxes();
    TempDir dir;
    const std::string missing = dir.file("missing.exe");
    w.answer(Paths{missing});
    w.click("SpeedButton2");
    w.click("SpeedButton12"); // the warning, then the example: Edit1 is empty
    w.click("SpeedButton1");  // the error box
    const std::vector<SystemBox> boxes = w.systemBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, texts::RetargetWarning);
    EXPECT_EQ(boxes[1].text, NativePaths::FolderExampleMessage);
    EXPECT_EQ(boxes[2].text, "Cannot open file " + missing + ".");
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const SystemBox& box = boxes[i];
        EXPECT_EQ(box.title, TypeParam::programTitle());
        EXPECT_EQ(box.buttons, Paths{"OK"});
        EXPECT_EQ(box.icon, i == 2); // the error box alone
        // Centred to within a pixel each way (the doubled centres agree to 2).
        EXPECT_LE(std::abs((2 * box.place.left + box.place.width) - (2 * box.screen.left + box.screen.width)), 2);
        EXPECT_LE(std::abs((2 * box.place.top + box.place.height) - (2 * box.screen.top + box.screen.height)), 2);
    }
    EXPECT_TRUE(w.shows());
}

REGISTER_TYPED_TEST_SUITE_P(DrawnWindowUse, ListRowsAreAsHighAsTheLinesOfTheirFont, ALongPathScrollsItsListSideways,
                            TabGoesThroughTheWindowedControlsAndCtrlTabThroughThePages, ASpeedButtonTakesNoFocus,
                            OnlyTheConversionPagesTakeFiles, TheSystemsBoxesAreScreenCentredWithOneOkButton);

} // namespace quendrel::test
