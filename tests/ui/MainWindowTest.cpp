// The Qt window's widgets as the layout table makes them: places,
// captions, colours and fonts.

#include "QtDriver.h"

#include "ui/Controls.h"

#include <QImage>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

using namespace quendrel;
using namespace quendrel::test;

namespace {

constexpr int FullHeight = -1; // an alLeft or alRight control: as high as its parent

// Each test gets a fresh QtDriver, which shows the window in its constructor. The members are
// initialised in declaration order, so driver must stay first: form and pages are read from it.
class MainWindowTest : public ::testing::Test {
protected:
    QtDriver driver;
    QtWindow& form = driver.window();
    QTabWidget* pages = driver.find<QTabWidget>(PageControlName);

    // Table names are ASCII, so converting them to Latin-1 loses nothing. The temporary QByteArray
    // lives until the end of the full expression, so constData() stays valid for the whole call.
    template <class T = QWidget>
    T* find(const QString& name)
    {
        return driver.find<T>(name.toLatin1().constData());
    }

    // The control's parent in the table's sense: a page belongs to its page control.
    QString parentName(QWidget* widget)
    {
        // A page added to a QTabWidget is reparented into the tab widget's inner QStackedWidget,
        // so parentWidget() would name that stack; any widget the tab widget indexes is reported
        // under the page control's name instead.
        if (pages->indexOf(widget) >= 0)
            return pages->objectName();
        return widget->parentWidget()->objectName();
    }
};

// The first and last columns where the panel's own painting (its caption,
// not its children nor its bevel) differs from its colour.
std::pair<int, int> inkColumns(QWidget& panel)
{
    // Only the window background is rendered, without DrawChildren, so the title buttons and list
    // boxes inside a panel leave no ink.
    QImage image(panel.size(), QImage::Format_RGB32);
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QRgb background = panel.palette().color(QPalette::Window).rgb();
    // If no pixel differs, left stays at the width and right at -1, so left > right; the caller's
    // ASSERT_LT stops on that.
    int left = image.width(), right = -1;
    // The 2-pixel margin on every edge keeps the frame's pixels out of the scan.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// The casts are tried in order, with the custom Panel first. A page is recognised by its parent
// being the stack inside a QTabWidget, and its caption is its tab text. Anything else, such as a
// QListWidget, yields an empty string, which is why the list boxes expect QString().
QString captionOf(QWidget* widget)
{
    if (auto* panel = qobject_cast<Panel*>(widget))
        return panel->caption();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* memo = qobject_cast<QTextEdit*>(widget))
        return memo->toPlainText();
    if (auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget()))
        if (auto* pages = qobject_cast<QTabWidget*>(stack->parentWidget()))
            return pages->tabText(pages->indexOf(widget));
    return {};
}

