#pragma once

// What reading and writing Mac bundles needs of the system, beyond the file
// layer: entries of every kind, links, folder modes and times, and the
// temporary folder that a bundle is written into and put in place from.
// MacBundlePosix.cpp and MacBundleWin32.cpp give it.

#include "FileStream.h"
#include "Folder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendrel::detail {

enum class EntryKind { Missing, File, Folder, Link, Other };

struct BundleEntry {
    std::string name;
    EntryKind kind = EntryKind::Missing;
};

// What name in folder is, the name itself, never what a link there names.
EntryKind EntryKindOf(const Folder& folder, const std::string& name);

// Every entry of folder but "." and "..", links and special files included,
// sorted by name (bytes).
std::vector<BundleEntry> BundleEntriesOf(const Folder& folder);

// Makes name in to a symbolic link with the target text of name in from,
// and the source link's owner and group where the system lets this process
// give them. fromPath is the source link's path, for the error's text.
void CopyLink(const Folder& from, const std::string& name, const std::string& fromPath, const Folder& to);

// Gives the file, link or folder name in to the modification time of name
// in from.
void KeepTime(const Folder& from, const Folder& to, const std::string& name);
// Gives name in to the modification time of the file at path.
void KeepMovieTime(const std::string& path, const Folder& to, const std::string& name);
// Gives the folder made the mode (where the system has one), the owner and
// group where they may be given, and the modification time of source; see
// OutputFile::takeModeAndOwnerOf.
void KeepFolderLook(const Folder& source, const Folder& made);

// Makes everything written into the folder durable, its files and its
// folders' entries, at once: on Linux the folder's file system is synced in
// one step, where each file alone would cost a flush of its own. Throws
// "Stream write error" when the data could not be written. Where files are
// made durable one by one as they are written (Windows), it does nothing.
void SyncWritten(const Folder& folder);

// Whether inner is outer, or lies somewhere below it.
bool FolderHolds(const Folder& outer, const Folder& inner);

// The steps of writing a bundle that a test may step into.
enum class BundleStep {
    Made,           // the temporary exists, not yet held by its writer
    Filled,         // the temporary is complete, not yet in place
    Checked,        // the old bundle is looked at and held, not yet put aside
    Exchanged,      // the names are exchanged, what came aside not yet looked at
    BetweenRenames, // the old bundle is aside, the new one not yet in place
    Placed,         // the new bundle is in place, the old one not yet removed
};

// Nothing of the product sets it; tests refuse the exchange of names, to go
// the way of file systems that cannot, and step in at each step.
struct BundleSeam {
    bool exchangeRefused = false;
    std::function<void(BundleStep)> at;
};

const BundleSeam& CurrentBundleSeam();

class ScopedBundleSeam {
public:
    explicit ScopedBundleSeam(BundleSeam seam);
    ~ScopedBundleSeam();
    ScopedBundleSeam(const ScopedBundleSeam&) = delete;
    ScopedBundleSeam& operator=(const ScopedBundleSeam&) = delete;

private:
    BundleSeam m_previous;
};

inline void AtBundleStep(BundleStep step)
{
    if (const auto& at = CurrentBundleSeam().at)
        at(step);
}

// A folder being written as a bundle: made under a fresh temporary name in
// parent and held from then on, so that no clean-up takes it. Destroyed
// without putInPlace, it is removed with all it holds.
class BundleTemporary {
public:
    // targetPath names the bundle to be, for the texts of errors. parent
    // outlives the temporary.
    BundleTemporary(const Folder& parent, const std::string& targetPath);
    ~BundleTemporary();
    BundleTemporary(const BundleTemporary&) = delete;
    BundleTemporary& operator=(const BundleTemporary&) = delete;

    const Folder& folder() const noexcept;

    // Puts the bundle under name in parent: in place of old, the folder there
    // that the caller looked at (held open in parent), or where there is none
    // (nullptr). The folder put aside is removed only when it is old, or when
    // replaceable says so of it: a writer beside this one may have put its
    // own bundle there since the look. False, with nothing changed, when
    // name holds something else by then (another writer's bundle where none
    // was, or what replaceable refuses): the caller looks again. Throws
    // "Cannot create file T: REASON" when the system refuses the renames;
    // the old one is then there as it was, and the temporary is removed by
    // the destructor. Throws "Replaced again and again by another writer: T"
    // where the name changed hands twice around an exchange: what came
    // under the temporary's name goes back, or aside where the name is
    // taken, never left to a clean-up.
    bool putInPlace(const std::string& name, const Folder* old,
                    const std::function<bool(const Folder&)>& replaceable);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Removes stale bundle temporaries in folder (see RemoveStaleBundleTemporaries).
void RemoveStaleBundleTemporariesIn(const Folder& folder);

// A copy of a hostile tree could nest folders until the stack or the
// descriptors run out; real bundles stay far below this.
inline constexpr int MaxBundleDepth = 128;

} // namespace quendrel::detail
