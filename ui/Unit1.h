#pragma once

#include "Desk.h"
#include "JobList.h"
#include "WebLinks.h"

#include <QDate>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QWebEngineView;

namespace quendrel {

class Panel;

// What the window needs of the world outside it. Each defaults to the real
// thing; tests put fakes, a fixed date or a loopback address in their place.
struct WindowSeams {
    // nullptr: the window's own message box, dialog and controls.
    Desk* desk = nullptr;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<void(const QUrl&)> openInBrowser = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    QUrl webPageAddress = QUrl(WebPageAddress);
};

// The main window: the title panel, the pages "Exe --> Swf", "Swf --> Exe"
// and "About", and the status panel. Its controls are built from the layout
// table and bound to the handlers below by the binding table.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(WindowSeams seams = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The caption of the status panel.
    void SetStatus(const QString& text);

    // Event handlers; each runs one operation to its end.
    void FormShow();
    void Panel2MouseDown();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton6Click();
    void SpeedButton8Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void SpeedButton15Click();

    // The About page's operations.
    void OpenHomePage();
    void ShowDatedWebPage();

    // The controls the handlers work with; every control of the layout
    // table is also found by its name (objectName).
    Panel* Panel1 = nullptr;
    Panel* Panel2 = nullptr;
    Panel* Panel3 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QListWidget* ListBox3 = nullptr;
    QListWidget* ListBox4 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QWebEngineView* WebBrowser1 = nullptr;

signals:
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs a command under the error guard, then shows the job lists as
    // the command left them.
    template <class Operation>
    void run(Operation&& operation);
    void showJobs();
    void bindEvents();

    WindowSeams m_seams;
    std::unique_ptr<Desk> m_ownDesk;
    Desk* m_desk = nullptr;
    JobList m_extraction; // ListBox1, ListBox2
    JobList m_packing;    // ListBox3, ListBox4
};

// The program's main window, while it exists.
extern TForm1* Form1;

// The player program that packing copies; empty until one is chosen.
extern std::string PlayerPath;

} // namespace quendrel
