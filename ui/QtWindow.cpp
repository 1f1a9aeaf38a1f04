/*
 * Renders the form as Qt widgets. The constructor builds every layout-table control into
 * m_controls by name, then ties the binding table's events, the page-turning keys and the
 * file-drop pages to the TForm1 it holds. The form drives the window back through the Toolkit
 * calls. Each of them finds its control by name and class and throws logic_error when either is
 * wrong. Message boxes, the open dialog, today's date and the browser go through WindowSeams, so
 * tests can replace them.
 */
#include "ui/QtWindow.h"

#include "BuildControls.h"
#include "ui/Controls.h"
#include "form/Drops.h"
#include "jobs/FileFilter.h"
#include "form/Keyboard.h"
#include "form/Layout.h"
#include "ui/MessageBoxes.h"
#include "WindowDrag.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEngineView>

#include <stdexcept>
#include <utility>

namespace quendrel {

namespace {

// Converts the window's seams into the form's. The date getter is copied into a wrapper that turns
// each QDate into a chrono year_month_day, and the web page address is taken once, fully encoded,
// as a string.
FormSeams formSeams(const WindowSeams& seams)
{
    FormSeams form;
    form.today = [today = seams.today] {
        const QDate date = today();
        return std::chrono::year_month_day{std::chrono::year(date.year()),
                                           std::chrono::month(static_cast<unsigned>(date.month())),
                                           std::chrono::day(static_cast<unsigned>(date.day()))};
    };
    form.webPageAddress = seams.webPageAddress.toString(QUrl::FullyEncoded).toStdString();
    return form;
}

// The local files of a drag, in its order; nothing when it carries anything else.
std::optional<std::vector<std::string>> droppedPaths(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        // One entry that is not a local file, or has no local path, rejects the whole drag: two
        // local files and one web link give nothing.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return std::nullopt;
        paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
    }
    // A drag can carry an empty URL list, and that also counts as nothing to drop.
    if (paths.empty())
        return std::nullopt;
    return paths;
}

// The drop refers to the files where they are: asked to copy, never to
// move, so that no file manager removes what it dragged here.
void acceptAsCopy(QDropEvent& event)
{
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

} // namespace

// m_form is declared after m_seams, so formSeams reads the seams already moved in. The form gets
// the window before any control exists, and the bindings are made only once m_controls is filled.
QtWindow::QtWindow(WindowSeams seams, QWidget* parent)
    : QWidget(parent)
    , m_seams(std::move(seams))
    , m_form(*this, formSeams(m_seams))
{
    m_controls = BuildControls(*this, MainWindowControls());
    bindEvents();
    bindKeys();
    bindDrops();
}

QtWindow::~QtWindow() = default;

template <class T>
T* QtWindow::control(const char* name) const
{
    // value gives nullptr for an unknown name, and qobject_cast gives nullptr for the wrong class,
    // so both cases end in the logic_error.
    auto* found = qobject_cast<T*>(m_controls.value(QString::fromLatin1(name)));
    if (!found)
        throw std::logic_error(std::string("the layout has no control ") + name + " of the class the window needs");
    return found;
}

void QtWindow::bindEvents()
{
    for (const Binding& binding : TForm1Bindings()) {
        // Each handler only reports the row's control and event to the form's Fire, and the form
        // picks what runs.
        auto handler = [this, control = binding.control, event = binding.event] { m_form.Fire(control, event); };
        switch (binding.event) {
        case Event::Shown:
            // A Shown row must name a control that casts to QtWindow.
            connect(control<QtWindow>(binding.control), &QtWindow::shown, this, handler);
            break;
        case Event::MouseDown:
            connect(control<Panel>(binding.control), &Panel::mouseDown, this, handler);
            break;
        case Event::Click:
            connect(control<QAbstractButton>(binding.control), &QAbstractButton::clicked, this, handler);
            break;
        }
    }
}

void QtWindow::bindKeys()
{
    // Ctrl+Tab and Ctrl+Shift+Tab change pages wherever the focus is in the
    // window, the status panel's box included.
    auto turn = [pages = control<QTabWidget>(PageControlName)](bool forward) {
        // NextPage gives a negative index when there is no page to go to, and then the current
        // page stays.
        const int next = NextPage(pages->currentIndex(), pages->count(), forward);
        if (next >= 0)
            pages->setCurrentIndex(next);
    };
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this, [turn] { turn(true); });
    // Qt reports Shift+Tab as Key_Backtab, so the backward shortcut pairs Shift with Backtab. Both
    // shortcuts are children of the window and go with it.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this, [turn] { turn(false); });
}

std::string QtWindow::tabStopOf(const QWidget* widget) const
{
    // Walks from the focus widget up through its parents, stopping at the window. The first one
    // wins if its name is a tab-stop row and it is the very widget registered under that name. A
    // null widget, or one outside the window, gives the empty name.
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        const ControlRow* row = FindControl(MainWindowControls(), w->objectName().toStdString());
        if (row && IsTabStop(row->kind) && m_controls.value(w->objectName()) == w)
            return row->name;
    }
    return {};
}

