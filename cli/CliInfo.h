#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quendrel::cli {

struct InfoOptions {
    bool json = false; // JSON Lines instead of lines for people
    bool scan = false; // every movie found by its signature, one line each
};

// quendrel-cli info: a line for each file (with scan: for each movie found
// in it, or one that says none was) on out, plain or JSON. A file that
// cannot be read is reported (plain: on err; JSON: in its object) and the
// rest go on. The exit status: 3 when some file could not be read, else 0.
int runInfo(const std::vector<std::string>& files, InfoOptions options, std::ostream& out, std::ostream& err);

} // namespace quendrel::cli
