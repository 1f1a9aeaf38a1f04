/*
 * Supports the Qt window tests with four pieces: a gtest global environment, onNextModal,
 * QtFakeSystem::seams and waitUntil. The environment builds the one QApplication before any test
 * runs and destroys it after all of them, and the other three need it to exist. onNextModal polls
 * every 10 ms for a modal window and runs a callback on it from inside that window's own loop.
 * QtFakeSystem::seams hands the window callbacks that record message boxes, dialog filters and
 * opened addresses, and that answer dialogs from a queue. waitUntil spins a nested event loop
 * until a condition holds or time runs out.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quendrel::test {

namespace {

// One QApplication for all tests of the process, gone before static
// destruction begins (the web engine shuts down with it).
class QtEnvironment : public ::testing::Environment {
public:
    // The attribute and the environment are set before the QApplication is constructed, because Qt
    // requires AA_ShareOpenGLContexts to be set before the application object exists.
    void SetUp() override
    {
#ifndef _WIN32
        // Chromium will not start its sandbox as root (CI, containers).
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // These are static because QApplication keeps references to argc and argv, which must stay
        // valid for as long as the application built below lives.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        m_application = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<QApplication> m_application;
};

// Registering during static initialisation hands ownership of the environment to gtest, which
// calls SetUp before the first test and TearDown after the last.
[[maybe_unused]] const auto* const Registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

void onNextModal(std::function<void(QWidget&)> act, int timeoutMs)
{
    // The timer is parented to qApp so it outlives this call, and it deletes itself once it has
    // acted or given up. The shared clock keeps the start time across ticks.
    auto* poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, act = std::move(act), timeoutMs] {
        // This is a QPointer because act may close and delete the modal window; the check after
        // act then sees null rather than a dangling pointer.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            // Polling continues until a visible modal window appears or timeoutMs passes; with the
            // default of 10000 that is about a thousand ticks.
            if (clock->elapsed() > timeoutMs) {
                ADD_FAILURE() << "no modal window appeared";
                poll->deleteLater();
                poll->stop();
            }
            return;
        }
        // The timer is stopped before act runs, so it cannot fire again and re-enter with the same
        // modal window while act processes events.
        poll->stop();
        poll->deleteLater();
        act(*modal);
        if (modal && modal->isVisible()) {
            ADD_FAILURE() << "the modal window was left open";
            if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
                dialog->reject();
        }
    });
    poll->start(10);
}

WindowSeams QtFakeSystem::seams()
{
    WindowSeams seams;
    seams.runBox = [this](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("ui_tests"));
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_TRUE(box.icon() == QMessageBox::NoIcon || box.icon() == QMessageBox::Critical) << box.icon();
        shown.push_back((box.icon() == QMessageBox::Critical ? "error: " : "message: ") + box.text().toStdString());
        return static_cast<int>(QMessageBox::Ok);
    };
    // Each call records the dialog's filter, joined with semicolons, even when it cancels. It then
    // takes the front of the queue: a filled entry returns its files, while a nullopt entry or an
    // empty queue returns nullopt.
    seams.runOpenDialog = [this](QFileDialog& dialog) -> std::optional<QStringList> {
        filters.push_back(dialog.nameFilters().join(QLatin1Char(';')));
        if (dialogAnswers.empty())
            return std::nullopt;
        const bool chosen = dialogAnswers.front().has_value();
        const QStringList files = chosen ? *dialogAnswers.front() : QStringList();
        dialogAnswers.pop_front();
        if (!chosen)
            return std::nullopt;
        return files;
    };
    seams.today = [] { return QDate(2005, 7, 15); };
    seams.openInBrowser = [this](const QUrl& address) { opened.push_back(address); };
    seams.webPageAddress = QUrl(QStringLiteral("http://127.0.0.1:1/"));
    return seams;
}

// done is checked once before the loop starts, so a condition that already holds returns at once.
// Otherwise it is polled every 5 ms from inside loop.exec(), and the final done() is the result,
// so only a condition that still fails returns false.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // A running event loop, not QTest::qWaitFor's sleeps between rounds of
    // events: the web engine's tasks come as a stream of posted events.
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    if (!done()) {
        poll.start(5);
        loop.exec();
    }
    return done();
}

} // namespace quendrel::test