bool QtWindow::focusNextPrevChild(bool next)
{
    // NextTabStop starts from the current tab stop's name, which is empty when the focus is in
    // none, and it only lands on stops whose widgets are visible and enabled.
    const ControlRow* to =
        NextTabStop(MainWindowControls(), tabStopOf(focusWidget()), next, [this](const ControlRow& row) {
            const QWidget* widget = m_controls.value(QString::fromLatin1(row.name));
            return widget && widget->isVisible() && widget->isEnabled();
        });
    // Returning false leaves the focus where it is.
    if (!to)
        return false;
    // The focus reason tells the widget whether it was reached forwards or backwards.
    m_controls.value(QString::fromLatin1(to->name))->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void QtWindow::bindDrops()
{
    // Only the tab sheets that TakesDrops names get the filter; eventFilter also requires
    // acceptDrops on the page.
    for (const ControlRow& row : MainWindowControls())
        if (row.kind == Kind::TTabSheet && TakesDrops(row.name))
            control<QWidget>(row.name)->installEventFilter(this);
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* page = qobject_cast<QWidget*>(watched);
    if (!page || !page->acceptDrops())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both, and each move is
        // answered the same way as the enter. A refused drag is still consumed.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (droppedPaths(drag->mimeData()))
            acceptAsCopy(*drag);
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        auto paths = droppedPaths(drop->mimeData());
        if (!paths) {
            drop->ignore();
            return true;
        }
        acceptAsCopy(*drop);
        // After the drop has ended: the file manager waits for its answer
        // while a box the command may show stays open.
        QMetaObject::invokeMethod(
            this,
            [this, name = page->objectName().toStdString(), paths = std::move(*paths)] {
                // The page name and the paths are copied into the queued call, because the drop
                // event and its data are gone by the time it runs.
                m_form.FilesDropped(name, paths);
            },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void QtWindow::showEvent(QShowEvent* event)
{
    // The base handling runs first; spontaneous shows still reach it.
    QWidget::showEvent(event);
    // A window restored from the taskbar is shown again by the system;
    // only the program's own show counts.
    if (!event->spontaneous())
        emit shown();
}

// Both boxes go through the runBox seam, so a test can answer them without a modal loop.
void QtWindow::showMessage(const std::string& text) { ShowMessage(QString::fromStdString(text), m_seams.runBox); }

void QtWindow::showErrorBox(const std::string& text) { ShowErrorBox(QString::fromStdString(text), m_seams.runBox); }

// The default open-dialog runner: any result but Accepted counts as cancelled.
std::optional<QStringList> RunOpenDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<std::vector<std::string>> QtWindow::chooseFiles(const std::string& filterText)
{
    const FileFilter filter = FileFilter::parse(filterText);
#ifdef Q_OS_WIN
    const std::string& pattern = filter.pattern; // the system's dialog ignores case itself
#else
    const std::string pattern = filter.caseBlindGlob();
#endif
    QFileDialog& dialog = *control<QFileDialog>("OpenDialog1");
    dialog.setNameFilter(QString::fromStdString(filter.description) + QStringLiteral(" (") +
                         QString::fromStdString(pattern) + QLatin1Char(')'));
    // The runner seam stands in for exec, so a test can hand back a file list or nothing.
    const std::optional<QStringList> files = m_seams.runOpenDialog(dialog);
    if (!files)
        return std::nullopt;
    std::vector<std::string> paths;
    // Separators become the platform's own, backslashes on Windows.
    for (const QString& file : *files)
        paths.push_back(QDir::toNativeSeparators(file).toStdString());
    return paths;
}

std::string QtWindow::text(const char* name) { return control<QLineEdit>(name)->text().toStdString(); }

void QtWindow::setCaption(const char* name, const std::string& text)
{
    control<Panel>(name)->setCaption(QString::fromStdString(text));
}

std::string QtWindow::activePage(const char* pageControl)
{
    const QWidget* page = control<QTabWidget>(pageControl)->currentWidget();
    // A tab widget with no pages has no current widget, which gives the empty name.
    return page ? page->objectName().toStdString() : std::string();
}

void QtWindow::setActivePage(const char* pageControl, const char* page)
{
    control<QTabWidget>(pageControl)->setCurrentWidget(control<QWidget>(page));
}

void QtWindow::showControl(const char* name) { control<QWidget>(name)->show(); }

void QtWindow::enableControl(const char* name) { control<QWidget>(name)->setEnabled(true); }

void QtWindow::setItems(const char* listBox, const std::vector<std::string>& items)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items)
        texts.append(QString::fromStdString(item));
    QListWidget* list = control<QListWidget>(listBox);
    // Clearing first leaves exactly the given items, in order; an empty vector empties the list.
    list->clear();
    list->addItems(texts);
}

void QtWindow::navigate(const char* browser, const std::string& address)
{
    control<QWebEngineView>(browser)->load(QUrl(QString::fromStdString(address)));
}

void QtWindow::openAddress(const std::string& address) { m_seams.openInBrowser(QUrl(QString::fromStdString(address))); }

void QtWindow::startWindowDrag()
{
    Panel& title = *control<Panel>("Panel2");
    // The drag starts from where the last press on Panel2 landed.
    StartWindowDrag(*this, title, title.pressedAt());
}

void QtWindow::minimise() { showMinimized(); }

// The call is qualified because an unqualified close() here would call this override again.
void QtWindow::close() { QWidget::close(); }

} // namespace quendrel
