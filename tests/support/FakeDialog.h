#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quendrel::test {

// The open dialog of a fake window: records each filter it is shown with and
// answers from a queue prepared by the test; an empty queue cancels.
struct FakeDialog {
    std::vector<std::string> filters;
    std::deque<std::optional<std::vector<std::string>>> dialogAnswers;

    std::optional<std::vector<std::string>> answerDialog(const std::string& filter)
    {
        filters.push_back(filter);
        if (dialogAnswers.empty())
            return std::nullopt;
        auto answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer;
    }
};

} // namespace quendrel::test
