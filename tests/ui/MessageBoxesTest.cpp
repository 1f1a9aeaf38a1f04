/*
 * These tests use a window built from quietSeams(nullptr), so its message boxes and open dialog
 * are real Qt ones, answered from inside their modal loops through answerBoxes and onNextModal.
 * They check the boxes' text, icon, buttons, title and screen position. They also check the
 * Toolkit interface that reads and writes controls by name, and the open dialog's filter, listing
 * and chosen files. The fixture shows the window and waits for it to be exposed before each test
 * runs.
 */
#include "UiTestSupport.h"

#include "Controls.h"
#include "JobCommands.h"
#include "JobTexts.h"
#include "PathRules.h"
#include "TestFiles.h"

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

// seams is declared before form because form's constructor takes it, and members are initialised
// in declaration order.
class RealDeskTest : public ::testing::Test {
protected:
    WindowSeams seams = quietSeams(nullptr); // the window's own Desk
    QtWindow form{seams};

    void SetUp() override
    {
        form.show();
        // ASSERT in SetUp ends the test before its body runs if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

TEST_F(RealDeskTest, MessagesComeInScreenCentredBoxesWithoutIcon)
{
    std::vector<SeenBox> boxes;
    // Answering is set up before the click, because the click itself opens the boxes modally and
    // does not return until they close.
    answerBoxes(boxes, 2);
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("SpeedButton12")), Qt::LeftButton);

    // SpeedButton12 shows two boxes in turn: first the warning, then the folder message for an
    // empty path.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(texts::RetargetWarning));
    EXPECT_EQ(boxes[1].text, QString::fromUtf8(NativePaths::FolderExampleMessage)); // the empty folder box
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    for (const SeenBox& box : boxes) {
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.title, QStringLiteral("ui_tests"));
        // Each box's centre may be at most 2 pixels from the primary screen's centre, counted as
        // |dx| + |dy|, to allow for rounding of odd sizes.
        EXPECT_LE((box.geometry.center() - screenCentre).manhattanLength(), 2);
    }
}

TEST_F(RealDeskTest, ToolkitReadsAndWritesTheWindow)
{
    // The window is used through its Toolkit interface, which addresses controls by name strings
    // rather than pointers.
    Toolkit& toolkit = form;
    form.Edit1->setText(QStringLiteral("/我的/flash/"));
    EXPECT_EQ(toolkit.text("Edit1"), "/我的/flash/");
    const char* pages[] = {"TabSheet1", "TabSheet2", "TabSheet3"};
    // Indexes 0, 1 and 2 must report TabSheet1, TabSheet2 and TabSheet3 in that order.
    for (int page = 0; page < 3; ++page) {
        form.PageControl1->setCurrentIndex(page);
        EXPECT_EQ(toolkit.activePage("PageControl1"), pages[page]);
    }
    toolkit.setActivePage("PageControl1", "TabSheet2");
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
    toolkit.setCaption("Panel1", " 正在转换...");
    EXPECT_EQ(form.Panel1->property("caption").toString(), QStringLiteral(" 正在转换..."));
    // setItems replaces the whole list, and an empty list clears it.
    toolkit.setItems("ListBox3", {"/films/电影.swf", "/films/b.swf"});
    ASSERT_EQ(form.ListBox3->count(), 2);
    EXPECT_EQ(form.ListBox3->item(0)->text(), QStringLiteral("/films/电影.swf"));
    toolkit.setItems("ListBox3", {});
    EXPECT_EQ(form.ListBox3->count(), 0);
    // An unknown control name raises std::logic_error rather than being ignored.
    EXPECT_THROW(toolkit.setCaption("Panel9", "no such panel"), std::logic_error);
}

TEST_F(RealDeskTest, OpenDialogShowsTheExtensionInAnyCase)
{
    TempDir dir;
    // Only three of these names end in exe, in any case: d.swf and e.exe.txt must not match.
    for (const char* name : {"a.exe", "B.EXE", "c.Exe", "d.swf", "e.exe.txt"})
        writeFile(dir.file(name), bytesOf("x"));

    std::set<QString> listed;
    QString filterShown;
    // The handler runs inside the dialog's modal loop, opened by the click below.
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
        // directoryLoaded fires for any folder the model loads. Only the test folder sets the
        // flag, and once set it stays set.
        QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog, [&](const QString& folder) {
            loaded = loaded || QDir(folder) == QDir(QString::fromStdString(dir.path()));
        });
        dialog->setDirectory(QString::fromStdString(dir.path()));
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // Files that fail the filter can stay in the model as disabled rows, so only enabled rows
        // count as listed.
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

        // Two quoted names choose two files. They arrive in ListBox1 in the typed order, so B.EXE
        // comes before a.exe.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"B.EXE\" \"a.exe\""));
        // accept is called through the meta-object, as the slot is invoked by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("SpeedButton2")), Qt::LeftButton);

    EXPECT_EQ(filterShown, QStringLiteral("Exe格式Flash"));
    EXPECT_EQ(listed, (std::set<QString>{"a.exe", "B.EXE", "c.Exe"}));
    ASSERT_EQ(form.ListBox1->count(), 2);
    const QDir folder(QString::fromStdString(dir.path()));
    EXPECT_EQ(form.ListBox1->item(0)->text(), folder.filePath(QStringLiteral("B.EXE")));
    EXPECT_EQ(form.ListBox1->item(1)->text(), folder.filePath(QStringLiteral("a.exe")));
    // The first target keeps the source's base name with the extension swf, so B.EXE becomes
    // B.swf.
    EXPECT_EQ(form.ListBox2->item(0)->text(), folder.filePath(QStringLiteral("B.swf")));

    // Cancelling the shared dialog chooses no player.
    onNextModal([](QWidget& modal) { qobject_cast<QDialog*>(&modal)->reject(); });
    // SpeedButton14 sits on TabSheet2, so that page is made current before the click.
    form.PageControl1->setCurrentIndex(1);
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("SpeedButton14")), Qt::LeftButton);
    EXPECT_FALSE(form.SpeedButton4->isEnabled());
    // A rejected dialog leaves the player path empty, so the convert button SpeedButton4 stays
    // disabled.
    EXPECT_TRUE(form.form().PlayerPath.empty());
}

} // namespace
