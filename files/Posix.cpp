/*
 * Lists folders, compares identities and sweeps stale temporaries, always by names relative to an
 * open folder descriptor. SameEntry compares the device and inode of a descriptor with those of a
 * name. HoldAsWriter and ForEachStaleTemporary both end on SameEntry, so a lock counts only while
 * the name still leads to the locked object. ForEachStaleTemporary gathers matching names through
 * ForEachEntry first, then opens, checks, locks and hands each to its callback.
 */
#include "Posix.h"

#include <string>
#include <vector>

#include <dirent.h>
#include <sys/file.h>

namespace quendrel::detail {

bool SameEntry(int fd, int dirFd, const char* name)
{
    struct stat byFd{}, byName{};
    // False when either stat fails; the name is not followed, so a link under it is compared as
    // the link itself, never as its target.
    return ::fstat(fd, &byFd) == 0 && ::fstatat(dirFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0
           && identityOf(byFd) == identityOf(byName);
}

bool ForEachEntry(int dirFd, const std::function<void(std::string name, unsigned char type)>& f)
{
    // Opening "." gives the listing a descriptor of its own, so closedir never closes dirFd.
    Descriptor listFd(::openat(dirFd, ".", FolderFlags));
    if (!listFd)
        return false;
    DIR* dir = ::fdopendir(listFd.get());
    if (!dir)
        return false;
    // Once fdopendir succeeds, closedir closes this descriptor, so it is released to avoid a
    // second close; on failure listFd still closes it.
    listFd.release(); // the listing's now
    for (;;) {
        // readdir returns null both at the end and on error, so only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            f(std::string(name), entry->d_type);
    }
    // Saved because closedir may change errno, which callers read after a false return.
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

bool HoldAsWriter(int fd, int dirFd, const std::string& name)
{
    // Retried only on EINTR; any other failure falls through to the identity check, which alone
    // gives the result.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            break; // no locks on this file system: no clean-up can lock it either
    }
    return SameEntry(fd, dirFd, name.c_str());
}

std::error_code ForEachStaleTemporary(int dirFd, bool folders,
                                      const std::function<bool(std::string_view)>& isTemporary,
                                      const std::function<void(int fd, const std::string& name)>& remove)
{
    std::vector<std::string> names;
    // A listing cut short stops the sweep only at the descriptor limit; otherwise the names
    // gathered so far are still swept.
    if (!ForEachEntry(dirFd, [&](std::string name, unsigned char) {
            if (isTemporary(name))
                names.push_back(std::move(name));
        })
        && OutOfDescriptors())
        return lastError();
    std::error_code cutShort;
    const auto ofKind = [folders](const struct stat& st) {
        return folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    };
    for (const std::string& name : names) {
        struct stat looked{};
        // The kind is checked without following links before any open, so no device or FIFO is
        // opened.
        if (::fstatat(dirFd, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !ofKind(looked))
            continue;
        // O_NOFOLLOW refuses a link swapped in after the look, and O_NONBLOCK keeps the open from
        // waiting.
        const Descriptor stale(::openat(dirFd, name.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                                            | (folders ? O_DIRECTORY : 0)));
        if (!stale && OutOfDescriptors())
            cutShort = lastError();
        struct stat st{};
        // The entry looked at, still under its name, removed while the lock
        // is held, so that no writer can take the lock on what is about to
        // lose its name.
        if (stale && ::fstat(stale.get(), &st) == 0 && ofKind(st) && identityOf(st) == identityOf(looked)
            && ::flock(stale.get(), LOCK_EX | LOCK_NB) == 0 && SameEntry(stale.get(), dirFd, name.c_str()))
            remove(stale.get(), name);
    }
    // Empty unless some open failed for the limit of open files.
    return cutShort;
}

} // namespace quendrel::detail
