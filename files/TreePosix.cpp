#include "files/FolderTemporary.h"
#include "files/TreeCopy.h"

#include "files/FileError.h"
#include "Posix.h"
#include "Shared.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quendrel {

using detail::Access;
using detail::Descriptor;
using detail::identityOf;
using detail::lastError;

namespace {

// A temporary name that vanishes each time it is made is given up on.
constexpr int TemporaryAttempts = 100;
// Longer than any file system stores; a link text past it is refused.
constexpr std::size_t MaxLinkText = 1 << 16;

int fdOf(const Folder& folder) { return Access::fd(folder); }

bool isAt(const Descriptor& fd, const FileIdentity& identity)
{
    struct stat st{};
    return fd && ::fstat(fd.get(), &st) == 0 && identityOf(st) == identity;
}

// The mount a folder is reached through. A folder mounted into a tree lies
// outside it, even one of the same file system (a bind mount), which its
// device alone does not tell.
struct Mount {
    dev_t device = 0;
    std::uint64_t id = 0; // 0 where the system tells none
};

// The mount of name in dirFd, never through a link ("" for dirFd itself).
std::optional<Mount> mountOf(int dirFd, const char* name)
{
#ifdef STATX_MNT_ID
    struct statx sx{};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH), STATX_MNT_ID, &sx) == 0) {
        const bool known = (sx.stx_mask & STATX_MNT_ID) != 0;
        return Mount{makedev(sx.stx_dev_major, sx.stx_dev_minor), known ? sx.stx_mnt_id : 0};
    }
    if (errno != ENOSYS)
        return std::nullopt;
#endif
    struct stat st{};
    if ((*name ? ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) : ::fstat(dirFd, &st)) != 0)
        return std::nullopt;
    return Mount{st.st_dev, 0};
}

bool onMount(const std::optional<Mount>& at, const Mount& mount)
{
    return at && at->device == mount.device && at->id == mount.id;
}

// Removes every entry of the folder dirFd holds but its folders, never
// following a link, and tells the names of the folders on mount, to be
// emptied in turn; what cannot be removed stays.
std::vector<std::string> removeAllButFolders(int dirFd, const Mount& mount)
{
    struct stat st{};
    // A copied folder may have come without write permission for its owner.
    if (::fstat(dirFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU);
    std::vector<std::string> names, folders;
    detail::ForEachEntry(dirFd, [&](std::string name, unsigned char) { names.push_back(std::move(name)); });
    for (std::string& name : names) {
        struct stat entry{};
        if (::fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode))
            ::unlinkat(dirFd, name.c_str(), 0);
        else if (onMount(mountOf(dirFd, name.c_str()), mount)) // never into a folder mounted there
            folders.push_back(std::move(name));
    }
    return folders;
}

