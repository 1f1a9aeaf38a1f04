#pragma once

#include <QString>

#include <exception>

namespace quendrel {

// The title every box carries: the program file's name up to its first ".",
// lowered after its first character ("Quendrel.exe" gives "Quendrel").
QString DefaultTitle(const QString& programFileName);
// DefaultTitle of the running program.
QString ProgramTitle();

// An error's text as the error box shows it: with a full stop appended when
// its last character sorts after ".".
QString WithFullStop(const QString& text);

// A modal box with the text, no icon and one OK button, centred on the
// screen; returns once the user has closed it.
void ShowMessage(const QString& text);

// The error box: the error icon, one OK button, the text WithFullStop.
void ShowErrorBox(const QString& text);

// Runs operation; an error that leaves it is shown in the error box, and
// the caller carries on as after a normal return.
template <class Operation>
void Guarded(Operation&& operation)
{
    try {
        operation();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
}

} // namespace quendrel
