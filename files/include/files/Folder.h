#pragma once

#include "files/FileIdentity.h"
#include "files/InputFile.h"

#include "base/ReadBytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendrel {

// What a name in a folder is, the name itself, never what a link there names.
enum class EntryKind { Missing, File, Folder, Link, Other };

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Missing;
};

// A look into a file of size bytes through read, which tells whether the file
// is to be kept open.
using FileProbe = std::function<bool(std::uint64_t size, const ReadBytes& read)>;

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

    // Every entry but "." and "..", links and special files included (on
    // Windows a name-surrogate reparse point is a link, a device is Other),
    // sorted by name (bytes), without a call per entry where the listing
    // tells each entry's type.
    std::vector<FolderEntry> entries() const;

    // What name is. Only what is not there is Missing; what cannot be looked
    // at is Other, and fails when it is opened, with its reason.
    EntryKind kindOf(const std::string& name) const;

    // Opens the file name as InputFile(*this, name, path, sharing) does and hands keep
    // its size and a reader of it; the file stays open, as the InputFile
    // returned, only where keep says so. A walk looks into every file and
    // keeps few: those it passes cost no object of their own. path is only
    // read, for the texts of errors and the file's own.
    std::optional<InputFile> probe(const std::string& name, const std::string& path, InputSharing sharing,
                                   const FileProbe& keep) const;

private:
    struct Impl;
    friend struct detail::Access;
    Folder();
    std::unique_ptr<Impl> m_impl;
};

} // namespace quendrel