// Each row gives a control's expected parent, place, caption, enabled flag and hidden flag; a
// std::nullopt place or caption skips that check for the row, while an empty QString() requires an
// empty caption, as for the list boxes and Edit1.
TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem)
{
    struct Expected {
        const char* name;
        const char* parent;
        // A page has no place because the page control sizes it, and WebBrowser1 and OpenDialog1
        // have none to check.
        std::optional<QRect> place; // height FullHeight: the parent's
        std::optional<QString> caption;
        bool enabled;
        bool hidden;
    };
    // The leading four spaces are part of the caption and are compared exactly.
    const QString status = QStringLiteral("    http://www.harvilo.example");
    // clang-format off
    const Expected controls[] = {
        {"Panel2",        "Form1",        QRect(0, 0, 490, 33),      QStringLiteral("Harvilo-----Quendrel v1.0"), true, false},
        {"SpeedButton3",  "Panel2",       QRect(455, 3, 33, 28),     QStringLiteral("X"),               true,  false},
        {"SpeedButton13", "Panel2",       QRect(421, 3, 33, 28),     QStringLiteral("_"),               true,  false},
        {"SpeedButton16", "Panel2",       QRect(2, 2, 87, 28),       QStringLiteral("我的主页"),        true,  false},
        {"PageControl1",  "Form1",        QRect(0, 33, 490, 325),    std::nullopt,                      true,  false},
        {"TabSheet1",     "PageControl1", std::nullopt,              QStringLiteral("Exe --> Swf"),     true,  false},
        {"ListBox1",      "TabSheet1",    QRect(0, 0, 184, FullHeight),   QString(),                    true,  false},
        {"ListBox2",      "TabSheet1",    QRect(289, 0, 193, FullHeight), QString(),                    true,  false},
        {"SpeedButton5",  "TabSheet1",    QRect(192, 8, 89, 49),     QStringLiteral("Exe 转 Swf"),      false, false},
        {"SpeedButton2",  "TabSheet1",    QRect(200, 64, 73, 33),    QStringLiteral("打开exe"),         true,  false},
        {"SpeedButton1",  "TabSheet1",    QRect(200, 112, 73, 33),   QStringLiteral("转换"),            true,  false},
        {"SpeedButton11", "TabSheet1",    QRect(200, 160, 73, 33),   QStringLiteral("清空"),            true,  false},
        {"TabSheet2",     "PageControl1", std::nullopt,              QStringLiteral("Swf --> Exe"),     true,  true},
        {"ListBox3",      "TabSheet2",    QRect(0, 0, 184, FullHeight),   QString(),                    true,  false},
        {"ListBox4",      "TabSheet2",    QRect(289, 0, 193, FullHeight), QString(),                    true,  false},
        {"SpeedButton7",  "TabSheet2",    QRect(192, 8, 89, 49),     QStringLiteral("Swf 转 Exe"),      false, false},
        {"SpeedButton6",  "TabSheet2",    QRect(200, 64, 73, 33),    QStringLiteral("打开swf"),         true,  false},
        {"SpeedButton4",  "TabSheet2",    QRect(200, 112, 73, 33),   QStringLiteral("转换"),            false, false},
        {"SpeedButton14", "TabSheet2",    QRect(188, 160, 97, 33),   QStringLiteral("指定Flash播放器"), true,  false},
        {"SpeedButton15", "TabSheet2",    QRect(200, 208, 73, 33),   QStringLiteral("清空"),            true,  false},
        {"TabSheet3",     "PageControl1", std::nullopt,              QStringLiteral("About"),           true,  true},
        {"SpeedButton8",  "TabSheet3",    QRect(112, 40, 257, 33),   QStringLiteral("到★Harvilo★冲浪去"), true, false},
        {"Memo1",         "TabSheet3",    QRect(112, 88, 313, 129),  std::nullopt,                      true,  false},
        {"Panel3",        "TabSheet3",    QRect(8, 88, 465, 201),    QString(),                         true,  true},
        {"WebBrowser1",   "Panel3",       std::nullopt,              std::nullopt,                      true,  false},
        {"Panel1",        "Form1",        QRect(0, 358, 490, 49),    status,                            true,  false},
        {"SpeedButton12", "Panel1",       QRect(216, 11, 92, 25),    QStringLiteral("重设置存放路径"),  true,  false},
        {"Edit1",         "Panel1",       QRect(312, 13, 173, 20),   QString(),                         true,  false},
        {"OpenDialog1",   "Form1",        std::nullopt,              std::nullopt,                      true,  true},
    };
    // clang-format on

    EXPECT_EQ(form.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    // The window is frameless and has a fixed place on the screen: 490 by 407 at (207, 101).
    EXPECT_EQ(form.geometry(), QRect(207, 101, 490, 407));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // TabSheet1 is the page shown at start, and all three pages are present.
    EXPECT_EQ(pages->currentWidget(), find(QStringLiteral("TabSheet1")));
    EXPECT_EQ(pages->count(), 3);

    for (const Expected& expected : controls) {
        // Every failure inside the loop is tagged with the control's name.
        SCOPED_TRACE(expected.name);
        QWidget* control = find(QString::fromLatin1(expected.name));
        // This stops at a missing control, because every line after it dereferences the pointer.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(parentName(control), QString::fromLatin1(expected.parent));
        EXPECT_EQ(control->isEnabled(), expected.enabled);
        if (pages->indexOf(control) < 0) { // the page control shows and hides its pages itself
            // isHidden() reports only the widget's own hide flag, not a hidden ancestor. So
            // WebBrowser1 expects false even though its parent Panel3 expects true.
            EXPECT_EQ(control->isHidden(), expected.hidden);
        }
        if (expected.caption) {
            EXPECT_EQ(captionOf(control), *expected.caption);
        }
        if (expected.place) {
            // The control's page is made current and events are processed before measuring. This
            // way controls on TabSheet2 and TabSheet3 are read from a page that is shown.
            driver.showPageOf(control);
            QRect place = *expected.place;
            // For example, ListBox1's QRect(0, 0, 184, -1) becomes (0, 0, 184, h), where h is
            // TabSheet1's current height.
            if (place.height() == FullHeight)
                place.setHeight(control->parentWidget()->height());
            EXPECT_EQ(control->geometry(), place);
        }
    }
    // A page sits 4 pixels inside the page control on either side, so that
    // ListBox2 (alRight, width 193) begins at 289.
    EXPECT_EQ(find(QStringLiteral("TabSheet1"))->width(), 482);
}

TEST_F(MainWindowTest, ColoursFontsAndListBoxes)
{
    struct Colour {
        const char* name;
        QPalette::ColorRole role;
        QColor colour;
    };
    const QColor formColour(198, 221, 34); // 2284998
    const Colour colours[] = {
        {"Form1", QPalette::Window, formColour},          {"Panel2", QPalette::Window, QColor(221, 198, 34)},
        {"Panel1", QPalette::Window, formColour},         {"Panel3", QPalette::Window, formColour},
        {"Memo1", QPalette::Base, formColour},            {"ListBox1", QPalette::Base, Qt::white},
        {"ListBox2", QPalette::Base, Qt::white},          {"ListBox3", QPalette::Base, Qt::white},
        {"ListBox4", QPalette::Base, Qt::white},          {"SpeedButton3", QPalette::ButtonText, Qt::black},
        {"SpeedButton13", QPalette::ButtonText, Qt::black},
    };
    for (const Colour& expected : colours) {
        // The window is taken directly rather than looked up among its children by name.
        QWidget* control = expected.name == QLatin1String("Form1") ? &form : find(QString::fromLatin1(expected.name));
        // Edit areas (the memo and the list boxes) are checked by their Base role, panels by
        // Window, and the two title buttons by ButtonText.
        EXPECT_EQ(control->palette().color(expected.role), expected.colour) << expected.name;
    }

    // The form's font shows Chinese, from SimSun or the CJK font standing in.
    const QFontInfo formFont(form.font());
    // QFontInfo reports the font actually resolved on this system, so this is the size that is
    // drawn, not only the size asked for.
    EXPECT_EQ(formFont.pixelSize(), 12);
    EXPECT_TRUE(QFontDatabase::writingSystems(formFont.family()).contains(QFontDatabase::SimplifiedChinese))
        << formFont.family().toStdString();
    // All children whose names start with "SpeedButton" are matched. The table lists 14 of them: 1
    // to 8 and 11 to 16, with no 9 or 10.
    const auto speedButtons = form.findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^SpeedButton")));
    EXPECT_EQ(speedButtons.size(), 14);
    for (auto* button : speedButtons) {
        // Only the two title-bar buttons, captioned "X" and "_", use a bold 16-pixel font; all
        // other speed buttons use 12 pixels and are not bold.
        const bool systemFont = button->objectName() == QLatin1String("SpeedButton3") ||
                                button->objectName() == QLatin1String("SpeedButton13");
        EXPECT_EQ(QFontInfo(button->font()).pixelSize(), systemFont ? 16 : 12) << button->objectName().toStdString();
        EXPECT_EQ(button->font().bold(), systemFont) << button->objectName().toStdString();
        EXPECT_TRUE(button->autoRaise()) << button->objectName().toStdString(); // flat
    }

    // Every list box has a plain, unshaded frame one pixel wide.
    for (const char* name : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"}) {
        auto* list = driver.find<QListWidget>(name);
        EXPECT_EQ(list->frameShape(), QFrame::Box);
        EXPECT_EQ(list->frameShadow(), QFrame::Plain);
        EXPECT_EQ(list->lineWidth(), 1);
    }

    // The status line's caption from the left, the title's in the middle.
    const struct {
        const char* name;
        bool centred;
    } captions[] = {{"Panel1", false}, {"Panel2", true}};
    for (const auto& c : captions) {
        SCOPED_TRACE(c.name);
        // Ink is measured per panel from its rendered image, so the result holds whatever font was
        // resolved.
        const auto [left, right] = inkColumns(*find(QString::fromLatin1(c.name)));
        // No ink at all leaves left above right; the checks below need at least two inked columns.
        ASSERT_LT(left, right);
        const int middle = (left + right) / 2;
        const int width = find(QString::fromLatin1(c.name))->width();
        // Both panels are 490 wide. Panel2's ink middle must lie within 242 to 248, that is 245 ±
        // 3. Panel1's middle must lie left of 245 - 50 = 195.
        if (c.centred)
            EXPECT_LE(std::abs(middle - width / 2), 3);
        else
            EXPECT_LT(middle, width / 2 - 50);
    }
}

} // namespace
