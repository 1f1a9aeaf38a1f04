/*
 * Moves a window with the mouse. StartWindowDrag first asks the window system to move it, and only
 * when that is refused does it create a MouseFollower. The follower is a child of the grabber and
 * watches the grabber's events. It places the window at its start position plus how far the mouse
 * has gone from pressedAt. On release, or on a move with no button held, it removes its filter and
 * deletes itself.
 */
#include "WindowDrag.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quendrel {

namespace {

// Lives from the press to the release of the button.
class MouseFollower : public QObject {
public:
    MouseFollower(QWidget& window, QWidget& grabber, QPointF pressedAt)
        : QObject(&grabber)
        , m_window(&window)
        , m_grabber(&grabber)
        , m_pressedAt(pressedAt)
        , m_startPosition(window.pos())
    {
        grabber.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (move->buttons() == Qt::NoButton) { // released where the grabber did not see it
                stop();
                return false;
            }
            if (m_window)
                m_window->move(m_startPosition + (move->globalPosition() - m_pressedAt).toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            stop();
            return false;
        default:
            return false;
        }
    }

private:
    void stop()
    {
        if (m_grabber)
            m_grabber->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_grabber;
    QPointF m_pressedAt;
    QPoint m_startPosition;
};

} // namespace

void StartWindowDrag(QWidget& window, QWidget& grabber, QPointF pressedAt)
{
    QWindow* handle = window.windowHandle();
    if (handle && handle->startSystemMove())
        return;
    new MouseFollower(window, grabber, pressedAt);
}

} // namespace quendrel
