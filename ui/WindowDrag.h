#pragma once

#include <QPointF>

class QWidget;

namespace quendrel {

// Moves window with the mouse until the button that went down at pressedAt
// (screen position) on grabber is released. The window system does the
// moving where it can; where it cannot (offscreen, an X server without a
// window manager), the window follows the mouse moves that grabber gets.
void StartWindowDrag(QWidget& window, QWidget& grabber, QPointF pressedAt);

} // namespace quendrel
