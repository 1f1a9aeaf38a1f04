#pragma once

#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "swf/MovieScan.h"

#include <cstdint>
#include <functional>

namespace quendrel {

// The movies that a scan by their signatures finds in file from offset from
// on, handed to found in file order with their offsets from the file's
// start; a movie that is the whole file is none of them, for that file is a
// movie itself and holds none. Errors of reading and of found pass through.
void ForEachEmbeddedMovie(const InputFile& file, std::uint64_t from,
                          const std::function<void(const FoundMovie&)>& found);

} // namespace quendrel
