#pragma once

#include "ui/MessageBoxes.h"
#include "form/Toolkit.h"
#include "form/Unit1.h"
#include "form/WebLinks.h"

#include <QDate>
#include <QDesktopServices>
#include <QHash>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QFileDialog;

namespace quendrel {

// Shows OpenDialog1, its filter set, modally: the files chosen, or nothing
// when it is cancelled. The one call of the dialog that tests answer in place.
using OpenDialogRunner = std::function<std::optional<QStringList>(QFileDialog& dialog)>;
std::optional<QStringList> RunOpenDialog(QFileDialog& dialog);

// What the window needs of the world outside it. Each defaults to the real
// thing; tests answer the boxes and the dialog, and put a fixed date or a
// loopback address in place.
struct WindowSeams {
    // The window builds its boxes and its dialog itself; only showing them
    // goes through these.
    BoxRunner runBox = RunBox;
    OpenDialogRunner runOpenDialog = RunOpenDialog;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<void(const QUrl&)> openInBrowser = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    QUrl webPageAddress = QUrl(QString::fromLatin1(WebPageAddress));
};

// The Qt renderer of TForm1: the widgets of the layout table, each event of
// the binding table sent to the form's handler, and what the form asks of a
// toolkit done with Qt.
class QtWindow : public QWidget, public Toolkit {
    Q_OBJECT

public:
    // Every control of the layout table is a child widget whose objectName
    // is its name.
    explicit QtWindow(WindowSeams seams = {}, QWidget* parent = nullptr);
    ~QtWindow() override;

    // Toolkit
    void showMessage(const std::string& text) override;
    void showErrorBox(const std::string& text) override;
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override;
    std::string text(const char* control) override;
    void setCaption(const char* control, const std::string& text) override;
    std::string activePage(const char* pageControl) override;
    void setActivePage(const char* pageControl, const char* page) override;
    void showControl(const char* control) override;
    void enableControl(const char* control) override;
    void setItems(const char* listBox, const std::vector<std::string>& items) override;
    void navigate(const char* browser, const std::string& address) override;
    void openAddress(const std::string& address) override;
    void startWindowDrag() override;
    void minimise() override;
    void close() override;

signals:
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab, from any control of the window: form/'s tab order.
    bool focusNextPrevChild(bool next) override;
    // Files dropped on the pages that take them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class T>
    T* control(const char* name) const;
    void bindEvents();
    void bindKeys();
    void bindDrops();
    // The name of the tab stop of the layout table that holds widget; empty for none.
    std::string tabStopOf(const QWidget* widget) const;

    WindowSeams m_seams;
    QHash<QString, QWidget*> m_controls;
    TForm1 m_form;
};

} // namespace quendrel
