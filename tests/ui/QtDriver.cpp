/*
 * QtDriver owns a fake system and the Qt window built from that system's seams, and carries out
 * each driver step by finding widgets by name and sending them Qt input or reading their state.
 * open() rebuilds the window and links Panel1's caption changes into the list of shown messages.
 * useSystemBoxes() reopens the window with real message boxes and starts a timer that records and
 * answers each one. Dialog answers are queued on system before the action that needs them.
 * Recorded messages, filters and opened addresses are read back from system as plain strings, and
 * takeShown() returns only entries added since its last call.
 */
#include "QtDriver.h"

#include "ui/Controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>

namespace quendrel::test {

namespace {

// The dialog's filter as Qt's dialog is given each of the form's: the
// pattern in either case of each letter (Qt's own dialog matches as given).
const std::map<QString, std::string> DialogFilters{
    {QStringLiteral("Exe格式Flash (*.[Ee][Xx][Ee])"), "Exe格式Flash|*.Exe"},
    {QStringLiteral("Swf格式Flash (*.[Ss][Ww][Ff])"), "Swf格式Flash|*.Swf"},
    {QStringLiteral("Flash Player (*.[Ee][Xx][Ee])"), "Flash Player|*.exe"},
};

// Left ends the switch with break, so it and any value not listed fall through to Qt::LeftButton.
Qt::MouseButton qtButton(MouseButton button)
{
    switch (button) {
    case MouseButton::Right: return Qt::RightButton;
    case MouseButton::Middle: return Qt::MiddleButton;
    case MouseButton::Left: break;
    }
    return Qt::LeftButton;
}

// This copies a Qt rectangle into the driver's own Rect as x, y, width and height.
Rect rectOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

} // namespace

// The window is built and shown as soon as the driver exists.
QtDriver::QtDriver() { open(system.seams()); }

QtDriver::~QtDriver() = default;

void QtDriver::open(WindowSeams seams)
{
    // The old window, if any, is destroyed before the new one is built, so only one window with
    // these object names exists at a time.
    m_window.reset();
    m_window.emplace(std::move(seams));
    // The status line in the order of the boxes around it.
    QObject::connect(find<Panel>("Panel1"), &Panel::captionChanged,
                     [this](const QString& caption) { system.shown.push_back("status: " + caption.toStdString()); });
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&*m_window));
}

void QtDriver::showPageOf(QWidget* widget)
{
    auto* pages = find<QTabWidget>(PageControlName);
    // The walk goes up the parent chain from widget, stopping at the window. The first ancestor
    // that is a page becomes current, and processEvents lets the switch take effect. A control
    // outside the pages, such as a panel, leaves the current page as it is.
    for (QWidget* w = widget; w && w != &*m_window; w = w->parentWidget()) {
        if (pages->indexOf(w) >= 0) {
            pages->setCurrentWidget(w);
            QCoreApplication::processEvents();
            return;
        }
    }
}

void QtDriver::click(const char* button)
{
    // The button's page is shown first, so the click reaches a visible widget.
    auto* control = find<QAbstractButton>(button);
    ASSERT_NE(control, nullptr);
    showPageOf(control);
    QTest::mouseClick(control, Qt::LeftButton);
}

void QtDriver::type(const char* edit, const std::string& text)
{
    find<QLineEdit>(edit)->setText(QString::fromStdString(text));
}

void QtDriver::showPage(const char* page)
{
    find<QTabWidget>(PageControlName)->setCurrentWidget(find(page));
    QCoreApplication::processEvents();
}

std::string QtDriver::activePage()
{
    const QWidget* page = find<QTabWidget>(PageControlName)->currentWidget();
    // If no page is current, an empty string is returned.
    return page ? page->objectName().toStdString() : std::string();
}

Paths QtDriver::items(const char* list)
{
    const auto* control = find<QListWidget>(list);
    Paths paths;
    for (int i = 0; i < control->count(); ++i)
        paths.push_back(control->item(i)->text().toStdString());
    return paths;
}

bool QtDriver::enabled(const char* control) { return find(control)->isEnabled(); }

void QtDriver::answer(std::optional<Paths> chosen)
{
    // nullopt queues a cancelled dialog, while an engaged but empty list queues an accepted dialog
    // with no files. Answers are appended in call order.
    std::optional<QStringList> files;
    if (chosen) {
        files.emplace();
        for (const std::string& path : *chosen)
            files->append(QString::fromStdString(path));
    }
    system.dialogAnswers.push_back(std::move(files));
}

