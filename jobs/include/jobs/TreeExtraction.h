#pragma once

#include "files/FileError.h"
#include "projector/Projector.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quendrel {

// What an extraction over folder trees tells, one file at a time in the
// order of the walk.
class TreeReport {
public:
    virtual ~TreeReport() = default;

    virtual void extracted(const std::string& source, const std::string& target) = 0;
    // A regular file that is no projector; nothing was written for it.
    virtual void notAProjector(const std::string& source) = 0;
    // A file whose movie could not be written to target, or a folder that
    // could not be listed (target empty). The run goes on.
    virtual void failed(const std::string& source, const std::string& target, const FileError& error) = 0;
};

// How a walk goes.
struct TreeRules {
    // Every file scanned for the movies in it (see RunTreeExtraction).
    bool scan = false;
    // How many steps of the walk may wait at most, looked into ahead of their
    // turn on other threads (of which those that hold a file or folder open
    // stay within a quarter of the open files allowed); 0 is the walk on one
    // thread, which looks into each file only at its turn. Whatever it is,
    // the run reports and writes exactly the same.
    std::size_t lookAhead = 2048;
    // Threads that look ahead; 0: as many as keep the storage busy, from the
    // number of cores up while looks wait on the storage.
    unsigned helpers = 0;
};

// Extracts the movie of every projector among roots, of any layout. A root
// that is a folder is walked to any depth: its entries are taken in the
// order of their names (bytes), one folder's list at a time, so that memory
// grows with the depth of the tree and the size of its folders, never with
// the number of files. Symlinks met in the walk are not followed, and only
// regular files are looked at, by the bytes their layout needs, each opened
// relative to its folder; a projector's movie is copied from the file that
// was looked into. A folder NAME.app that reads as a Mac projector is one
// step, not walked into; any other is walked as every folder is. Any other
// root is taken as a file. The run's own temporaries are no sources.
//
// Everything the run reports and writes is what a walk on one thread gives,
// one step after the other: a file that an earlier step of the run replaced
// is looked at as it now is, and a folder as it is when its turn comes. A
// step that meets the limit of open files is taken again at its turn with
// nothing else held, so that under one limit every run ends alike.
//
// A target is named as its source with the last extension replaced by
// ".swf". Without outFolder it lies beside its source; with it, at the
// source's path relative to its root under outFolder (a file root: its name),
// the folders made as needed; outFolder itself is not walked. A target that
// is a symbolic link, or lies below one under outFolder, is refused, as is a
// target that an earlier file of the run wrote (see TargetLedger).
//
// With rules.scan, every file, inside folders named .app too, is scanned for
// the movies in it by their signatures (ScanMovies) in place of the
// projector layouts: each movie found is written in file order as NAME.swf,
// NAME-2.swf, NAME-3.swf, and a file with none, or one that is itself a
// single movie, is no projector.
void RunTreeExtraction(const std::vector<std::string>& roots, const std::optional<std::string>& outFolder,
                       TreeReport& report, const TreeRules& rules = {});

} // namespace quendrel
