#pragma once

#include <QString>

namespace quendrel {

// DefaultTitle of the running program.
QString ProgramTitle();

// A modal box with the text, no icon and one OK button, centred on the
// screen; returns once the user has closed it.
void ShowMessage(const QString& text);

// The error box: the error icon and one OK button; text as it stands.
void ShowErrorBox(const QString& text);

} // namespace quendrel
