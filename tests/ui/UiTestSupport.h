#pragma once

#include "QtWindow.h"

#include <QDate>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

namespace quendrel::test {

// Runs act on the next modal window (a message box, the open dialog) from
// inside its event loop, once it is up; a window that act leaves open is
// rejected, so that a failing test never hangs. Gives up after timeoutMs.
void onNextModal(std::function<void(QWidget&)> act, int timeoutMs = 10000);

// A message box as the user saw it before pressing its OK button.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QRect geometry;
};

// Answers the next count boxes with OK, one after the other, recording each.
void answerBoxes(std::vector<SeenBox>& seen, int count = 1);

// Seams that keep a window to itself: the given desk, a date before the
// cut-over, a browser that only records, and a web page on a loopback port
// where nothing listens.
WindowSeams quietSeams(Desk* desk, std::vector<QUrl>* opened = nullptr);

// Processes events until done() holds or timeoutMs passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace quendrel::test
