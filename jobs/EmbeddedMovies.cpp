/*
 * Finds movies embedded in a file by scanning from an offset, and numbers the ones written so that
 * each gets its own extension.
 */
#include "jobs/EmbeddedMovies.h"

#include "jobs/PathRules.h"

namespace quendrel {

void ForEachEmbeddedMovie(const InputFile& file, std::uint64_t from,
                          const std::function<void(const FoundMovie&)>& found)
{
    // Offsets are shifted by from, so the scan sees the file as starting there; from must not pass
    // the file's size, or the length below wraps.
    const ReadBytes read = [&file, from](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        file.readAt(from + offset, buffer, n);
    };
    ScanMovies(read, file.size() - from, [&](const FoundMovie& movie) {
        FoundMovie inFile = movie;
        inFile.offset += from;
        // A movie that spans the whole file is the file itself, not an embedded one, and is
        // skipped.
        if (inFile.offset != 0 || inFile.facts.extent != file.size())
            found(inFile);
    });
}

std::size_t WriteEmbeddedMovies(const InputFile& input, std::span<const FoundMovie> found,
                                std::optional<std::uint64_t> scanFrom,
                                const std::function<void(const FoundMovie&, const std::string& extension)>& write)
{
    std::size_t written = 0;
    // Pre-increment: the first movie gets MovieExtensionFor(1), and the scanned ones go on
    // numbering after those given in found.
    const auto next = [&](const FoundMovie& movie) { write(movie, MovieExtensionFor(++written)); };
    for (const FoundMovie& movie : found)
        next(movie);
    if (scanFrom)
        ForEachEmbeddedMovie(input, *scanFrom, next);
    return written;
}

} // namespace quendrel
