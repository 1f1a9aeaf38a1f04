#include "UiTestSupport.h"

#include "Controls.h"
#include "JobCommands.h"
#include "JobTexts.h"
#include "MessageBoxes.h"
#include "PathRules.h"
#include "QtDesk.h"
#include "TestFiles.h"
#include "Unit1.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using namespace quendrel;
using namespace quendrel::test;

namespace {

TEST(ErrorText, FullStopWhenTheLastCharacterSortsAfterTheDot)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Cannot open file /films/intro.exe", "Cannot open file /films/intro.exe."},
        {"Stream read error", "Stream read error."},
        {"ends in a dot.", "ends in a dot."},
        {"文件类型错误!", "文件类型错误!"},  // "!" sorts before "."
        {"a path/", "a path/."},           // "/" sorts just after "."
        {"a dash-", "a dash-"},            // "-" just before
        {"trailing space ", "trailing space "},
        {"路径", "路径."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithFullStop(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST(ErrorText, DefaultTitleIsTheProgramNameLoweredAfterItsFirstCharacter)
{
    const struct {
        const char* fileName;
        const char* title;
    } cases[] = {
        {"quendrel", "quendrel"},     {"Quendrel.exe", "Quendrel"}, {"QUENDREL.EXE", "Quendrel"},
        {"Project1.exe", "Project1"}, {"my.app.exe", "my"},         {"ui_tests", "ui_tests"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultTitle(QString::fromUtf8(c.fileName)), QString::fromUtf8(c.title)) << c.fileName;
}

class RealDeskTest : public ::testing::Test {
protected:
    WindowSeams seams = quietSeams(nullptr); // the window's own Desk
    TForm1 form{seams};

    void SetUp() override
    {
        PlayerPath.clear();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override { PlayerPath.clear(); }
};

TEST_F(RealDeskTest, MessagesComeInScreenCentredBoxesWithoutIcon)
{
    std::vector<SeenBox> boxes;
    answerBoxes(boxes, 2);
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("SpeedButton12")), Qt::LeftButton);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(texts::RetargetWarning));
    EXPECT_EQ(boxes[1].text, QString::fromUtf8(NativePaths::FolderExampleMessage)); // the empty folder box
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    for (const SeenBox& box : boxes) {
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.title, QStringLiteral("ui_tests"));
        EXPECT_LE((box.geometry.center() - screenCentre).manhattanLength(), 2);
    }
}

TEST_F(RealDeskTest, DeskReadsTheOutputFolderBox)
{
    QtDesk desk(form);
    form.Edit1->setText(QStringLiteral("/我的/flash/"));
    EXPECT_EQ(desk.outputFolderText(), "/我的/flash/");
}

TEST_F(RealDeskTest, OpenDialogShowsTheExtensionInAnyCase)
{
    TempDir dir;
    for (const char* name : {"a.exe", "B.EXE", "c.Exe", "d.swf", "e.exe.txt"})
        writeFile(dir.file(name), bytesOf("x"));

    std::set<QString> listed;
    QString filterShown;
    onNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenDialog1"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_TRUE(dialog->isSizeGripEnabled());
        filterShown = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();

        auto* files = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(files, nullptr);
        bool loaded = false;
        QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog, [&](const QString& folder) {
            loaded = loaded || QDir(folder) == QDir(QString::fromStdString(dir.path()));
        });
        dialog->setDirectory(QString::fromStdString(dir.path()));
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        auto visibleNames = [&] {
            std::set<QString> names;
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, view->rootIndex());
                if (model->flags(index) & Qt::ItemIsEnabled)
                    names.insert(index.data().toString());
            }
            return names;
        };
        // The whole folder, not the first of the batches it arrives in.
        waitUntil([&] { return loaded && visibleNames().size() >= 3; });
        listed = visibleNames();

        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"B.EXE\" \"a.exe\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("SpeedButton2")), Qt::LeftButton);

    EXPECT_EQ(filterShown, QStringLiteral("Exe格式Flash"));
    EXPECT_EQ(listed, (std::set<QString>{"a.exe", "B.EXE", "c.Exe"}));
    ASSERT_EQ(form.ListBox1->count(), 2);
    const QDir folder(QString::fromStdString(dir.path()));
    EXPECT_EQ(form.ListBox1->item(0)->text(), folder.filePath(QStringLiteral("B.EXE")));
    EXPECT_EQ(form.ListBox1->item(1)->text(), folder.filePath(QStringLiteral("a.exe")));
    EXPECT_EQ(form.ListBox2->item(0)->text(), folder.filePath(QStringLiteral("B.swf")));

    // Cancelling the shared dialog chooses no player.
    onNextModal([](QWidget& modal) { qobject_cast<QDialog*>(&modal)->reject(); });
    form.PageControl1->setCurrentIndex(1);
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("SpeedButton14")), Qt::LeftButton);
    EXPECT_FALSE(form.SpeedButton4->isEnabled());
    EXPECT_TRUE(PlayerPath.empty());
}

} // namespace
