/*
 * Tests the main window's About page, built over a QtFakeSystem's seams. Each test replaces the
 * seams' today and webPageAddress to choose the date and the page, shows the form, finds widgets
 * by object name, and waits on QWebEngineView::loadFinished through a QSignalSpy and waitUntil.
 * The fake system's shown and opened lists record the messages shown and the links opened. A local
 * OnePageServer serves the page over HTTP so the request the browser sends can be checked.
 */
#include "UiTestSupport.h"

#include "ui/Controls.h"
#include "form/Layout.h"
#include "TestFiles.h"
#include "form/WebLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quendrel;
using namespace quendrel::test;

namespace {

// Each wait fails its ASSERT after a minute, which leaves room for web engine start-up on a slow
// machine.
constexpr int LoadTimeoutMs = 60000;

// A missing child is recorded as a failure naming it, but it is still returned as nullptr.
template <class T = QWidget>
T* find(const QtWindow& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Scans the top-level widgets for a visible QMessageBox, to show that a failed load puts up no
// box.
bool anyMessageBoxShown()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(window) && window->isVisible())
            return true;
    return false;
}

TEST(AboutPage, TextButtonAndCover)
{
    QtFakeSystem system;
    QtWindow form{system.seams()};
    form.show();
    QWidget* about = find(form, AboutPage);
    // Making the About page current is what makes its widgets visible, which the scroll bar checks
    // below depend on.
    find<QTabWidget>(form, PageControlName)->setCurrentWidget(about);
    QWidget* cover = find(form, "Panel3");

    auto* memo = form.findChild<QTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    const QStringList lines{
        QStringLiteral("软件名称：Quendrel"),
        QStringLiteral("软件版本：1.0"),
        QStringLiteral("设计：    Harvilo"),
        QString(),
        QStringLiteral("运行环境：Windows系统"),
        QString(),
        QString(),
        QStringLiteral("软件设计非常简单，因此功能也是一样简单，"),
        QStringLiteral("但基本功能都可以做到了，如果有需要的话，"),
        QStringLiteral("我会继续完善下去."),
    };
    // Ten blocks, because the empty lines count, so the split compares the text line for line,
    // empty strings included.
    EXPECT_EQ(memo->document()->blockCount(), 10);
    EXPECT_EQ(memo->toPlainText().split(QLatin1Char('\n')), lines);
    // All ten show: the lines fit the memo, whatever font stands in for SimSun.
    EXPECT_LE(memo->document()->documentLayout()->documentSize().height(), memo->viewport()->height());
    EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
    // Lines that do not fit (here wrapped by a narrower memo) stay within
    // reach of a scroll bar.
    memo->resize(120, memo->height());
    // The scroll bar is shown or hidden during the layout pass that follows the resize, so pending
    // events are run before it is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
    EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
    // Puts the memo back to a fixed size before it is compared with the cover.
    memo->resize(313, 129);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);

    auto* surf = form.findChild<QToolButton*>(QStringLiteral("SpeedButton8"));
    ASSERT_NE(surf, nullptr);
    EXPECT_EQ(surf->cursor().shape(), Qt::PointingHandCursor);

    // The cover lies over the memo, above it, and waits hidden.
    EXPECT_FALSE(cover->isVisible());
    // Both the cover and the memo are children of the About page, so their geometries share one
    // coordinate system.
    EXPECT_TRUE(cover->geometry().contains(memo->geometry()));
    const QObjectList siblings = about->children();
    // Among siblings, later children stack above earlier ones, so a higher index means the cover
    // is drawn over the memo.
    EXPECT_GT(siblings.indexOf(cover), siblings.indexOf(memo));
}

TEST(AboutPage, WebPageFromTheDayAfterTheCutOver)
{
    TempDir dir;
    writeFile(dir.file("pelmora.html"), bytesOf("<html><head><title>Pelmora</title></head><body>web</body></html>"));
    // A local file lets the browser load the page without any network.
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(dir.file("pelmora.html")));

    const struct {
        QDate today;
        bool webPage;
    } cases[] = {
        {QDate(2005, 7, 15), false}, {QDate(2005, 7, 16), true}, {QDate(2004, 12, 31), false},
        {QDate(2005, 8, 1), true},   {QDate::currentDate(), true},
    };
    // A fresh fake system and window are built for each date, so nothing carries over from the
    // previous case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        QtFakeSystem system;
        WindowSeams seams = system.seams();
        seams.today = [today = c.today] { return today; };
        seams.webPageAddress = page;
        QtWindow form{seams};
        auto* browser = find<QWebEngineView>(form, "WebBrowser1");
        QWidget* cover = find(form, "Panel3");
        QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
        form.show();

        // On or after the cut-over day the window opens on the About page with the cover shown.
        // Before it, the window opens on the extraction page and the browser is never given a URL.
        EXPECT_EQ(find<QTabWidget>(form, PageControlName)->currentWidget(),
                  find(form, c.webPage ? AboutPage : ExtractionPage));
        EXPECT_EQ(cover->isVisible(), c.webPage);
        if (!c.webPage) {
            EXPECT_TRUE(browser->url().isEmpty());
            continue;
        }
        // The URL and title are checked only after loadFinished has fired.
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, LoadTimeoutMs));
        EXPECT_EQ(browser->url(), page);
        EXPECT_EQ(browser->title(), QStringLiteral("Pelmora"));
        // cover->rect() starts at 0,0, so this equality holds when the browser exactly fills the
        // cover it sits in.
        EXPECT_EQ(browser->geometry(), cover->rect()); // fills the cover

        // The button above the web page stays and works.
        auto* surf = find<QToolButton>(form, "SpeedButton8");
        EXPECT_TRUE(surf->isVisible());
        QTest::mouseClick(surf, Qt::LeftButton);
        // Exactly one link, the home page, must be recorded as opened.
        EXPECT_EQ(system.opened, std::vector<QUrl>{QUrl(QString::fromLatin1(HomePageLink))});
    }
}

