#include "projector/MacBundle.h"

#include "files/FileError.h"
#include "files/Folder.h"
#include "files/FolderTemporary.h"
#include "files/TargetLedger.h"
#include "files/TemporaryName.h"
#include "files/TreeCopy.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quendrel {

namespace {

std::string joinPath(const std::string& folder, const std::string& name)
{
    return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

bool endsWithNoCase(std::string_view text, std::string_view end)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return text.size() >= end.size()
           && std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                         [&](char a, char b) { return lower(a) == lower(b); });
}

// The folder name in parent, looked at a moment before; one that has become
// a link by the time it is opened is refused as the link it is.
Folder openLookedAt(const Folder& parent, const std::string& name, const std::string& path)
{
    try {
        return Folder(parent, name, path);
    } catch (const FileError& error) {
        // The system's word for a link not followed, or the look again.
        if (error.reason() == std::errc::too_many_symbolic_link_levels
            || parent.kindOf(name) == EntryKind::Link)
            throw FileError::sourceIsLink(path);
        throw;
    }
}

// The folder name in parent on the way to the movie; nullopt where there is
// none, which makes the bundle no projector.
std::optional<Folder> stepInto(const Folder& parent, const char* name)
{
    const std::string path = joinPath(parent.path(), name);
    switch (parent.kindOf(name)) {
    case EntryKind::Missing:
        return std::nullopt;
    case EntryKind::Link:
        throw FileError::sourceIsLink(path);
    default:
        return openLookedAt(parent, name, path); // anything but a folder is "Cannot open folder"
    }
}

} // namespace

bool IsMacBundleName(std::string_view name)
{
    const std::string_view extension(MacBundleExtension);
    return name.size() > extension.size() && endsWithNoCase(name, extension);
}

bool IsMacBundleFolder(const std::string& path)
{
    std::filesystem::path folder = PathFromUtf8(path);
    if (!folder.has_filename())
        folder = folder.parent_path(); // "game.app/"
    std::error_code ec;
    return IsMacBundleName(Utf8FromPath(folder.filename())) && std::filesystem::is_directory(folder, ec);
}

// ------------------------------------------------------------- MacProjector

MacProjector::MacProjector(std::string bundlePath, InputFile movie)
    : m_bundlePath(std::move(bundlePath)), m_movie(std::move(movie))
{
}

std::optional<MacProjector> MacProjector::openIn(const Folder& bundle, const std::string& bundlePath)
{
    const std::optional<Folder> contents = stepInto(bundle, MacContentsName);
    if (!contents)
        return std::nullopt;
    const std::optional<Folder> resources = stepInto(*contents, MacResourcesName);
    if (!resources)
        return std::nullopt;
    const std::string moviePath = joinPath(resources->path(), MacMovieName);
    switch (resources->kindOf(MacMovieName)) {
    case EntryKind::Missing:
        return std::nullopt;
    case EntryKind::Link:
        throw FileError::sourceIsLink(moviePath);
    case EntryKind::File:
        // Only the command line reads Mac projectors, with its sharing.
        return MacProjector(bundlePath, InputFile(*resources, MacMovieName, moviePath, InputSharing::ShareRead));
    case EntryKind::Folder:
        throw FileError::cannotOpen(moviePath, std::make_error_code(std::errc::is_a_directory));
    default:
        // Not opened at all: opening a device may already do something.
        throw FileError::cannotOpen(moviePath, std::make_error_code(std::errc::invalid_argument));
    }
}

std::optional<MacProjector> MacProjector::open(const std::string& bundlePath)
{
    return openIn(Folder(bundlePath), bundlePath);
}

std::optional<MacProjector> MacProjector::open(const Folder& parent, const std::string& name,
                                               const std::string& bundlePath)
{
    return openIn(Folder(parent, name, bundlePath), bundlePath);
}

void MacProjector::writeMovie(const TargetPlace& target, const TargetRules& rules) const
{
    WriteRegion(m_movie, 0, m_movie.size(), target, rules);
}

ExtractResult ExtractMacMovie(const std::string& bundlePath, const std::string& targetPath,
                              const ConversionRules& rules)
{
    const std::optional<MacProjector> projector = MacProjector::open(bundlePath);
    if (!projector)
        return ExtractResult::NotAProjector;
    projector->writeMovie(targetPath, rules.forPair(bundlePath));
    return ExtractResult::Extracted;
}

