#pragma once

// A folder written under a temporary name and put in place as a whole once
// complete, in place of an old folder of its name.

#include "files/Folder.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quendrel {

// The steps of writing a folder in place that a test may step into.
enum class FolderStep {
    Made,           // the temporary exists, not yet held by its writer
    Filled,         // the temporary is complete, not yet in place (its writer's step)
    Checked,        // the old folder is looked at and held, not yet put aside
    Exchanged,      // the names are exchanged, what came aside not yet looked at
    BetweenRenames, // the old folder is aside, the new one not yet in place
    Placed,         // the new folder is in place, the old one not yet removed
};

// Nothing of the product sets it: tests refuse the exchange of names, to go
// the way of file systems that cannot, and step in at each step.
struct FolderSeam {
    bool exchangeRefused = false;
    std::function<void(FolderStep)> at;

    void step(FolderStep s) const
    {
        if (at)
            at(s);
    }
};

// How the temporaries of one kind are named: a fresh name for a temporary, a
// fresh name for an old folder moved aside (which no clean-up takes), and the
// test that tells exactly the names of the first kind.
struct FolderTemporaryNames {
    std::string (*temporary)();
    std::string (*aside)();
    bool (*isTemporary)(std::string_view name);
};

// A folder being written: made under a fresh temporary name in parent and
// held from then on, so that no clean-up takes it. Destroyed without
// putInPlace, it is removed with all it holds. The first temporary of its
// kind made in a folder removes that folder's stale ones, once per process.
class FolderTemporary {
public:
    // targetPath names the folder to be, for the texts of errors. parent
    // outlives the temporary.
    FolderTemporary(const Folder& parent, const std::string& targetPath, const FolderTemporaryNames& names,
                    const FolderSeam& seam = {});
    ~FolderTemporary();
    FolderTemporary(const FolderTemporary&) = delete;
    FolderTemporary& operator=(const FolderTemporary&) = delete;

    const Folder& folder() const noexcept;

    // Puts the folder under name in parent: in place of old, the folder there
    // that the caller looked at (held open in parent), or where there is none
    // (nullptr). The folder put aside is removed only when it is old, or when
    // replaceable says so of it: a writer beside this one may have put its
    // own there since the look. False, with nothing changed, when name holds
    // something else by then (another writer's folder where none was, or
    // what replaceable refuses): the caller looks again. Throws "Cannot
    // create file T: REASON" when the system refuses the renames; the old one
    // is then there as it was, and the temporary is removed by the
    // destructor. Throws "Replaced again and again by another writer: T"
    // where the name changed hands twice around an exchange: what came under
    // the temporary's name goes back, or aside where the name is taken,
    // never left to a clean-up.
    bool putInPlace(const std::string& name, const Folder* old,
                    const std::function<bool(const Folder&)>& replaceable);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Removes the temporaries in folder that isTemporary names and no live
// writer holds, with everything in them, never following a link out of them.
// Nothing else is ever removed: not a file or a link of such a name, nor any
// other name, nor a folder mounted there. On POSIX systems nothing is removed
// from a folder where another user may rename this user's entries (one of
// another owner, or that others may write into without the sticky bit, a
// group of the user's alone aside): a folder of the user's may bear such a
// name.
void RemoveStaleFolderTemporaries(const Folder& folder, bool (*isTemporary)(std::string_view name));

} // namespace quendrel
