#pragma once

#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "swf/MovieScan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quendrel {

// The movies that a scan by their signatures finds in file from offset from
// on, handed to found in file order with their offsets from the file's
// start; a movie that is the whole file is none of them, for that file is a
// movie itself and holds none. Errors of reading and of found pass through.
void ForEachEmbeddedMovie(const InputFile& file, std::uint64_t from,
                          const std::function<void(const FoundMovie&)>& found);

// Scan-and-write, for flat runs and walks alike: the movies of input that a
// scan found already (found), then those that a scan from scanFrom on finds
// (none without it), each handed in file order to write with the extension
// of its target: the k-th movie of its source is NAME.swf, NAME-2.swf,
// NAME-3.swf (MovieExtensionFor). write makes the target where its naming
// puts it (WriteRegion). Returns how many movies there were; errors of
// reading and of write pass through.
std::size_t WriteEmbeddedMovies(const InputFile& input, std::span<const FoundMovie> found,
                                std::optional<std::uint64_t> scanFrom,
                                const std::function<void(const FoundMovie&, const std::string& extension)>& write);

} // namespace quendrel
