#pragma once

#include "FileStream.h"
#include "ProjectorLayout.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendrel {

struct FolderEntry {
    std::string name;
    bool folder = false; // else a regular file
};

// What a look into a file of a folder found: its layout, and for a projector
// the file itself, still open, so that its movie is copied from the very
// file that was looked into.
struct FileLook {
    Recognition recognition;
    std::optional<InputFile> projector;
};

// A folder held open while a walk goes through it or writes into it: its
// entries are listed, and its files opened (InputFile) and written
// (OutputFile) by name, relative to the folder itself. That spares the system
// a lookup of the whole path for every file, and no folder on the way can be
// swapped for a link between a look and the open that follows it. path is
// only for the texts of errors (and for the system where it has no relative
// opens). Every failure is a FileError.
class Folder {
public:
    explicit Folder(const std::string& path);
    // A subfolder of parent; a name that is a symbolic link (on Windows: a
    // name-surrogate reparse point) is refused.
    Folder(const Folder& parent, const std::string& name, const std::string& path);
    ~Folder();
    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;

    // The subfolder name of parent for targets to go in, made when it is not
    // there. One that is a symbolic link is "Not written through the symbolic
    // link", anything else in its place "Cannot create file".
    static Folder Make(const Folder& parent, const std::string& name, const std::string& path);

    const std::string& path() const noexcept;
    FileIdentity identity() const noexcept;

    // The regular files and folders in it, sorted by name (bytes); symbolic
    // links (on Windows: name-surrogate reparse points) and everything else
    // left out, without a call per entry where the listing tells each
    // entry's type.
    std::vector<FolderEntry> entries() const;

    // Opens the file name as InputFile(*this, name, path) does and tells its
    // layout, every layout known; a file that is no projector is closed again
    // at once. path is only read, for the texts of errors and the projector's
    // own.
    FileLook look(const std::string& name, const std::string& path) const;

    struct Impl;
    const Impl& impl() const noexcept { return *m_impl; }

private:
    Folder();
    std::unique_ptr<Impl> m_impl;
};

} // namespace quendrel
