#include "UiTestSupport.h"

#include "BatchRuns.h"
#include "Controls.h"
#include "FakeDesk.h"
#include "JobCommands.h"
#include "JobTexts.h"
#include "TestFiles.h"
#include "WebLinks.h"

#include <QFileDialog>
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

#include <filesystem>
#include <optional>

using namespace quendrel;
using namespace quendrel::test;

namespace {

using Paths = std::vector<std::string>;

constexpr int FullHeight = -1; // an alLeft or alRight control: as high as its parent

class MainWindowTest : public ::testing::Test {
protected:
    FakeDesk desk;
    std::vector<QUrl> opened;
    QtWindow form{quietSeams(&desk, &opened)};

    void SetUp() override
    {
        // The status line in the order of the messages around it.
        QObject::connect(form.Panel1, &Panel::captionChanged,
                         [this](const QString& caption) { desk.status(caption.toStdString()); });
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    template <class T = QWidget>
    T* find(const QString& name)
    {
        T* found = form.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The page of the page control that holds widget, if any.
    QWidget* pageOf(QWidget* widget)
    {
        for (QWidget* w = widget; w && w != &form; w = w->parentWidget())
            if (form.PageControl1->indexOf(w) >= 0)
                return w;
        return nullptr;
    }

    // The control's parent in the table's sense: a page belongs to its page control.
    QString parentName(QWidget* widget)
    {
        if (form.PageControl1->indexOf(widget) >= 0)
            return form.PageControl1->objectName();
        return widget->parentWidget()->objectName();
    }

    void showPageOf(QWidget* widget)
    {
        if (QWidget* page = pageOf(widget)) {
            form.PageControl1->setCurrentWidget(page);
            QCoreApplication::processEvents();
        }
    }

    // Presses a button as the user does: on its page, with the mouse.
    void click(const char* name)
    {
        auto* button = find<QAbstractButton>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        showPageOf(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void answer(Paths chosen) { desk.dialogAnswers.emplace_back(std::move(chosen)); }
};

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

Paths items(const QListWidget* list)
{
    Paths paths;
    for (int i = 0; i < list->count(); ++i)
        paths.push_back(list->item(i)->text().toStdString());
    return paths;
}

TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem)
{
    struct Expected {
        const char* name;
        const char* parent;
        std::optional<QRect> place; // height FullHeight: the parent's
        std::optional<QString> caption;
        bool enabled;
        bool hidden;
    };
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
    EXPECT_EQ(form.geometry(), QRect(207, 101, 490, 407));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_EQ(form.PageControl1->count(), 3);

    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.name);
        QWidget* control = find(QString::fromLatin1(expected.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(parentName(control), QString::fromLatin1(expected.parent));
        EXPECT_EQ(control->isEnabled(), expected.enabled);
        if (form.PageControl1->indexOf(control) < 0) { // the page control shows and hides its pages itself
            EXPECT_EQ(control->isHidden(), expected.hidden);
        }
        if (expected.caption) {
            EXPECT_EQ(captionOf(control), *expected.caption);
        }
        if (expected.place) {
            showPageOf(control);
            QRect place = *expected.place;
            if (place.height() == FullHeight)
                place.setHeight(control->parentWidget()->height());
            EXPECT_EQ(control->geometry(), place);
        }
    }
    // A page sits 4 pixels inside the page control on either side, so that
    // ListBox2 (alRight, width 193) begins at 289.
    EXPECT_EQ(form.TabSheet1->width(), 482);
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
        QWidget* control = expected.name == QLatin1String("Form1") ? &form : find(QString::fromLatin1(expected.name));
        EXPECT_EQ(control->palette().color(expected.role), expected.colour) << expected.name;
    }

    // The form's font shows Chinese, from SimSun or the CJK font standing in.
    const QFontInfo formFont(form.font());
    EXPECT_EQ(formFont.pixelSize(), 12);
    EXPECT_TRUE(QFontDatabase::writingSystems(formFont.family()).contains(QFontDatabase::SimplifiedChinese))
        << formFont.family().toStdString();
    const auto speedButtons = form.findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^SpeedButton")));
    EXPECT_EQ(speedButtons.size(), 14);
    for (auto* button : speedButtons) {
        const bool systemFont = button->objectName() == QLatin1String("SpeedButton3") ||
                                button->objectName() == QLatin1String("SpeedButton13");
        EXPECT_EQ(QFontInfo(button->font()).pixelSize(), systemFont ? 16 : 12) << button->objectName().toStdString();
        EXPECT_EQ(button->font().bold(), systemFont) << button->objectName().toStdString();
        EXPECT_TRUE(button->autoRaise()) << button->objectName().toStdString(); // flat
    }

    for (auto* list : {form.ListBox1, form.ListBox2, form.ListBox3, form.ListBox4}) {
        EXPECT_EQ(list->frameShape(), QFrame::Box);
        EXPECT_EQ(list->frameShadow(), QFrame::Plain);
        EXPECT_EQ(list->lineWidth(), 1);
    }

    auto* status = find<Panel>(QStringLiteral("Panel1"));
    EXPECT_EQ(status->captionAlignment(), Qt::AlignLeft);
    EXPECT_EQ(find<Panel>(QStringLiteral("Panel2"))->captionAlignment(), Qt::AlignHCenter);
    form.form().SetStatus(texts::DoneStatus);
    EXPECT_EQ(status->caption(), QStringLiteral(" 转换完成"));
}

TEST_F(MainWindowTest, EveryBoundButtonRunsItsOperation)
{
    TempDir dir;
    const std::string notes = dir.file("notes.exe");
    writeFile(notes, bytesOf("an ordinary program"));
    const std::string movie = dir.file("intro.swf");
    writeFile(movie, patternBytes(100, 1));
    const std::string player = dir.file("player.exe");
    writeFile(player, patternBytes(50, 2));

    answer({notes});
    click("SpeedButton2"); // 打开exe
    EXPECT_EQ(desk.filters, Paths{texts::ProjectorFilter});
    EXPECT_EQ(items(form.ListBox1), Paths{notes});
    EXPECT_EQ(items(form.ListBox2), Paths{dir.file("notes.swf")});

    click("SpeedButton1"); // 转换
    EXPECT_EQ(desk.shown, (Paths{"message: 文件类型错误!", "status:  转换完成"}));

    desk.shown.clear();
    form.Edit1->setText(QStringLiteral("/myflash/"));
    click("SpeedButton12"); // 重设置存放路径
    EXPECT_EQ(desk.shown, Paths{std::string("message: ") + texts::RetargetWarning});
    EXPECT_EQ(items(form.ListBox2), Paths{"/myflash/notes.swf"});

    click("SpeedButton11"); // 清空
    EXPECT_EQ(form.ListBox1->count(), 0);
    EXPECT_EQ(form.ListBox2->count(), 0);

    answer({movie});
    click("SpeedButton6"); // 打开swf
    EXPECT_EQ(desk.filters.back(), texts::MovieFilter);
    EXPECT_EQ(items(form.ListBox3), Paths{movie});
    EXPECT_EQ(items(form.ListBox4), Paths{dir.file("intro.exe")});

    answer({player});
    click("SpeedButton14"); // 指定Flash播放器
    EXPECT_EQ(desk.filters.back(), texts::PlayerFilter);
    EXPECT_EQ(form.form().PlayerPath, player);
    EXPECT_TRUE(form.SpeedButton4->isEnabled());

    desk.shown.clear();
    click("SpeedButton4"); // 转换
    EXPECT_EQ(desk.shown, (Paths{"status:  正在转换...", "status:  转换完成"}));
    EXPECT_EQ(readFile(dir.file("intro.exe")).size(), 50u + 100u + 8u);

    click("SpeedButton15"); // 清空
    EXPECT_EQ(form.ListBox3->count(), 0);
    EXPECT_EQ(form.ListBox4->count(), 0);

    click("SpeedButton16"); // 我的主页
    click("SpeedButton8");  // 到★Harvilo★冲浪去
    EXPECT_EQ(opened, (std::vector<QUrl>(2, QUrl(QStringLiteral("http://www.harvilo.example/?input=brimvane")))));

    // The headings look like buttons and never react.
    const auto before = desk.shown.size();
    for (const char* heading : {"SpeedButton5", "SpeedButton7"}) {
        click(heading);
        EXPECT_FALSE(find(QString::fromLatin1(heading))->isEnabled());
    }
    EXPECT_EQ(desk.shown.size(), before);
    EXPECT_EQ(desk.filters.size(), 3u);

    click("SpeedButton13"); // _
    EXPECT_TRUE(form.isMinimized());
    form.showNormal();
    click("SpeedButton3"); // X
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainWindowTest, BothConversionsFromTheButtons)
{
    TempDir dir;
    const std::string player = dir.file("player.exe");
    writeFile(player, patternBytes(4000, 3));
    const Paths movies{dir.file("a.swf"), dir.file("b.swf")};
    writeFile(movies[0], patternBytes(70000, 4));
    writeFile(movies[1], patternBytes(1, 5));

    answer({player});
    click("SpeedButton14");
    answer(movies);
    click("SpeedButton6");
    click("SpeedButton4");
    ASSERT_TRUE(exists(dir.file("a.exe")));
    ASSERT_TRUE(exists(dir.file("b.exe")));

    const std::string out = dir.file("out") + "/";
    std::filesystem::create_directory(dir.file("out"));
    answer({dir.file("a.exe"), dir.file("b.exe")});
    click("SpeedButton2");
    form.Edit1->setText(QString::fromStdString(out));
    click("SpeedButton12");
    EXPECT_EQ(items(form.ListBox2), (Paths{out + "a.swf", out + "b.swf"}));
    desk.shown.clear();
    click("SpeedButton1");
    EXPECT_EQ(readFile(out + "a.swf"), readFile(movies[0]));
    EXPECT_EQ(readFile(out + "b.swf"), readFile(movies[1]));
    EXPECT_EQ(desk.shown, (Paths{"status:  正在转换中...", "status:  正在转换中...", "status:  转换完成"}));
}

TEST_F(MainWindowTest, RetargetingMovesTheTargetsOfThePageShowing)
{
    answer({"/films/a.exe"});
    click("SpeedButton2");
    answer({"/films/m.swf"});
    click("SpeedButton6");

    const struct {
        int page;
        const char* folder;
        Paths extractionTargets, packingTargets;
    } steps[] = {
        {1, "/out1/", {"/films/a.swf"}, {"/out1/m.exe"}}, // "Swf --> Exe"
        {2, "/out2/", {"/films/a.swf"}, {"/out2/m.exe"}}, // "About"
        {0, "/out3/", {"/out3/a.swf"}, {"/out2/m.exe"}},  // "Exe --> Swf"
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.page);
        form.PageControl1->setCurrentIndex(step.page);
        form.Edit1->setText(QString::fromLatin1(step.folder));
        click("SpeedButton12");
        EXPECT_EQ(items(form.ListBox2), step.extractionTargets);
        EXPECT_EQ(items(form.ListBox4), step.packingTargets);
    }
    EXPECT_EQ(items(form.ListBox1), Paths{"/films/a.exe"});
    EXPECT_EQ(items(form.ListBox3), Paths{"/films/m.swf"});
}

TEST_F(MainWindowTest, PackingConvertEnabledOnceAPlayerIsChosen)
{
    EXPECT_FALSE(form.SpeedButton4->isEnabled());
    click("SpeedButton14"); // cancelled
    EXPECT_FALSE(form.SpeedButton4->isEnabled());
    answer({"/players/flash.exe"});
    click("SpeedButton14");
    EXPECT_TRUE(form.SpeedButton4->isEnabled());
    click("SpeedButton15"); // 清空
    EXPECT_TRUE(form.SpeedButton4->isEnabled());
    click("SpeedButton14"); // cancelled again
    EXPECT_TRUE(form.SpeedButton4->isEnabled());
    EXPECT_EQ(form.form().PlayerPath, "/players/flash.exe");
}

TEST_F(MainWindowTest, FileErrorShowsTheErrorBoxAndTheWindowGoesOn)
{
    TempDir dir;
    const std::string first = dir.file("first.exe");
    writeFile(first, concat({patternBytes(10, 6), patternBytes(20, 7), trailer(20)}));
    const std::string missing = dir.file("missing.exe");
    answer({first, missing, first});
    click("SpeedButton2");

    std::vector<SeenBox> boxes;
    answerBoxes(boxes);
    click("SpeedButton1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdString("Cannot open file " + missing + "."));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(boxes[0].title, QStringLiteral("ui_tests"));
    // The run stopped at the failing pair: the first movie is there, the end text is not.
    EXPECT_TRUE(exists(dir.file("first.swf")));
    EXPECT_EQ(desk.shown, Paths{"status:  正在转换中..."});

    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ListBox1->count(), 3);
    click("SpeedButton11");
    EXPECT_EQ(form.ListBox1->count(), 0);
}

TEST_F(MainWindowTest, AnyMouseButtonOnTheTitlePanelMovesTheWindow)
{
    Panel* title = find<Panel>(QStringLiteral("Panel2"));
    ASSERT_NE(title, nullptr);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button);
        const QPoint start = form.pos();
        const QPointF at(200, 15); // between the title's buttons
        const QPointF to = at + QPointF(30, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, title->mapToGlobal(at), button, button, Qt::ShiftModifier);
        QCoreApplication::sendEvent(title, &press);
        QMouseEvent move(QEvent::MouseMove, to, title->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(title, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, title->mapToGlobal(to), button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(title, &release);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.pos(), start + QPoint(30, 20));
        // Once the button is up, the window stays put.
        QMouseEvent later(QEvent::MouseMove, at, title->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(title, &later);
        EXPECT_EQ(form.pos(), start + QPoint(30, 20));
    }
}

} // namespace
