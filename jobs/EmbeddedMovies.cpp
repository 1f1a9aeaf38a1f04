#include "jobs/EmbeddedMovies.h"

namespace quendrel {

void ForEachEmbeddedMovie(const InputFile& file, std::uint64_t from,
                          const std::function<void(const FoundMovie&)>& found)
{
    const ReadBytes read = [&file, from](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        file.readAt(from + offset, buffer, n);
    };
    ScanMovies(read, file.size() - from, [&](const FoundMovie& movie) {
        FoundMovie inFile = movie;
        inFile.offset += from;
        if (inFile.offset != 0 || inFile.facts.extent != file.size())
            found(inFile);
    });
}

} // namespace quendrel
