#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quendrel {

// What the job-list commands need of the window. The window implements it
// with its message box, open dialog and output folder box; tests with a
// fake. All texts are UTF-8.
class Desk {
public:
    virtual ~Desk() = default;

    // A modal message with one OK button; returns once the user closed it.
    virtual void showMessage(const std::string& text) = 0;

    // Lets the user choose files; filter is "Description|*.Ext". Returns the
    // chosen paths in the dialog's order, or nothing when cancelled.
    // The pattern is matched without regard to case, on every platform.
    virtual std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) = 0;

    // The text of the output folder box.
    virtual std::string outputFolderText() = 0;
};

} // namespace quendrel
