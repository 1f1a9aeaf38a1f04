// The Qt window as people use it: rows that fit the font drawn, long paths,
// the keyboard, files dropped from a file manager.

#include "UiTestSupport.h"

#include "Controls.h"
#include "FakeDesk.h"
#include "TestFiles.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quendrel;
using namespace quendrel::test;

namespace {

using Paths = std::vector<std::string>;

class WindowUseTest : public ::testing::Test {
protected:
    FakeDesk desk;
    QtWindow form{quietSeams(&desk)};

    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    Paths items(const QListWidget* list)
    {
        Paths paths;
        for (int i = 0; i < list->count(); ++i)
            paths.push_back(list->item(i)->text().toStdString());
        return paths;
    }

    // The control that has the focus, by its name in the table (the page
    // control's tab bar counts as the page control).
    QString focused()
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->parentWidget() == form.PageControl1)
            return form.PageControl1->objectName();
        return focus ? focus->objectName() : QStringLiteral("(none)");
    }

    // Drags the files from a file manager onto target and drops them there:
    // the events the window system delivers to the widget that takes them.
    bool drop(QWidget* target, const Paths& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        const QPoint at(target->width() / 2, target->height() / 2);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction); // never a move: the file manager keeps its files
        QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }
};

TEST_F(WindowUseTest, ListRowsAreAsHighAsTheLinesOfTheirFont)
{
    // Without SimSun a CJK font with taller lines stands in (Noto Sans CJK
    // SC: 17 pixels): "p1.exe" would lose the tail of its "p" and its dot
    // in rows of 12. The larger font stands in for any such font.
    QListWidget* list = form.ListBox1;
    list->addItems({QStringLiteral("p1.exe"), QStringLiteral("/films/电影.exe"), QStringLiteral("q.exe")});
    for (const int pixels : {0, 20}) { // the window's font, then a larger one
        SCOPED_TRACE(pixels);
        if (pixels) {
            QFont larger = list->font();
            larger.setPixelSize(pixels);
            list->setFont(larger);
        }
        QCoreApplication::processEvents();
        const QFontMetrics metrics = list->fontMetrics();
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualItemRect(list->item(i));
            EXPECT_GE(row.height(), metrics.ascent() + metrics.descent()) << i;
            EXPECT_EQ(row.top(), i * row.height()) << i; // one under the other, none overlapping
        }
    }
}

TEST_F(WindowUseTest, ALongPathScrollsItsListSideways)
{
    const std::string folder = "/home/me/Flash/" + std::string(40, 'x') + "/电影/";
    desk.dialogAnswers.emplace_back(Paths{folder + "intro.exe", "/films/a.exe"});
    form.form().SpeedButton2Click();
    QCoreApplication::processEvents();
    for (QListWidget* list : {form.ListBox1, form.ListBox2}) {
        SCOPED_TRACE(list->objectName().toStdString());
        QScrollBar* sideways = list->horizontalScrollBar();
        EXPECT_TRUE(sideways->isVisible());
        // Scrolled to its end, the list shows the end of the widest item.
        const int widest = list->fontMetrics().horizontalAdvance(list->item(0)->text());
        EXPECT_GE(sideways->maximum() + list->viewport()->width(), widest);
        sideways->setValue(sideways->maximum());
        EXPECT_GE(list->visualItemRect(list->item(0)).right(), list->viewport()->width() - 8);
    }
    form.form().SpeedButton11Click(); // 清空
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.ListBox1->horizontalScrollBar()->isVisible());
}

TEST_F(WindowUseTest, TabGoesThroughTheWindowedControlsAndCtrlTabThroughThePages)
{
    form.activateWindow();
    form.ListBox1->setFocus();
    ASSERT_TRUE(waitUntil([&] { return form.ListBox1->hasFocus(); }));

    // Tab and Shift+Tab: the lists of the page showing, the folder box, the
    // page control, round again; a Tab in the folder box is no character.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focus;
        int page;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, "ListBox2", 0},
        {Qt::Key_Tab, Qt::NoModifier, "Edit1", 0},
        {Qt::Key_Tab, Qt::NoModifier, "PageControl1", 0},
        {Qt::Key_Tab, Qt::NoModifier, "ListBox1", 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, "PageControl1", 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Edit1", 0},
        {Qt::Key_Tab, Qt::ControlModifier, "Edit1", 1},                  // a page on, from the folder box
        {Qt::Key_Tab, Qt::NoModifier, "PageControl1", 1},
        {Qt::Key_Tab, Qt::NoModifier, "ListBox3", 1},
        {Qt::Key_Tab, Qt::ControlModifier, "Memo1", 2},                   // the focus leaves the page gone
        {Qt::Key_Tab, Qt::NoModifier, "Edit1", 2},
        {Qt::Key_Tab, Qt::ControlModifier, "Edit1", 0},                   // round to the first page
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Edit1", 2}, // and back
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.focus) + " " + std::to_string(step.page));
        QWidget* from = QApplication::focusWidget();
        ASSERT_NE(from, nullptr);
        QTest::keyClick(from, step.key, step.modifiers);
        EXPECT_EQ(focused(), QString::fromLatin1(step.focus));
        EXPECT_EQ(form.PageControl1->currentIndex(), step.page);
    }
    EXPECT_EQ(form.Edit1->text(), QString());

    // A speed button takes no focus, so that no Space presses it again.
    QTest::mouseClick(form.findChild<QAbstractButton*>(QStringLiteral("SpeedButton12")), Qt::LeftButton);
    EXPECT_EQ(focused(), QStringLiteral("Edit1"));
    const auto shown = desk.shown.size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(desk.shown.size(), shown);
}

TEST_F(WindowUseTest, FilesDroppedOnAPageAreAddedAsIfChosenInItsDialog)
{
    TempDir dir;
    const std::string films = dir.file("films");
    std::filesystem::create_directory(films);
    for (const char* name : {"b.EXE", "a.exe", "intro.swf", "Menu.SWF", "notes.txt"})
        std::ofstream(films + "/" + name).put('x');
    const std::string loose = dir.file("credits.Exe");

    // On a list of "Exe --> Swf": the lists take no drop, the page does.
    for (QListWidget* list : {form.ListBox1, form.ListBox2, form.ListBox3, form.ListBox4})
        EXPECT_FALSE(list->acceptDrops() || list->viewport()->acceptDrops()) << list->objectName().toStdString();
    EXPECT_TRUE(drop(form.TabSheet1, {loose, films}));
    EXPECT_EQ(items(form.ListBox1), (Paths{loose, films + "/a.exe", films + "/b.EXE"}));
    EXPECT_EQ(items(form.ListBox2), (Paths{dir.file("credits.swf"), films + "/a.swf", films + "/b.swf"}));

    // "Swf --> Exe" its movies; "About" takes nothing.
    auto* packing = form.findChild<QWidget*>(QStringLiteral("TabSheet2"));
    form.PageControl1->setCurrentWidget(packing);
    EXPECT_TRUE(drop(packing, {films}));
    EXPECT_EQ(items(form.ListBox3), (Paths{films + "/Menu.SWF", films + "/intro.swf"}));
    EXPECT_EQ(items(form.ListBox4), (Paths{films + "/Menu.exe", films + "/intro.exe"}));
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    EXPECT_FALSE(form.TabSheet3->acceptDrops());
    EXPECT_TRUE(desk.filters.empty()); // no dialog for a drop
    EXPECT_TRUE(desk.shown.empty());

    // Anything but local files is refused.
    QMimeData text;
    text.setText(QStringLiteral("intro.exe"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.TabSheet1, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

} // namespace
