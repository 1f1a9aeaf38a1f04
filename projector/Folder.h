#pragma once

#include "FileStream.h"
#include "ProjectorLayout.h"

#include <memory>
#include <string>
#include <vector>

namespace quendrel {

struct FolderEntry {
    std::string name;
    bool folder = false; // else a regular file
};

// A folder held open while a walk goes through it: its entries are listed
// and its files looked into by name, relative to the folder itself, which
// spares the system a lookup of the whole path for every file. path is only
// for the texts of errors (and for the system where it has no relative
// opens). Every failure is a FileError.
class Folder {
public:
    explicit Folder(const std::string& path);
    // A subfolder of parent; a name that is a symlink is refused.
    Folder(const Folder& parent, const std::string& name, const std::string& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const noexcept;
    FileIdentity identity() const noexcept;

    // The regular files and folders in it, sorted by name (bytes); symlinks
    // and everything else left out, without a call per entry where the
    // listing tells each entry's type.
    std::vector<FolderEntry> entries() const;

    // RecogniseProjector on the file name (at path), opened relative to the
    // folder: only the bytes the recogniser asks for are read. A name that
    // has become a symlink is "Cannot open file".
    Recognition probe(const std::string& name, const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace quendrel