// ------------------------------------------------------------------ packing

namespace {

// Where a folder of the copy lies on the movie's way.
enum class Level { Bundle, Contents, Resources, Inside };

Level levelOf(Level parent, const std::string& name)
{
    if (parent == Level::Bundle && name == MacContentsName)
        return Level::Contents;
    if (parent == Level::Contents && name == MacResourcesName)
        return Level::Resources;
    return Level::Inside;
}

// The files of the copy are written only into its own temporary tree, which
// no other program can reach into: a link there would be one the copy made.
// They are made durable all at once, before the copy takes its name.
const TargetRules InsideTheCopy{.links = TargetLinks::Refuse, .syncAlone = false};

class BundleCopy {
public:
    BundleCopy(const InputFile& movie, const std::string& moviePath, InputSharing sharing)
        : m_movie(movie), m_moviePath(moviePath), m_sharing(sharing)
    {
    }

    // Copies what from holds into to, then gives to from's mode and time;
    // level is from's place on the movie's way.
    void copyFolder(const Folder& from, const Folder& to, Level level, int depth) const
    {
        if (depth > MaxBundleDepth)
            throw FileError::cannotOpenFolder(from.path(),
                                              std::make_error_code(std::errc::too_many_symbolic_link_levels));
        bool movieWayMet = false;
        for (const FolderEntry& entry : from.entries()) {
            if (level == Level::Resources && entry.name == MacMovieName)
                continue; // the movie takes its place, whatever it is
            const Level below = levelOf(level, entry.name);
            const std::string fromPath = joinPath(from.path(), entry.name);
            const std::string toPath = joinPath(to.path(), entry.name);
            switch (entry.kind) {
            case EntryKind::Folder: {
                const Folder sub = openLookedAt(from, entry.name, fromPath);
                const Folder made = Folder::Make(to, entry.name, toPath);
                copyFolder(sub, made, below, depth + 1);
                movieWayMet = movieWayMet || below != Level::Inside;
                break;
            }
            case EntryKind::File:
                copyFile(from, to, entry.name, fromPath, toPath);
                break;
            case EntryKind::Link:
                // The movie would be written through it, wherever it leads.
                if (below != Level::Inside)
                    throw FileError::sourceIsLink(fromPath);
                CopyLink(from, entry.name, fromPath, to);
                KeepTime(from, to, entry.name);
                break;
            case EntryKind::Other:
                throw FileError::notAFile(fromPath);
            case EntryKind::Missing:
                break; // gone since the listing
            }
        }
        if (level == Level::Resources)
            putMovie(to);
        else if (level != Level::Inside && !movieWayMet)
            makeMoviePlace(to, level == Level::Bundle ? Level::Contents : Level::Resources);
        KeepFolderLook(from, to);
    }

private:
    void copyFile(const Folder& from, const Folder& to, const std::string& name, const std::string& fromPath,
                  const std::string& toPath) const
    {
        const InputFile input(from, name, fromPath, m_sharing);
        OutputFile output({to, name, toPath}, InsideTheCopy);
        output.copyFrom(input, 0, input.size());
        output.takeModeAndOwnerOf(input);
        output.commit();
        KeepTime(from, to, name);
    }

    void putMovie(const Folder& resources) const
    {
        OutputFile output({resources, MacMovieName, joinPath(resources.path(), MacMovieName)}, InsideTheCopy);
        output.copyFrom(m_movie, 0, m_movie.size());
        output.takeModeAndOwnerOf(m_movie);
        output.commit();
        KeepTimeOf(m_moviePath, resources, MacMovieName);
    }

    // A player without Contents or Resources gets them, made as new folders.
    void makeMoviePlace(const Folder& parent, Level level) const
    {
        const char* name = level == Level::Contents ? MacContentsName : MacResourcesName;
        const Folder made = Folder::Make(parent, name, joinPath(parent.path(), name));
        if (level == Level::Resources)
            putMovie(made);
        else
            makeMoviePlace(made, Level::Resources);
    }

