#pragma once

// What PackProjector and the layout-choosing packer write alike.

#include "FileStream.h"

#include <string>

namespace quendrel::detail {

// The player is in target and released: appends the movie at moviePath and
// the Windows trailer.
void AppendMovieAndTrailer(OutputFile& target, const std::string& moviePath);

} // namespace quendrel::detail
