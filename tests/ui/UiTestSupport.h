#pragma once

#include "ui/QtWindow.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quendrel::test {

// Runs act on the next modal window (a message box, the open dialog) from
// inside its event loop, once it is up; a window that act leaves open is
// rejected, so that a failing test never hangs. Gives up after timeoutMs.
void onNextModal(std::function<void(QWidget&)> act, int timeoutMs = 10000);

// What a window shows in the system's place: its boxes answered with OK,
// its open dialog answered from a queue (an empty one cancels), the
// addresses it sends to the browser recorded. Each box is checked as it
// comes: one OK button, the program's name as its title, plain text.
struct QtFakeSystem {
    std::vector<std::string> shown; // "message: ..." and "error: ..." (the error icon)
    std::vector<QString> filters;   // each dialog's name filter, as the dialog has it
    std::deque<std::optional<QStringList>> dialogAnswers;
    std::vector<QUrl> opened;

    // Seams that keep a window to itself: these answers, a date before the
    // cut-over, and a web page on a loopback port where nothing listens.
    WindowSeams seams();
};

// Processes events until done() holds or timeoutMs passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace quendrel::test