Paths QtDriver::filters()
{
    Paths filters;
    for (const QString& filter : system.filters) {
        const auto known = DialogFilters.find(filter);
        // Known Qt filter strings are translated back to the form's "text|pattern" notation. Any
        // other string is returned with a prefix so it shows up in a failed comparison.
        filters.push_back(known != DialogFilters.end() ? known->second : "(as Qt has it) " + filter.toStdString());
    }
    return filters;
}

Paths QtDriver::takeShown()
{
    // m_taken counts entries already returned. For example, with 3 recorded, the first call
    // returns all 3 and sets m_taken to 3; after 2 more are recorded, the next call returns just
    // those 2. This relies on shown only growing.
    Paths shown(system.shown.begin() + static_cast<std::ptrdiff_t>(m_taken), system.shown.end());
    m_taken = system.shown.size();
    return shown;
}

Paths QtDriver::opened()
{
    Paths addresses;
    for (const QUrl& address : system.opened)
        addresses.push_back(address.toString().toStdString());
    return addresses;
}

bool QtDriver::minimised() { return m_window->isMinimized(); }

void QtDriver::restore()
{
    m_window->showNormal();
    QCoreApplication::processEvents();
}

bool QtDriver::shows() { return m_window->isVisible(); }

// Closed here means not visible, the exact opposite of shows().
bool QtDriver::closed() { return !m_window->isVisible(); }

bool QtDriver::drop(const char* page, const Paths& paths)
{
    // The page is shown so that the target is laid out and visible before events reach it.
    QWidget* target = find(page);
    showPage(page);
    // The events the window system delivers to the widget under the mouse.
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
    const QPoint at(target->width() / 2, target->height() / 2);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A rejected enter ends the drop there, as a window system would not deliver the drop.
    if (!enter.isAccepted())
        return false;
    // All three actions are offered, but the target must choose copy.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction); // never a move: the file manager keeps its files
    QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    QCoreApplication::processEvents(); // the files are taken once the drop has ended
    EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
    return dropped.isAccepted();
}