    const InputFile& m_movie;
    const std::string& m_moviePath;
    InputSharing m_sharing;
};

// A bundle's temporaries share the files' marker with an ending of their
// own, so that neither clean-up takes the other's.
const FolderTemporaryNames BundleTemporaryNames{NewBundleTemporaryName, NewBundleAsideName, IsBundleTemporaryName};

bool outOfRoom(std::error_code reason)
{
#ifdef EDQUOT
    if (reason == std::error_code(EDQUOT, std::generic_category()))
        return true;
#endif
    return reason == std::errc::no_space_on_device;
}

// Bundles written side by side onto one name each find the other's bundle
// there now and then, where they looked at another; each such find is a look
// again, and a name that changes this often is given up on.
constexpr int PlaceAttempts = 16;

// The target's folder, its name there, and the bundle it holds now.
struct BundleTarget {
    std::optional<Folder> parent;
    std::string name;
    std::string path; // the parent's path joined with name, where there is one
    std::optional<Folder> old;
};

void openTargetFolder(BundleTarget& target, const std::filesystem::path& where, const std::string& targetPath)
{
    target.name = Utf8FromPath(where.filename());
    if (target.name.empty() || target.name == "." || target.name == "..")
        throw FileError::cannotCreate(targetPath, std::make_error_code(std::errc::invalid_argument));
    try {
        target.parent.emplace(Utf8FromPath(FolderOf(where)));
    } catch (const FileError& error) {
        throw FileError::cannotCreate(targetPath, error.reason());
    }
    // As the user spelt it, for the texts of errors: "game.app", not "./game.app".
    target.path = where.has_parent_path() ? joinPath(target.parent->path(), target.name) : target.name;
}

// Whether the folder reads as a Mac projector, as MacProjector::open reads
// one: Contents and Resources folders and movie.swf a plain file, none of
// them a link. Only such a folder is replaced by a bundle: any other is the
// user's (photos.app holding photos), or an application of another kind.
// Throws "Cannot open folder P" for a folder on the way that cannot be read.
bool readsAsMacProjector(const Folder& bundle)
{
    const auto folderIn = [](const Folder& parent, const char* name) -> std::optional<Folder> {
        if (parent.kindOf(name) != EntryKind::Folder)
            return std::nullopt;
        return Folder(parent, name, joinPath(parent.path(), name));
    };
    const std::optional<Folder> contents = folderIn(bundle, MacContentsName);
    const std::optional<Folder> resources = contents ? folderIn(*contents, MacResourcesName) : std::nullopt;
    return resources && resources->kindOf(MacMovieName) == EntryKind::File;
}

// Whether name in parent is the folder of that identity, itself, not a link.
bool stillUnder(const Folder& parent, const std::string& name, const std::string& path, const FileIdentity& identity)
{
    try {
        return Folder(parent, name, path).identity() == identity;
    } catch (const FileError&) {
        return false;
    }
}

// Looks at what the target's name holds now, in the folder looked at first:
// nothing, or a Mac projector that may be replaced, held open as target.old.
void lookAtName(BundleTarget& target, const std::string& targetPath, const ConversionRules& rules)
{
    for (int attempt = 1;; ++attempt) {
        target.old.reset();
        switch (target.parent->kindOf(target.name)) {
        case EntryKind::Missing:
            return;
        case EntryKind::Folder:
            break;
        case EntryKind::Link:
            if (rules.links == TargetLinks::Refuse)
                throw FileError::targetIsLink(targetPath);
            // A link where the one followed led: another writer's doing.
            throw FileError::cannotCreate(targetPath, std::make_error_code(std::errc::too_many_symbolic_link_levels));
        default: // a file, a FIFO, a device
            throw FileError::notAMacProjector(targetPath);
        }
        std::optional<Folder> opened;
        try {
            opened.emplace(*target.parent, target.name, target.path);
        } catch (const FileError&) {
            // Gone or no folder any more since the look, and maybe back by
            // now: a look again tells what the name holds.
            if (attempt < PlaceAttempts)
                continue;
            throw;
        }
        Folder& old = *opened;
        std::optional<FileError> unreadable;
        bool projector = false;
        try {
            projector = readsAsMacProjector(old);
        } catch (const FileError& error) {
            unreadable = error;
        }
        if (!projector) {
            // A bundle that another writer has just put aside and is removing
            // reads as none: what counts is what the name holds once looked at.
            if (attempt < PlaceAttempts && !stillUnder(*target.parent, target.name, target.path, old.identity()))
                continue;
            throw unreadable ? *unreadable : FileError::notAMacProjector(targetPath);
        }
        if (rules.ledger)
            if (const std::string* first = rules.ledger->writerOf(old.identity()))
                throw FileError::writtenBefore(*first);
        target.old = std::move(old);
        return;
    }
}

BundleTarget lookAtTarget(const std::string& targetPath, const ConversionRules& rules)
{
    std::filesystem::path where = PathFromUtf8(targetPath);
    if (!where.has_filename())
        where = where.parent_path(); // "game.app/"
    BundleTarget target;
    openTargetFolder(target, where, targetPath);
    if (target.parent->kindOf(target.name) == EntryKind::Link) {
        if (rules.links == TargetLinks::Refuse)
            throw FileError::targetIsLink(targetPath);
        // The link stays; the folder it names, wherever it lies, is replaced.
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(where, ec);
        if (ec)
            throw FileError::cannotCreate(targetPath, ec);
        openTargetFolder(target, resolved, targetPath);
    }
    lookAtName(target, targetPath, rules);
    return target;
}

// Replacing the target removes the old bundle, and the copy is read while it
// is written: neither may be the other, or hold it, nor may the old bundle
// hold the movie.
class Overlap {
public:
    Overlap(const Folder& player, const std::string& moviePath) : m_player(player)
    {
        std::error_code ec;
        const std::filesystem::path movie = std::filesystem::canonical(PathFromUtf8(moviePath), ec);
        try {
            if (!ec)
                m_movieFolder.emplace(Utf8FromPath(FolderOf(movie)));
        } catch (const FileError&) {
            // The movie is open already; only a folder above it vanished since.
        }
    }

