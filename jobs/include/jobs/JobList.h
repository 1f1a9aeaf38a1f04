#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quendrel {

// Pairs of paths: source i is converted into target i. Both lists always
// have the same length; entries keep their insertion order, and the same
// path may appear more than once.
struct JobList {
    std::vector<std::string> sources;
    std::vector<std::string> targets;

    std::size_t size() const noexcept { return targets.size(); }
    bool empty() const noexcept { return targets.empty(); }

    void append(std::string source, std::string target)
    {
        sources.push_back(std::move(source));
        targets.push_back(std::move(target));
    }
    void clear() noexcept
    {
        sources.clear();
        targets.clear();
    }
};

} // namespace quendrel
