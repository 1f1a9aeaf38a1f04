#include "MacBundlePlatform.h"

#include "FileError.h"
#include "MacBundle.h"
#include "PosixFolder.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendrel::detail {

namespace {

// A temporary name that vanishes each time it is made is given up on.
constexpr int TemporaryAttempts = 100;
// Longer than any file system stores; a link text past it is refused.
constexpr std::size_t MaxLinkText = 1 << 16;
// The removal of a tree goes deeper than any copy makes one, and no further.
constexpr int MaxRemovalDepth = 2 * MaxBundleDepth;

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

// Removes everything in the folder dirFd holds, relative to it, never
// following a link; what cannot be removed stays.
void emptyFolder(int dirFd, int depth)
{
    struct stat st{};
    // A copied folder may have come without write permission for its owner.
    if (::fstat(dirFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU);
    std::vector<std::string> names;
    forEachEntry(dirFd, [&](std::string name, unsigned char) { names.push_back(std::move(name)); });
    for (const std::string& name : names) {
        struct stat entry{};
        if (::fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode)) {
            ::unlinkat(dirFd, name.c_str(), 0);
            continue;
        }
        if (depth >= MaxRemovalDepth)
            continue;
        const Descriptor sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub)
            emptyFolder(sub.get(), depth + 1);
        ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    }
}

// Removes the folder fd holds, under name in dirFd, with what it holds, if
// name still leads to it.
void removeTree(int fd, int dirFd, const std::string& name)
{
    if (!sameEntry(fd, dirFd, name))
        return;
    emptyFolder(fd, 0);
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

void BundleTemporary::putInPlace(const std::string& name, const std::optional<FileIdentity>& existing)
{
    Impl& d = *m_impl;
    const int dirFd = d.parentFd;
    if (!existing) {
        if (!renameNoReplace(dirFd, d.name, name))
            throw d.cannotCreate(lastError());
        d.placed = true;
        ::fsync(dirFd);
        AtBundleStep(BundleStep::Placed);
        return;
    }

    const Descriptor old(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!old || ::fstat(old.get(), &st) != 0 || identityOf(st) != *existing)
        throw d.cannotCreate(std::make_error_code(std::errc::device_or_resource_busy)); // changed since looked at
    // Held, so that no clean-up takes it while it bears a temporary's name.
    ::flock(old.get(), LOCK_EX | LOCK_NB);

    std::string oldName; // where the old bundle is once the new one has its name
    if (exchange(dirFd, d.name, name)) {
        oldName = d.name;
    } else {
        if (!unsupported(errno))
            throw d.cannotCreate(lastError());
        // Two renames: the old bundle aside, under a name no clean-up takes,
        // so that a kill between them loses nothing; back on failure.
        const std::string aside = NewBundleAsideName();
        if (!renameNoReplace(dirFd, name, aside))
            throw d.cannotCreate(lastError());
        AtBundleStep(BundleStep::BetweenRenames);
        if (!renameNoReplace(dirFd, d.name, name)) {
            const std::error_code reason = lastError();
            renameNoReplace(dirFd, aside, name);
            throw d.cannotCreate(reason);
        }
        // Superseded now: a temporary that the next clean-up may take.
        oldName = NewBundleTemporaryName();
        if (!renameNoReplace(dirFd, aside, oldName))
            oldName = aside;
    }
    d.placed = true;
    ::fsync(dirFd);
    AtBundleStep(BundleStep::Placed);
    removeTree(old.get(), dirFd, oldName);
    ::fsync(dirFd);
}

void RemoveStaleBundleTemporariesIn(const Folder& folder)
{
    const int dirFd = fdOf(folder);
    std::vector<std::string> names;
    forEachEntry(dirFd, [&](std::string name, unsigned char) {
        if (IsBundleTemporaryName(name))
            names.push_back(std::move(name));
    });
    for (const std::string& name : names) {
        // Never a link, nor a file of that name: those are no temporaries of ours.
        const Descriptor stale(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (stale && ::flock(stale.get(), LOCK_EX | LOCK_NB) == 0)
            removeTree(stale.get(), dirFd, name);
    }
}

} // namespace quendrel::detail