TEST(AboutPage, TheRealBrowserIsSentToTheWebPage)
{
    // A default-constructed WindowSeams carries the real page address; tests override it.
    EXPECT_EQ(WindowSeams().webPageAddress, QUrl(QStringLiteral("http://www.harvilo.example/pelmora.asp?input=brimvane")));
}

// Answers one request with a page and records what was asked for.
class OnePageServer : public QTcpServer {
public:
    // Everything received on any connection is appended here, so a second request would follow the
    // first.
    QByteArray request;

    OnePageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // All pending connections are drained, because a single newConnection signal can stand
            // for several.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    // The reply waits for the blank line that ends the HTTP headers, so a request
                    // that arrives in pieces is answered once.
                    if (!request.contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "<html><head><title>Pelmora</title></head><body>loopback</body></html>";
                    // Content-Length together with Connection: close tells the browser the body is
                    // complete when the socket closes.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

TEST(AboutPage, BrowserLoadsThePageOverHttpAndShowsNoBoxForAnUnreachableOne)
{
    OnePageServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/pelmora.asp?input=brimvane").arg(server.serverPort()));

    QtFakeSystem system;
    WindowSeams seams = system.seams();
    seams.today = [] { return QDate(2006, 1, 1); };
    seams.webPageAddress = page;
    {
        // The braces destroy this window before a second one is built over the same seams.
        QtWindow form{seams};
        auto* browser = find<QWebEngineView>(form, "WebBrowser1");
        QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
        form.show();
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, LoadTimeoutMs));
        // The first argument of loadFinished is the success flag.
        EXPECT_TRUE(loaded.first().first().toBool());
        EXPECT_EQ(browser->title(), QStringLiteral("Pelmora"));
        EXPECT_TRUE(server.request.startsWith("GET /pelmora.asp?input=brimvane HTTP/1.1\r\n")) << server.request.left(80).toStdString();
    }

    // A loopback port with no listener, so the load is expected to fail.
    seams.webPageAddress = QUrl(QStringLiteral("http://127.0.0.1:1/pelmora.asp?input=brimvane"));
    QtWindow form{seams};
    auto* browser = find<QWebEngineView>(form, "WebBrowser1");
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    bool boxSeen = false;
    form.show();
    ASSERT_TRUE(waitUntil([&] {
        // A box or modal widget may close before the loop ends, so each poll ORs what it sees into
        // boxSeen.
        boxSeen = boxSeen || anyMessageBoxShown() || QApplication::activeModalWidget();
        return !loaded.isEmpty();
    }, LoadTimeoutMs));
    EXPECT_FALSE(loaded.first().first().toBool());
    // A round trip to the page's renderer: whatever the browser shows for the
    // unreachable page is up by the time it answers.
    bool answered = false;
    // toPlainText answers asynchronously from the renderer. Once it has answered, any error page
    // has already been drawn.
    browser->page()->toPlainText([&](const QString&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] {
        boxSeen = boxSeen || anyMessageBoxShown() || QApplication::activeModalWidget();
        return answered;
    }, LoadTimeoutMs));
    EXPECT_FALSE(boxSeen || anyMessageBoxShown());
    EXPECT_TRUE(system.shown.empty());
    // The cover stays up even though the page failed to load.
    EXPECT_TRUE(find(form, "Panel3")->isVisible());
}

TEST(AboutPage, AnErrorInTheShowHandlerDoesNotStopTheWindow)
{
    QtFakeSystem system;
    WindowSeams seams = system.seams();
    // A throwing today seam makes the show handler fail when it reads the date.
    seams.today = []() -> QDate { throw std::runtime_error("the clock is unreadable"); };
    QtWindow form{seams};
    form.show();
    // The error is reported once through the seams, and the window still shows, opened on the
    // extraction page.
    EXPECT_EQ(system.shown, std::vector<std::string>{"error: the clock is unreadable."});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(find<QTabWidget>(form, PageControlName)->currentWidget(), find(form, ExtractionPage));
}

} // namespace
