#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quendrel::cli {

enum ExitStatus : int {
    AllConverted = 0,
    SomeNotProjectors = 1,
    UsageError = 2,
    FileFailure = 3,
};

// The command line without the program name; UTF-8 throughout.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quendrel::cli
