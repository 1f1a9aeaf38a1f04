// The Qt window with its own open dialog, and its Toolkit read back.

#include "UiTestSupport.h"

#include "form/Layout.h"
#include "TestFiles.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using namespace quendrel;
using namespace quendrel::test;

namespace {

// The window with its own dialog and boxes, on a quiet day and address.
class OwnDialogTest : public ::testing::Test {
protected:
    // system must be declared before form, because form's initialiser reads system.seams().
    QtFakeSystem system;
    // The immediately invoked lambda takes the fake system's seams but swaps in the real RunBox
    // and RunOpenDialog, so message boxes and the file dialog are Qt's own while every other seam
    // stays fake.
    QtWindow form{[this] {
        WindowSeams seams = system.seams();
        seams.runBox = RunBox;
        seams.runOpenDialog = RunOpenDialog;
        return seams;
    }()};

    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    template <class T = QWidget>
    T* find(const char* name)
    {
        T* found = form.findChild<T*>(QString::fromLatin1(name));
        // A missing name is recorded as a failure carrying that name, and the null pointer is
        // still returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(OwnDialogTest, ToolkitReadsAndWritesTheWindow)
{
    Toolkit& toolkit = form;
    find<QLineEdit>("Edit1")->setText(QStringLiteral("/我的/flash/"));
    EXPECT_EQ(toolkit.text("Edit1"), "/我的/flash/");
    auto* tabs = find<QTabWidget>(PageControlName);
    // Page indexes 0, 1 and 2 map to these three names in this order.
    const char* pages[] = {ExtractionPage, PackingPage, AboutPage};
    for (int page = 0; page < 3; ++page) {
        tabs->setCurrentIndex(page);
        EXPECT_EQ(toolkit.activePage(PageControlName), pages[page]);
    }
    // Selecting PackingPage by name must land on index 1.
    toolkit.setActivePage(PageControlName, PackingPage);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The caption is read back through Panel1's "caption" property.
    toolkit.setCaption("Panel1", " 正在转换...");
    EXPECT_EQ(find("Panel1")->property("caption").toString(), QStringLiteral(" 正在转换..."));
    auto* list = find<QListWidget>("ListBox3");
    toolkit.setItems("ListBox3", {"/films/电影.swf", "/films/b.swf"});
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("/films/电影.swf"));
    // An empty item list empties the list box.
    toolkit.setItems("ListBox3", {});
    EXPECT_EQ(list->count(), 0);
    EXPECT_THROW(toolkit.setCaption("Panel9", "no such panel"), std::logic_error);
}

TEST_F(OwnDialogTest, OpenDialogShowsTheExtensionInAnyCase)
{
    TempDir dir;
    // Three names match exe in some letter case; d.swf and e.exe.txt serve as non-matching files.
    for (const char* name : {"a.exe", "B.EXE", "c.Exe", "d.swf", "e.exe.txt"})
        writeFile(dir.file(name), bytesOf("x"));

    std::set<QString> listed;
    QString filterShown;
    // This runs once the dialog's modal loop is up, triggered by the SpeedButton2 click below.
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
        // The flag is set only when the test folder itself has loaded, and it never resets.
        QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog, [&](const QString& folder) {
            loaded = loaded || QDir(folder) == QDir(QString::fromStdString(dir.path()));
        });
        dialog->setDirectory(QString::fromStdString(dir.path()));
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // Only enabled rows are counted, because non-matching files may remain in the view greyed
        // out.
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

        // The typed order, B.EXE and then a.exe, is the order in which they reach ListBox1.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"B.EXE\" \"a.exe\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(find<QToolButton>("SpeedButton2"), Qt::LeftButton);

    EXPECT_EQ(filterShown, QStringLiteral("Exe格式Flash"));
    EXPECT_EQ(listed, (std::set<QString>{"a.exe", "B.EXE", "c.Exe"}));
    auto* sources = find<QListWidget>("ListBox1");
    ASSERT_EQ(sources->count(), 2);
    const QDir folder(QString::fromStdString(dir.path()));
    EXPECT_EQ(sources->item(0)->text(), folder.filePath(QStringLiteral("B.EXE")));
    EXPECT_EQ(sources->item(1)->text(), folder.filePath(QStringLiteral("a.exe")));
    // B.EXE's target is listed as B.swf in the same folder.
    EXPECT_EQ(find<QListWidget>("ListBox2")->item(0)->text(), folder.filePath(QStringLiteral("B.swf")));

    // Cancelling the shared dialog chooses no player: packing stays off.
    onNextModal([](QWidget& modal) { qobject_cast<QDialog*>(&modal)->reject(); });
    // Page index 1 holds SpeedButton14, so that page is shown before clicking.
    find<QTabWidget>(PageControlName)->setCurrentIndex(1);
    QTest::mouseClick(find<QToolButton>("SpeedButton14"), Qt::LeftButton);
    EXPECT_FALSE(find("SpeedButton4")->isEnabled());
}

} // namespace