bool QtDriver::pressMovesWindow(const char* control, Press press)
{
    QWidget* target = find(control);
    showPageOf(target);
    const Qt::MouseButton button = qtButton(press.button);
    const Qt::KeyboardModifiers modifiers =
        (press.shift ? Qt::ShiftModifier : Qt::NoModifier) | (press.ctrl ? Qt::ControlModifier : Qt::NoModifier);
    // On the title, between its buttons; on a button, its middle.
    const QPointF at = control == std::string("Panel2") ? QPointF(200, 15) : QPointF(target->rect().center());
    const QPointF away = at + QPointF(30, 20);
    const QPoint start = m_window->pos();
    // Each event's global position is mapped at send time, so it follows the window if the window
    // has moved.
    auto send = [target](QEvent::Type type, QPointF point, Qt::MouseButton which, Qt::MouseButtons held,
                         Qt::KeyboardModifiers keys) {
        QMouseEvent event(type, point, target->mapToGlobal(point), which, held, keys);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, at, button, button, modifiers);
    send(QEvent::MouseMove, away, Qt::NoButton, button, Qt::NoModifier);
    QCoreApplication::processEvents();
    // Only a move of exactly (30, 20), the same as the pointer's, counts as dragging.
    const bool moved = m_window->pos() == start + QPoint(30, 20);
    // Moving back to the start point before releasing returns a window that follows the pointer to
    // where it began.
    send(QEvent::MouseMove, at, Qt::NoButton, button, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::processEvents();
    // Once the button is up, the window stays put.
    const QPoint released = m_window->pos();
    send(QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(m_window->pos(), released);
    return moved;
}

std::string QtDriver::rowCondition(int condition)
{
    // Condition 0 keeps the fonts as they are, and any other value enlarges all four lists.
    if (condition == 0)
        return "the window's font";
    // A larger font stands in for any font with taller lines; the rows the
    // lists have follow it.
    for (const char* name : {"ListBox1", "ListBox2", "ListBox3", "ListBox4"}) {
        auto* list = find<QListWidget>(name);
        QFont larger = list->font();
        larger.setPixelSize(20);
        list->setFont(larger);
    }
    QCoreApplication::processEvents();
    return "a font of 20 pixels";
}

// This returns ListItemHeight unchanged, with no scaling applied.
int QtDriver::scaledItemHeight() const { return ListItemHeight; }

int QtDriver::lineHeight(const char* list)
{
    const QFontMetrics metrics = find<QListWidget>(list)->fontMetrics();
    // Ascent plus descent gives the height of the glyphs, without the font's leading.
    return metrics.ascent() + metrics.descent();
}

std::vector<Row> QtDriver::rows(const char* list)
{
    auto* control = find<QListWidget>(list);
    showPageOf(control);
    std::vector<Row> rows;
    for (int i = 0; i < control->count(); ++i) {
        // visualItemRect is in viewport coordinates, so top is measured from the visible top of
        // the list.
        const QRect place = control->visualItemRect(control->item(i));
        rows.push_back({place.top(), place.height()});
    }
    return rows;
}

int QtDriver::textWidth(const char* list, const std::string& text)
{
    return find<QListWidget>(list)->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

Sideways QtDriver::sideways(const char* list)
{
    auto* control = find<QListWidget>(list);
    showPageOf(control);
    QScrollBar* bar = control->horizontalScrollBar();
    // The list is scrolled to the start first, so reach is measured unscrolled.
    bar->setValue(0);
    Sideways sideways;
    sideways.barShows = bar->isVisible();
    for (int i = 0; i < control->count(); ++i)
        sideways.reach = std::max(sideways.reach, control->visualItemRect(control->item(i)).right() + 1);
    sideways.viewWidth = control->viewport()->width();
    if (control->count() > 0) {
        // At full scroll, row 0's right edge shows where its end lands in the viewport. The list
        // is then scrolled back to the start.
        bar->setValue(bar->maximum());
        sideways.endShown = control->visualItemRect(control->item(0)).right() + 1;
        bar->setValue(0);
    }
    return sideways;
}

void QtDriver::focus(const char* control)
{
    // The window is activated first, because a widget's focus is only reported while its window is
    // active.
    m_window->activateWindow();
    QWidget* widget = find(control);
    widget->setFocus();
    EXPECT_TRUE(waitUntil([widget] { return widget->hasFocus(); }));
}

std::string QtDriver::focused()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "(none)";
    // The page control's tab bar counts as the page control.
    if (focus->parentWidget() == find(PageControlName))
        return PageControlName;
    return focus->objectName().toStdString();
}

void QtDriver::press(Key key, bool shift, bool ctrl)
{
    QWidget* from = QApplication::focusWidget();
    ASSERT_NE(from, nullptr);
    // Shift with Tab is sent as Key_Backtab plus the Shift modifier, which is how Qt delivers a
    // backwards tab.
    const Qt::Key qtKey = key == Key::Space ? Qt::Key_Space : shift ? Qt::Key_Backtab : Qt::Key_Tab;
    QTest::keyClick(from, qtKey,
                    (shift ? Qt::ShiftModifier : Qt::NoModifier) | (ctrl ? Qt::ControlModifier : Qt::NoModifier));
}

bool QtDriver::pageShows(const char* page) { return find(page)->isVisible(); }

std::string QtDriver::text(const char* edit) { return find<QLineEdit>(edit)->text().toStdString(); }

bool QtDriver::takesDrops(const char* control)
{
    QWidget* widget = find(control);
    // A scroll area takes drops on its viewport, so the flag on either widget counts.
    if (auto* view = qobject_cast<QAbstractScrollArea*>(widget))
        return widget->acceptDrops() || view->viewport()->acceptDrops();
    return widget->acceptDrops();
}

void QtDriver::useSystemBoxes()
{
    WindowSeams seams = system.seams();
    // Only the box seam is real here; the open dialog stays fake, answered from the queue.
    seams.runBox = RunBox;
    open(std::move(seams));
    // Answers each box with OK from inside its event loop, once it is up.
    m_boxAnswerer = std::make_unique<QTimer>();
    // Every 10 ms the timer checks for a visible modal QMessageBox. It records the box's title,
    // text, whether it has an icon, its visible button captions without '&' markers, and its place
    // against the primary screen, then clicks OK.
    QObject::connect(m_boxAnswerer.get(), &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SystemBox seen;
        seen.title = box->windowTitle().toStdString();
        seen.text = box->text().toStdString();
        seen.icon = box->icon() != QMessageBox::NoIcon;
        for (QAbstractButton* button : box->buttons())
            if (button->isVisible())
                seen.buttons.push_back(button->text().remove(QLatin1Char('&')).toStdString());
        seen.place = rectOf(box->geometry());
        seen.screen = rectOf(QGuiApplication::primaryScreen()->geometry());
        m_systemBoxes.push_back(std::move(seen));
        box->button(QMessageBox::Ok)->click();
    });
    m_boxAnswerer->start(10);
}

} // namespace quendrel::test
