#pragma once

#include "Desk.h"

#include <deque>
#include <string>
#include <vector>

namespace quendrel::test {

// Records what a command showed, in order, and answers the dialogs from a
// queue prepared by the test (an empty queue cancels). status() records the
// status line in the same order, for a run's StatusReport.
class FakeDesk : public Desk {
public:
    std::vector<std::string> shown; // "message: ..." and "status: ..."
    std::vector<std::string> filters;
    std::deque<std::optional<std::vector<std::string>>> dialogAnswers;
    std::string folderText;

    void showMessage(const std::string& text) override { shown.push_back("message: " + text); }
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override
    {
        filters.push_back(filter);
        if (dialogAnswers.empty())
            return std::nullopt;
        auto answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer;
    }
    std::string outputFolderText() override { return folderText; }

    void status(const std::string& text) { shown.push_back("status: " + text); }
};

} // namespace quendrel::test
