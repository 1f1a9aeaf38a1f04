#pragma once

#include <QString>

#include <functional>

class QMessageBox;

namespace quendrel {

// Shows box, ready to be shown, modally and returns the button pressed:
// QMessageBox::exec. The one call of the boxes that tests answer in place.
using BoxRunner = std::function<int(QMessageBox& box)>;
int RunBox(QMessageBox& box);

// A box with the text, no icon and one OK button, titled by DefaultTitle
// of the running program and centred on the screen; returns once the user
// has closed it.
void ShowMessage(const QString& text, const BoxRunner& run);

// The error box: as ShowMessage, with the error icon; text as it stands.
void ShowErrorBox(const QString& text, const BoxRunner& run);

} // namespace quendrel
