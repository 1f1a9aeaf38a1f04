#pragma once

// Mac projectors: an application bundle, the folder NAME.app, whose movie is
// the plain file Contents/Resources/movie.swf inside it. The player is the
// rest of the bundle; nothing is appended to any file.

#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "projector/Projector.h"
#include "projector/ProjectorLayout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendrel {

class Folder;

inline constexpr const char* MacBundleExtension = ".app";
// The movie's place in the bundle, one name per level.
inline constexpr const char* MacContentsName = "Contents";
inline constexpr const char* MacResourcesName = "Resources";
inline constexpr const char* MacMovieName = "movie.swf";

// Whether name is a bundle's: something before ".app", the extension in any
// case (Mac volumes mostly ignore it).
bool IsMacBundleName(std::string_view name);
// Whether path, as a user gives it (a separator after it is fine), is a
// folder with a bundle's name.
bool IsMacBundleFolder(const std::string& path);

// A Mac projector, its movie open for reading. The movie is reached without
// following any symbolic link inside the bundle, so that a bundle from an
// archive cannot hand over another file of the system as its movie.
class MacProjector {
public:
    // The bundle at bundlePath, which the user named: a link there is
    // followed, as for any path given. nullopt when the bundle holds no
    // movie (no Contents, Resources or movie.swf): a folder or an
    // application of another kind. Throws FileError:
    //   "Cannot open folder P" where the bundle, or a Contents or Resources
    //   in it, is no folder or cannot be read;
    //   "Not read through the symbolic link P" where Contents, Resources or
    //   movie.swf is a symbolic link (on Windows: a name-surrogate reparse
    //   point);
    //   "Cannot open file P" where movie.swf is no regular file or cannot be
    //   read.
    static std::optional<MacProjector> open(const std::string& bundlePath);
    // The same for the folder name in parent, as a walk meets it; a name that
    // is a link is "Cannot open folder".
    static std::optional<MacProjector> open(const Folder& parent, const std::string& name,
                                            const std::string& bundlePath);

    MacProjector(MacProjector&&) noexcept = default;
    MacProjector& operator=(MacProjector&&) noexcept = default;

    const std::string& bundlePath() const noexcept { return m_bundlePath; }
    // Open with the command line's sharing; its path() is the movie's.
    const InputFile& movie() const noexcept { return m_movie; }
    std::uint64_t movieSize() const noexcept { return m_movie.size(); }

    // Writes the movie to targetPath, atomically, under the rules (links,
    // the run's ledger, rules.source for its texts); a target that is the
    // movie itself is "Cannot create file". Throws FileError; no target
    // appears then, and an existing one stays as it was.
    void writeMovie(const TargetPlace& target, const TargetRules& rules) const;

private:
    MacProjector(std::string bundlePath, InputFile movie);
    static std::optional<MacProjector> openIn(const Folder& bundle, const std::string& bundlePath);

    std::string m_bundlePath;
    InputFile m_movie;
};

// Writes the movie of the bundle at bundlePath to targetPath; NotAProjector,
// with no target, for a bundle that holds no movie. rules.links and
// rules.ledger apply; the pair's source is bundlePath. Throws as
// MacProjector::open and writeMovie do.
ExtractResult ExtractMacMovie(const std::string& bundlePath, const std::string& targetPath,
                              const ConversionRules& rules);

// Writes targetBundlePath as a copy of the player's bundle with the movie as
// its Contents/Resources/movie.swf (in place of the player's own, the
// folders made where the player has none). Regular files are copied byte for
// byte with their permission bits (read, write, execute), folders with
// theirs, symbolic links as links with the same target text, never followed;
// modification times are kept; movie.swf has the movie's bits and time.
//
// The copy is made under a temporary name in the target's folder, held
// against other runs' clean-ups, and takes the target's name only once it is
// complete and on disk: in one step over an existing bundle where the system
// can exchange two names, else by moving the old bundle aside and back on
// failure. The old bundle is then removed. Any failure leaves an existing
// bundle whole and no temporary behind. A kill leaves at most a temporary
// that the next bundle written into that folder removes (see
// RemoveStaleFolderTemporaries for the folders it is left in); where the names
// cannot be exchanged, a kill between moving the old bundle aside and the new
// one in leaves the old one as .quendrel-<16 hex>.app.old, which is never
// removed.
//
// Refused with FileError before anything is written:
//   "Cannot create file T" where the target's folder cannot be opened, T is
//   there and no folder, or T is the player, lies inside it, or holds the
//   player or the movie;
//   "Not written through the symbolic link T" where T is a link and
//   rules.links refuses links (with WriteThrough the folder it names is
//   replaced);
//   "Already written in this run from M" where T is a bundle that this run
//   wrote (rules.ledger), from the movie M.
// Refused while copying, leaving nothing:
//   "Cannot open folder P" / "Cannot open file P" for what cannot be read;
//   "Not read through the symbolic link P" where the player's Contents or
//   Resources is a link, through which the movie would be written;
//   "Not a file, folder or symbolic link: P" for a FIFO, device or socket;
//   "Cannot copy the symbolic link P" where a link cannot be made again (on
//   Windows, without the privilege to make links);
//   "Stream write error" for a full disk, out of bytes or of room for
//   another file or folder; "Cannot create file T" where the
//   bundle cannot be put in place (on Windows, a file of the old bundle that
//   another program holds open may keep the old bundle from moving).
void PackMacProjector(const std::string& moviePath, const std::string& targetBundlePath,
                      const std::string& playerBundlePath, const ConversionRules& rules);

// The temporary of a bundle being written: TemporaryPrefix, 16 lower-case hex
// digits and this suffix, a folder in the target's folder.
inline constexpr const char* BundleTemporarySuffix = ".app.tmp";
// An old bundle moved aside while the new one takes its name (only where
// names cannot be exchanged); never removed by a clean-up.
inline constexpr const char* BundleAsideSuffix = ".app.old";

std::string NewBundleTemporaryName();
std::string NewBundleAsideName();
// Exactly the names NewBundleTemporaryName makes.
bool IsBundleTemporaryName(std::string_view name);

// A copy of a hostile tree could nest folders until the stack or the
// descriptors run out; real bundles stay far below this.
inline constexpr int MaxBundleDepth = 128;

// The first bundle written into a folder removes the temporaries of bundles
// there that no live writer holds (RemoveStaleFolderTemporaries with
// IsBundleTemporaryName), once per process: nothing else is ever removed,
// and on POSIX systems nothing from a folder where another user may rename
// this user's entries.

} // namespace quendrel