    bool withParent(const Folder& parent) const { return FolderHolds(m_player, parent); }

    bool withOld(const Folder& old) const
    {
        return FolderHolds(old, m_player) || (m_movieFolder && FolderHolds(old, *m_movieFolder));
    }

private:
    const Folder& m_player;
    std::optional<Folder> m_movieFolder;
};

void refuseOverlap(const BundleTarget& target, const Overlap& overlap, const std::string& targetPath)
{
    if (overlap.withParent(*target.parent) || (target.old && overlap.withOld(*target.old)))
        throw FileError::cannotCreate(targetPath, std::make_error_code(std::errc::file_exists));
}

} // namespace

void PackMacProjector(const std::string& moviePath, const std::string& targetBundlePath,
                      const std::string& playerBundlePath, const ConversionRules& rules)
{
    // Looked at first, so that a target that may not be replaced costs no copy.
    BundleTarget target = lookAtTarget(targetBundlePath, rules);
    const Folder player(playerBundlePath);
    const InputFile movie(moviePath, rules.sharing);
    const Overlap overlap(player, moviePath);
    refuseOverlap(target, overlap, targetBundlePath);

    FolderTemporary temporary(*target.parent, targetBundlePath, BundleTemporaryNames, rules.bundleSeam);
    try {
        BundleCopy(movie, moviePath, rules.sharing).copyFolder(player, temporary.folder(), Level::Bundle, 0);
    } catch (const FileError& error) {
        // Out of room for another entry is a full disk, as out of bytes is:
        // the entry's name inside the temporary, gone by then, tells nothing.
        if (outOfRoom(error.reason()))
            throw FileError::writeError(error.reason());
        throw;
    }
    SyncWritten(temporary.folder());
    rules.bundleSeam.step(FolderStep::Filled);

    // What another writer put under the name while this one copied is looked
    // at as the old bundle was: replaced only when it reads as a projector.
    const auto replaceable = [&](const Folder& displaced) {
        try {
            return readsAsMacProjector(displaced) && !overlap.withOld(displaced);
        } catch (const FileError&) {
            return false;
        }
    };
    for (int attempt = 0;; ++attempt) {
        if (attempt == PlaceAttempts)
            throw FileError::replacedMeanwhile(targetBundlePath);
        // The copy took a while: the name is looked at again just before.
        lookAtName(target, targetBundlePath, rules);
        refuseOverlap(target, overlap, targetBundlePath);
        if (temporary.putInPlace(target.name, target.old ? &*target.old : nullptr, replaceable))
            break;
    }
    if (rules.ledger)
        rules.ledger->record(temporary.folder().identity(), moviePath);
}

std::string NewBundleTemporaryName() { return NewTemporaryName(BundleTemporarySuffix); }

std::string NewBundleAsideName() { return NewTemporaryName(BundleAsideSuffix); }

bool IsBundleTemporaryName(std::string_view name) { return IsTemporaryName(name, BundleTemporarySuffix); }

} // namespace quendrel
