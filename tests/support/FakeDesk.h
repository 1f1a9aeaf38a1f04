#pragma once

#include "jobs/Desk.h"
#include "FakeDialog.h"

#include <string>
#include <vector>

namespace quendrel::test {

// Records what a command showed, in order, and answers the dialogs from a
// queue prepared by the test (an empty queue cancels). status() records the
// status line in the same order, for a run's StatusReport.
class FakeDesk : public Desk, public FakeDialog {
public:
    std::vector<std::string> shown; // "message: ..." and "status: ..."
    std::string folderText;

    void showMessage(const std::string& text) override { shown.push_back("message: " + text); }
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override
    {
        return answerDialog(filter);
    }
    std::string outputFolderText() override { return folderText; }

    void status(const std::string& text) { shown.push_back("status: " + text); }
};

} // namespace quendrel::test
