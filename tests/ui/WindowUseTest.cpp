// The Qt window as people use it: the window's cases (WindowCases.h,
// DrawnWindowCases.h) through QtDriver, and what only Qt's window meets.

#include "QtDriver.h"

#include "DrawnWindowCases.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace quendrel::test {

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowUse, QtDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, DrawnWindowUse, QtDriver);

namespace {

TEST(QtWindowUse, AnythingButLocalFilesIsRefusedAsADrop)
{
    QtDriver driver;
    for (const bool web : {false, true}) {
        QMimeData data;
        if (web)
            data.setUrls({QUrl(QStringLiteral("http://www.harvilo.example/intro.exe"))});
        else
            data.setText(QStringLiteral("intro.exe"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(driver.find(ExtractionPage), &enter);
        EXPECT_FALSE(enter.isAccepted()) << (web ? "a web address" : "text");
    }
}

} // namespace

} // namespace quendrel::test
