#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quendrel::cli {

// quendrel-cli info: a line for each file on out, plain or JSON. A file that
// cannot be read is reported (plain: on err; JSON: in its object) and the
// rest go on. The exit status: 3 when some file could not be read, else 0.
int runInfo(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& err);

} // namespace quendrel::cli
