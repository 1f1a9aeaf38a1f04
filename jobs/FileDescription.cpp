/*
 * Describes one file for display: it opens the file as any projector, keeps its recognition, and
 * inspects the movie it holds, or the file itself when it is no projector. A FileError from
 * opening or reading is stored in the description rather than thrown.
 */
#include "jobs/FileDescription.h"

#include "files/InputFile.h"
#include "projector/AnyProjector.h"

namespace quendrel {

namespace {

ReadBytes readerOf(const InputFile& file)
{
    // The reader holds the file by reference and must not outlive it.
    return [&file](std::uint64_t offset, unsigned char* buffer, std::size_t n) { file.readAt(offset, buffer, n); };
}

} // namespace

FileDescription DescribeFile(const std::string& path)
{
    FileDescription description;
    description.path = path;
    try {
        // No ledger is given: describing writes no targets.
        const OpenedProjector opened = OpenAnyProjector(path, CommandLineRules(nullptr));
        // A Mac projector is a bundle, its movie a file of its own.
        if (opened.isBundle) {
            // A bundle without a Mac projector yields a description holding only the path.
            if (const auto& bundle = opened.mac) {
                description.macMovieSize = bundle->movieSize();
                description.movie = InspectMovie(readerOf(bundle->movie()), 0, bundle->movieSize());
            }
            return description;
        }
        const InputFile& file = *opened.file;
        description.recognition = opened.recognition;
        const Recognition& r = description.recognition;
        // With lengthPastStart set, no movie is inspected and only the recognition is kept.
        if (r.lengthPastStart)
            return description;
        // A file that is no projector may be a movie itself.
        const bool projector = r.layout != ProjectorLayout::None;
        description.movie = InspectMovie(readerOf(file), projector ? r.movieOffset : 0,
                                         projector ? r.movieSize : file.size());
    } catch (const FileError& error) {
        description.error = error;
    }
    return description;
}

void ScanFile(const std::string& path, const std::function<void(const FoundMovie&)>& found)
{
    // Unlike ForEachEmbeddedMovie, every movie found is reported, one spanning the whole file
    // included.
    const InputFile file(path, InputSharing::ShareRead);
    ScanMovies(readerOf(file), file.size(), found);
}

} // namespace quendrel
