#include "MacBundlePlatform.h"

#include "FileError.h"
#include "MacBundle.h"
#include "PosixFolder.h"
#include "Utf8Path.h"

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

namespace quendrel::detail {

namespace {

// A temporary name that vanishes each time it is made is given up on.
constexpr int TemporaryAttempts = 100;
// Longer than any file system stores; a link text past it is refused.
constexpr std::size_t MaxLinkText = 1 << 16;

std::error_code lastError() { return {errno, std::generic_category()}; }

int fdOf(const Folder& folder) { return folder.impl().fd; }

FileIdentity identityOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

EntryKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? EntryKind::File : S_ISDIR(mode) ? EntryKind::Folder : S_ISLNK(mode) ? EntryKind::Link
                                                                                              : EntryKind::Other;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

private:
    int m_fd;
};

bool sameEntry(int fd, int dirFd, const std::string& name)
{
    struct stat byFd{}, byName{};
    return ::fstat(fd, &byFd) == 0 && ::fstatat(dirFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0
           && identityOf(byFd) == identityOf(byName);
}

// Calls f with each name and type (DT_*) in the folder dirFd holds but "."
// and ".."; false when the folder cannot be listed to its end.
template <typename F>
bool forEachEntry(int dirFd, F&& f)
{
    // A descriptor of its own, so that dirFd stays for the opens.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            f(std::string(name), entry->d_type);
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    return whole;
}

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
    forEachEntry(dirFd, [&](std::string name, unsigned char) { names.push_back(std::move(name)); });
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
    Descriptor at(::fcntl(top, F_DUPFD_CLOEXEC, 0));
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
    Descriptor current(::fcntl(top, F_DUPFD_CLOEXEC, 0));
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
    if (!sameEntry(fd, dirFd, name) || !parentMount || !onMount(mountOf(fd, ""), *parentMount))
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

bool exchange(int dirFd, const std::string& a, const std::string& b)
{
#ifdef RENAME_EXCHANGE
    if (CurrentBundleSeam().exchangeRefused) {
        errno = EINVAL;
        return false;
    }
    return ::renameat2(dirFd, a.c_str(), dirFd, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

} // namespace

EntryKind EntryKindOf(const Folder& folder, const std::string& name)
{
    struct stat st{};
    if (::fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return kindOf(st.st_mode);
    // Only what is not there is missing; what cannot be looked at fails
    // when it is opened, with its reason.
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Other;
}

std::vector<BundleEntry> BundleEntriesOf(const Folder& folder)
{
    std::vector<BundleEntry> entries;
    const bool whole = forEachEntry(fdOf(folder), [&](std::string name, unsigned char type) {
        EntryKind kind = type == DT_REG ? EntryKind::File
                         : type == DT_DIR ? EntryKind::Folder
                         : type == DT_LNK ? EntryKind::Link
                                          : EntryKind::Other;
        if (type == DT_UNKNOWN) // some file systems leave the type to a call of its own
            kind = EntryKindOf(folder, name);
        entries.push_back({std::move(name), kind});
    });
    if (!whole)
        throw FileError::cannotOpenFolder(folder.path(), lastError());
    std::sort(entries.begin(), entries.end(),
              [](const BundleEntry& a, const BundleEntry& b) { return a.name < b.name; });
    return entries;
}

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

void KeepMovieTime(const std::string& path, const Folder& to, const std::string& name)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
        setTime(fdOf(to), name.c_str(), st);
}

void KeepFolderLook(const Folder& source, const Folder& made)
{
    struct stat st{};
    if (::fstat(fdOf(source), &st) != 0 || KeepModeAndOwner(fdOf(made), st) != 0)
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
    int current = ::fcntl(fdOf(inner), F_DUPFD_CLOEXEC, 0);
    bool found = at == sought;
    while (!found && current >= 0) {
        const int up = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = up;
        struct stat st{};
        if (up < 0 || ::fstat(up, &st) != 0 || identityOf(st) == at)
            break;
        at = identityOf(st);
        found = at == sought;
    }
    if (current >= 0)
        ::close(current);
    return found;
}

// ------------------------------------------------------------ the temporary

// The writer holds an exclusive lock on the temporary folder from the moment
// it is sure of it, so one that can be locked belongs to a run that was
// killed, or to a writer that has not yet taken its lock: that writer sees
// the name gone once it holds the lock, and makes another.
struct BundleTemporary::Impl {
    std::string targetPath;
    const Folder* parent = nullptr;
    int parentFd = -1;
    std::string name; // while the folder is a temporary
    std::optional<Folder> folder;
    bool placed = false;

    ~Impl()
    {
        // Removed while the lock is held, so that no writer can take the
        // lock on a folder that is about to lose its name.
        if (folder && !placed)
            removeTree(fdOf(*folder), parentFd, name);
        folder.reset();
        if (parentFd >= 0)
            ::close(parentFd);
    }

    [[nodiscard]] FileError cannotCreate(std::error_code reason) const
    {
        return FileError::cannotCreate(targetPath, reason);
    }
};

BundleTemporary::BundleTemporary(const Folder& parent, const std::string& targetPath)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.targetPath = targetPath;
    d.parent = &parent;
    d.parentFd = ::fcntl(fdOf(parent), F_DUPFD_CLOEXEC, 0);
    if (d.parentFd < 0)
        throw d.cannotCreate(lastError());
    for (int attempt = 0; !d.folder; ++attempt) {
        if (attempt == TemporaryAttempts)
            throw d.cannotCreate(std::make_error_code(std::errc::device_or_resource_busy));
        const std::string name = NewBundleTemporaryName();
        // Only its writer may enter it until it is complete.
        if (::mkdirat(d.parentFd, name.c_str(), 0700) != 0) {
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
            ::unlinkat(d.parentFd, name.c_str(), AT_REMOVEDIR);
            throw d.cannotCreate(error.reason());
        }
        AtBundleStep(BundleStep::Made);
        while (::flock(fdOf(*made), LOCK_EX) != 0) {
            if (errno != EINTR)
                break; // no locks on this file system: no clean-up can lock it either
        }
        if (!sameEntry(fdOf(*made), d.parentFd, name))
            continue; // removed by a clean-up before it was held
        d.name = name;
        d.folder = std::move(made);
    }
}

BundleTemporary::~BundleTemporary() = default;

const Folder& BundleTemporary::folder() const noexcept { return *m_impl->folder; }

namespace {

// What stands under name in the folder the temporary lies in, held as a
// Folder; none where it is no folder (a link, a file) or cannot be opened.
std::optional<Folder> folderUnder(const BundleTemporary::Impl& d, const std::string& name)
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

bool BundleTemporary::putInPlace(const std::string& name, const Folder* old,
                                 const std::function<bool(const Folder&)>& replaceable)
{
    Impl& d = *m_impl;
    const int dirFd = d.parentFd;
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
        AtBundleStep(BundleStep::Placed);
    };
    if (!old) {
        AtBundleStep(BundleStep::Checked);
        if (!renameNoReplace(dirFd, d.name, name)) {
            if (errno == EEXIST || errno == ENOTEMPTY)
                return false; // another writer's bundle came first: replaced once looked at
            throw FileError::cannotPlace(d.targetPath, lastError());
        }
        placed();
        return true;
    }

    // Held, so that no clean-up takes it while it bears a temporary's name.
    ::flock(fdOf(*old), LOCK_EX | LOCK_NB);
    AtBundleStep(BundleStep::Checked);

    // The folder put aside, held: the old bundle, or what took its place
    // since it was looked at and reads as a projector too.
    std::optional<Folder> other;
    const auto putAside = [&](const std::string& under) -> const Folder* {
        if (holds(dirFd, under, old->identity()))
            return old;
        other = folderUnder(d, under);
        if (other)
            ::flock(fdOf(*other), LOCK_EX | LOCK_NB);
        return other && holds(dirFd, under, other->identity()) && replaceable(*other) ? &*other : nullptr;
    };

    if (exchange(dirFd, d.name, name)) {
        AtBundleStep(BundleStep::Exchanged);
        const Folder* aside = putAside(d.name);
        if (!aside) {
            // Something else was swapped in between the look and the
            // exchange: it goes back under its name, untouched.
            if (exchange(dirFd, d.name, name) && holds(dirFd, d.name, d.folder->identity()))
                return false;
            // The name changed hands once more: what the temporary's name
            // holds now is no copy of this run's, and is never left there
            // for a clean-up to take. Back under the name where that is free,
            // else aside, where no clean-up takes it.
            if (!renameNoReplace(dirFd, d.name, name))
                renameToFresh(dirFd, d.name, NewBundleAsideName);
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

    // Two renames: the old bundle aside, under a name no clean-up takes, so
    // that a kill between them loses nothing; back on failure.
    const std::string asideName = renameToFresh(dirFd, name, NewBundleAsideName);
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
    AtBundleStep(BundleStep::BetweenRenames);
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
        // supersedes the old bundle when it reads as a projector; anything
        // else leaves the old one aside, where no clean-up takes it.
        const std::optional<Folder> newer = folderUnder(d, name);
        if (newer && replaceable(*newer)) {
            const std::string superseded = renameToFresh(dirFd, asideName, NewBundleTemporaryName);
            if (!superseded.empty())
                removeTree(fdOf(*aside), dirFd, superseded);
        }
        return false;
    }
    // Superseded now: a temporary that the next clean-up may take.
    std::string oldName = renameToFresh(dirFd, asideName, NewBundleTemporaryName);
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

void RemoveStaleBundleTemporariesIn(const Folder& folder)
{
    if (othersMayRenameIn(folder))
        return; // what a killed run left there stays: a folder of the user's may bear its name
    const int dirFd = fdOf(folder);
    std::vector<std::string> names;
    forEachEntry(dirFd, [&](std::string name, unsigned char) {
        if (IsBundleTemporaryName(name))
            names.push_back(std::move(name));
    });
    for (const std::string& name : names) {
        // Only a folder is ours: a link, a file, a FIFO or a device of that
        // name is not, and is never opened, as opening a device may already
        // do something. The folder opened is the one looked at.
        struct stat looked{};
        if (::fstatat(dirFd, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(looked.st_mode))
            continue;
        const Descriptor stale(
            ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (isAt(stale, identityOf(looked)) && ::flock(stale.get(), LOCK_EX | LOCK_NB) == 0)
            removeTree(stale.get(), dirFd, name);
    }
}

} // namespace quendrel::detail
