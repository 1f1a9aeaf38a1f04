#pragma once

// What info learns of a file: one description, for every front end.

#include "files/FileError.h"
#include "projector/ProjectorLayout.h"
#include "swf/Movie.h"
#include "swf/MovieScan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quendrel {

struct FileDescription {
    std::string path;
    // The file's layout; None for a Mac projector, which is a folder.
    Recognition recognition;
    // A Mac projector: the size of its movie.swf.
    std::optional<std::uint64_t> macMovieSize;
    // The projector's movie, or the file itself taken as a movie.
    std::optional<MovieFacts> movie;
    // The file could not be read; nothing else is known.
    std::optional<FileError> error;

    bool isMac() const noexcept { return macMovieSize.has_value(); }
    // A projector with a movie to cut out: no Windows trailer whose length
    // runs past the start of the file.
    bool isProjector() const noexcept
    {
        return recognition.layout != ProjectorLayout::None && !recognition.lengthPastStart;
    }
    // Whether movie is the file itself, not a projector's part of it.
    bool movieIsTheFile() const noexcept { return !isMac() && recognition.layout == ProjectorLayout::None; }
    // A projector whose movie begins with no SWF header.
    bool movieNotSwf() const noexcept { return !movie && (isMac() || isProjector()); }
};

// Tells what the file at path is: a Mac projector where it is a folder with
// a bundle's name, else its layout, every layout known, and what its movie
// (or, for a file of layout None, the file itself) holds. A file that cannot
// be read is described by its error alone.
FileDescription DescribeFile(const std::string& path);

// Every movie found by its signature in the file at path (ScanMovies), handed
// to found as soon as it is found. Throws FileError where the file cannot be
// read to its end.
void ScanFile(const std::string& path, const std::function<void(const FoundMovie&)>& found);

} // namespace quendrel