// Opens the folder name in dirFd to empty it, never through a link. One whose
// owner took away their own read permission is given it back first, through
// a descriptor of that very folder (/proc/self/fd): a chmod by name could
// follow a link swapped in meanwhile.
Descriptor openToEmpty(int dirFd, const std::string& name)
{
    Descriptor opened(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
#ifdef O_PATH
    if (opened || errno != EACCES)
        return opened;
    const Descriptor held(::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", held.get());
    if (held && ::fstat(held.get(), &st) == 0 && ::chmod(path, (st.st_mode & 07777) | S_IRWXU) == 0)
        opened = Descriptor(::openat(held.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
    return opened;
}

// One folder on the way down from the top of a removal.
struct RemovalLevel {
    std::string name; // in the folder above
    FileIdentity identity;
    std::vector<std::string> folders; // still to be emptied and removed
};

// The folder of the deepest level, opened again from top by the names on the
// way, each checked by its identity; none where one has changed.
Descriptor reopenFromTop(int top, const std::vector<RemovalLevel>& levels)
{
    Descriptor at = detail::Duplicate(top);
    for (std::size_t i = 1; at && i < levels.size(); ++i) {
        Descriptor next(::openat(at.get(), levels[i].name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!isAt(next, levels[i].identity))
            return Descriptor();
        at = std::move(next);
    }
    return at;
}

// Removes everything in the folder top holds, relative to it, never following
// a link; what cannot be removed stays. A tree may be any depth, as deep as a
// hostile one was made: the walk keeps the names on its way, not a frame of
// the stack or a descriptor for each folder. It goes up again through "..",
// checked by identity, and from the top by those names where ".." leads
// elsewhere (the folder was moved meanwhile).
void emptyFolder(int top)
{
    struct stat st{};
    Descriptor current = detail::Duplicate(top);
    if (!current || ::fstat(current.get(), &st) != 0)
        return;
    const std::optional<Mount> mount = mountOf(current.get(), "");
    if (!mount)
        return;
    std::vector<RemovalLevel> levels;
    levels.push_back({{}, identityOf(st), removeAllButFolders(current.get(), *mount)});
    for (;;) {
        RemovalLevel& level = levels.back();
        if (!level.folders.empty()) {
            const std::string name = std::move(level.folders.back());
            level.folders.pop_back();
            Descriptor sub = openToEmpty(current.get(), name);
            struct stat subSt{};
            if (!sub || ::fstat(sub.get(), &subSt) != 0 || !onMount(mountOf(sub.get(), ""), *mount))
                continue;
            std::vector<std::string> folders = removeAllButFolders(sub.get(), *mount);
            current = std::move(sub);
            levels.push_back({name, identityOf(subSt), std::move(folders)});
            continue;
        }
        if (levels.size() == 1)
            return;
        const std::string name = std::move(level.name);
        levels.pop_back();
        Descriptor up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!isAt(up, levels.back().identity))
            up = reopenFromTop(top, levels);
        if (!up)
            return;
        current = std::move(up);
        ::unlinkat(current.get(), name.c_str(), AT_REMOVEDIR);
    }
}

// Removes the folder fd holds, under name in dirFd, with what it holds, if
// name still leads to it and no other folder is mounted there.
void removeTree(int fd, int dirFd, const std::string& name)
{
    const std::optional<Mount> parentMount = mountOf(dirFd, "");
    if (!detail::SameEntry(fd, dirFd, name.c_str()) || !parentMount || !onMount(mountOf(fd, ""), *parentMount))
        return;
    emptyFolder(fd);
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Renames from to to in dirFd, never over something that took the name
// meanwhile, where the file system can tell.
bool renameNoReplace(int dirFd, const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (!unsupported(errno))
        return false;
#endif
    return ::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0;
}

// Renames from to a fresh name of newName's making, never over an entry of
// that name: the name given, or none (errno) when the rename failed.
std::string renameToFresh(int dirFd, const std::string& from, std::string (*newName)())
{
    for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        std::string to = newName();
        if (renameNoReplace(dirFd, from, to))
            return to;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

bool exchange(int dirFd, const std::string& a, const std::string& b, const FolderSeam& seam)
{
#ifdef RENAME_EXCHANGE
    if (seam.exchangeRefused) {
        errno = EINVAL;
        return false;
    }
    return ::renameat2(dirFd, a.c_str(), dirFd, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    static_cast<void>(seam);
    errno = ENOSYS;
    return false;
#endif
}

} // namespace

void CopyLink(const Folder& from, const std::string& name, const std::string& fromPath, const Folder& to)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(fdOf(from), name.c_str(), text.data(), text.size());
        if (n < 0)
            throw FileError::linkNotCopied(fromPath, lastError());
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            break;
        }
        if (text.size() >= MaxLinkText)
            throw FileError::linkNotCopied(fromPath, std::make_error_code(std::errc::filename_too_long));
        text.resize(text.size() * 4);
    }
    if (::symlinkat(text.c_str(), fdOf(to), name.c_str()) != 0)
        throw FileError::linkNotCopied(fromPath, lastError());
    // A link has no bits of its own to keep; its owner is kept as cp -a does.
    struct stat source{}, made{};
    if (::fstatat(fdOf(from), name.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstatat(fdOf(to), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0
        && (made.st_uid != source.st_uid || made.st_gid != source.st_gid))
        static_cast<void>(::fchownat(fdOf(to), name.c_str(), source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW) == 0);
}

namespace {

void setTime(int dirFd, const char* name, const struct stat& source)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    ::utimensat(dirFd, name, times, AT_SYMLINK_NOFOLLOW); // a time lost costs no byte
}

} // namespace

void KeepTime(const Folder& from, const Folder& to, const std::string& name)
{
    struct stat st{};
    if (::fstatat(fdOf(from), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        setTime(fdOf(to), name.c_str(), st);
}

void KeepTimeOf(const std::string& path, const Folder& to, const std::string& name)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
        setTime(fdOf(to), name.c_str(), st);
}

void KeepFolderLook(const Folder& source, const Folder& made)
{
    struct stat st{};
    if (::fstat(fdOf(source), &st) != 0 || detail::KeepModeAndOwner(fdOf(made), st) != 0)
        throw FileError::cannotCreate(made.path(), lastError());
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(fdOf(made), times);
}

void SyncWritten(const Folder& folder)
{
    if (::syncfs(fdOf(folder)) != 0)
        throw FileError::writeError(lastError());
}

bool FolderHolds(const Folder& outer, const Folder& inner)
{
    // Up from inner through "..", to the root, which is its own parent.
    const FileIdentity sought = outer.identity();
    FileIdentity at = inner.identity();
    Descriptor current = detail::Duplicate(fdOf(inner));
    bool found = at == sought;
    while (!found && current) {
        current = Descriptor(::openat(current.get(), "..", detail::FolderFlags));
        struct stat st{};
        if (!current || ::fstat(current.get(), &st) != 0 || identityOf(st) == at)
            break;
        at = identityOf(st);
        found = at == sought;
    }
    return found;
}

// ------------------------------------------------------------ the temporary

// The writer holds an exclusive lock on the temporary folder from the moment
// it is sure of it, so one that can be locked belongs to a run that was
// killed, or to a writer that has not yet taken its lock: that writer sees
// the name gone once it holds the lock, and makes another.
struct FolderTemporary::Impl {
    std::string targetPath;
    FolderTemporaryNames names;
    FolderSeam seam;
    const Folder* parent = nullptr;
    Descriptor parentFd;
    std::string name; // while the folder is a temporary
    std::optional<Folder> folder;
    bool placed = false;

    ~Impl()
    {
        // Removed while the lock is held, so that no writer can take the
        // lock on a folder that is about to lose its name.
        if (folder && !placed)
            removeTree(fdOf(*folder), parentFd.get(), name);
        folder.reset();
    }

    [[nodiscard]] FileError cannotCreate(std::error_code reason) const
    {
        return FileError::cannotCreate(targetPath, reason);
    }
};

FolderTemporary::FolderTemporary(const Folder& parent, const std::string& targetPath,
                                 const FolderTemporaryNames& names, const FolderSeam& seam)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.targetPath = targetPath;
    d.names = names;
    d.seam = seam;
    // Keyed apart from the files' clean-up of the same folder.
    if (detail::FirstVisitTo(PathFromUtf8(parent.path()) / detail::FolderTemporariesKey))
        RemoveStaleFolderTemporaries(parent, names.isTemporary);
    d.parent = &parent;
    d.parentFd = detail::Duplicate(fdOf(parent));
    if (!d.parentFd)
        throw d.cannotCreate(lastError());
    for (int attempt = 0; !d.folder; ++attempt) {
        if (attempt == TemporaryAttempts)
            throw d.cannotCreate(std::make_error_code(std::errc::device_or_resource_busy));
        const std::string name = d.names.temporary();
        // Only its writer may enter it until it is complete.
        if (::mkdirat(d.parentFd.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            throw d.cannotCreate(lastError());
        }
        std::optional<Folder> made;
        try {
            made.emplace(parent, name, Utf8FromPath(PathFromUtf8(parent.path()) / name));
        } catch (const FileError& error) {
            if (error.reason() == std::errc::no_such_file_or_directory)
                continue; // taken by a clean-up before it was held
            ::unlinkat(d.parentFd.get(), name.c_str(), AT_REMOVEDIR);
            throw d.cannotCreate(error.reason());
        }
        d.seam.step(FolderStep::Made);
        if (!detail::HoldAsWriter(fdOf(*made), d.parentFd.get(), name))
            continue; // removed by a clean-up before it was held
        d.name = name;
        d.folder = std::move(made);
    }
}

FolderTemporary::~FolderTemporary() = default;

const Folder& FolderTemporary::folder() const noexcept { return *m_impl->folder; }

namespace {

// What stands under name in the folder the temporary lies in, held as a
// Folder; none where it is no folder (a link, a file) or cannot be opened.
std::optional<Folder> folderUnder(const FolderTemporary::Impl& d, const std::string& name)
{
    try {
        return Folder(*d.parent, name, Utf8FromPath(PathFromUtf8(d.parent->path()) / PathFromUtf8(name)));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// Whether name holds the very folder that fd holds.
bool holds(int dirFd, const std::string& name, const FileIdentity& identity)
{
    struct stat st{};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && identityOf(st) == identity;
}

} // namespace

bool FolderTemporary::putInPlace(const std::string& name, const Folder* old,
                                 const std::function<bool(const Folder&)>& replaceable)
{
    Impl& d = *m_impl;
    const int dirFd = d.parentFd.get();
    // Whether the temporary itself lost its name, which no look again mends.
    const auto lost = [&] {
        const int error = errno;
        const bool gone = !holds(dirFd, d.name, d.folder->identity());
        errno = error;
        return gone;
    };
    const auto placed = [&] {
        d.placed = true;
        ::fsync(dirFd);
        d.seam.step(FolderStep::Placed);
    };
    if (!old) {
        d.seam.step(FolderStep::Checked);
        if (!renameNoReplace(dirFd, d.name, name)) {
            if (errno == EEXIST || errno == ENOTEMPTY)
                return false; // another writer's folder came first: replaced once looked at
            throw FileError::cannotPlace(d.targetPath, lastError());
        }
        placed();
        return true;
    }

    // Held, so that no clean-up takes it while it bears a temporary's name.
    ::flock(fdOf(*old), LOCK_EX | LOCK_NB);
    d.seam.step(FolderStep::Checked);

    // The folder put aside, held: the old folder, or what took its place
    // since it was looked at and may be replaced too.
    std::optional<Folder> other;
    const auto putAside = [&](const std::string& under) -> const Folder* {
        if (holds(dirFd, under, old->identity()))
            return old;
        other = folderUnder(d, under);
        if (other)
            ::flock(fdOf(*other), LOCK_EX | LOCK_NB);
        return other && holds(dirFd, under, other->identity()) && replaceable(*other) ? &*other : nullptr;
    };

    if (exchange(dirFd, d.name, name, d.seam)) {
        d.seam.step(FolderStep::Exchanged);
        const Folder* aside = putAside(d.name);
        if (!aside) {
            // Something else was swapped in between the look and the
            // exchange: it goes back under its name, untouched.
            if (exchange(dirFd, d.name, name, d.seam) && holds(dirFd, d.name, d.folder->identity()))
                return false;
            // The name changed hands once more: what the temporary's name
            // holds now is no copy of this run's, and is never left there
            // for a clean-up to take. Back under the name where that is free,
            // else aside, where no clean-up takes it.
            if (!renameNoReplace(dirFd, d.name, name))
                renameToFresh(dirFd, d.name, d.names.aside);
            throw FileError::replacedMeanwhile(d.targetPath);
        }
        placed();
        removeTree(fdOf(*aside), dirFd, d.name);
        ::fsync(dirFd);
        return true;
    }
    if (!unsupported(errno)) {
        if (errno == ENOENT && !lost())
            return false; // taken away since the look
        throw FileError::cannotPlace(d.targetPath, lastError());
    }

    // Two renames: the old folder aside, under a name no clean-up takes, so
    // that a kill between them loses nothing; back on failure.
    const std::string asideName = renameToFresh(dirFd, name, d.names.aside);
    if (asideName.empty()) {
        if (errno == ENOENT && !lost())
            return false;
        throw FileError::cannotPlace(d.targetPath, lastError());
    }
    const Folder* aside = putAside(asideName);
    if (!aside) {
        renameNoReplace(dirFd, asideName, name);
        return false;
    }
    d.seam.step(FolderStep::BetweenRenames);
    if (!renameNoReplace(dirFd, d.name, name)) {
        const std::error_code reason = lastError();
        const bool taken = reason == std::errc::file_exists || reason == std::errc::directory_not_empty;
        if (renameNoReplace(dirFd, asideName, name)) {
            if (taken)
                return false; // another writer held the name for a moment: look again
            throw FileError::cannotPlace(d.targetPath, reason);
        }
        if (!taken)
            throw FileError::cannotPlace(d.targetPath, reason);
        // Another writer took the name in between. What it put there
        // supersedes the old folder where it may be replaced; anything
        // else leaves the old one aside, where no clean-up takes it.
        const std::optional<Folder> newer = folderUnder(d, name);
        if (newer && replaceable(*newer)) {
            const std::string superseded = renameToFresh(dirFd, asideName, d.names.temporary);
            if (!superseded.empty())
                removeTree(fdOf(*aside), dirFd, superseded);
        }
        return false;
    }
    // Superseded now: a temporary that the next clean-up may take.
    std::string oldName = renameToFresh(dirFd, asideName, d.names.temporary);
    if (oldName.empty())
        oldName = asideName;
    placed();
    removeTree(fdOf(*aside), dirFd, oldName);
    ::fsync(dirFd);
    return true;
}

namespace {

// Looks up an entry of the user or group database with a buffer that grows
// as the entry needs, within reason.
template <typename Entry, typename Key, typename Lookup>
Entry* lookUp(Lookup lookup, Key key, Entry& entry, std::vector<char>& buffer)
{
    Entry* found = nullptr;
    for (buffer.resize(1 << 12);; buffer.resize(buffer.size() * 2)) {
        const int error = lookup(key, &entry, buffer.data(), buffer.size(), &found);
        if (error != ERANGE || buffer.size() >= (1 << 20))
            return error == 0 ? found : nullptr;
    }
}

// Whether the group is the user's alone, as a user private group is: named
// as the user, with no other member. Where each user has a group of their
// own, every folder they make is the group's to write into.
bool groupOfTheUserAlone(gid_t gid)
{
    struct passwd userEntry{};
    struct group groupEntry{};
    std::vector<char> userBuffer, groupBuffer;
    const struct passwd* user = lookUp(::getpwuid_r, ::geteuid(), userEntry, userBuffer);
    const struct group* group = lookUp(::getgrgid_r, gid, groupEntry, groupBuffer);
    if (!user || !group || std::string_view(group->gr_name) != user->pw_name)
        return false;
    for (char* const* member = group->gr_mem; *member; ++member)
        if (std::string_view(*member) != user->pw_name)
            return false;
    return true;
}

// Whether someone but this user (and root) may rename an entry of the user's
// in the folder: its owner, if another, and anyone allowed to write into it
// where no sticky bit keeps them to their own entries. Such a one could give
// a folder of the user's a temporary's name, and a clean-up would empty it.
bool othersMayRenameIn(const Folder& folder)
{
    struct stat st{};
    if (::fstat(fdOf(folder), &st) != 0)
        return true;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return true;
    if ((st.st_mode & S_ISVTX) != 0)
        return false;
    return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !groupOfTheUserAlone(st.st_gid));
}

} // namespace

void RemoveStaleFolderTemporaries(const Folder& folder, bool (*isTemporary)(std::string_view name))
{
    if (othersMayRenameIn(folder))
        return; // what a killed run left there stays: a folder of the user's may bear its name
    const int dirFd = fdOf(folder);
    static_cast<void>(detail::ForEachStaleTemporary(
        dirFd, true, isTemporary, [dirFd](int fd, const std::string& name) { removeTree(fd, dirFd, name); }));
}

} // namespace quendrel
