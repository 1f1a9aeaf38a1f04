/*
 * Opens folders by descriptor, so that subfolders, made folders and listings all go relative to an
 * already open parent rather than through the whole path. Each Folder holds its descriptor and the
 * stat taken right after opening it. identity() reads device and inode from that stat, and
 * entries() lists through a second descriptor so that the folder's own stays usable.
 */
#include "Folder.h"

#include "FileError.h"
#include "PosixFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendrel {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Holds the descriptor that opening the folder gave.
void hold(Folder::Impl& folder, int opened)
{
    // A negative descriptor means the open failed and errno still holds its cause; the fstat that
    // follows fills st, which identity() reads later.
    if (opened < 0)
        throw FileError::cannotOpenFolder(folder.path, lastError());
    folder.fd = opened;
    if (::fstat(folder.fd, &folder.st) != 0)
        throw FileError::cannotOpenFolder(folder.path, lastError());
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

} // namespace

Folder::Folder() : m_impl(std::make_unique<Impl>()) {}

Folder::Folder(const std::string& path) : Folder()
{
    m_impl->path = path;
    hold(*m_impl, ::open(path.c_str(), FolderFlags));
}

Folder::Folder(const Folder& parent, const std::string& name, const std::string& path) : Folder()
{
    m_impl->path = path;
    // O_NOFOLLOW makes the open fail when name is a symbolic link, so a walk never steps through
    // one.
    hold(*m_impl, ::openat(parent.m_impl->fd, name.c_str(), FolderFlags | O_NOFOLLOW));
}

Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

Folder Folder::Make(const Folder& parent, const std::string& name, const std::string& path)
{
    Folder made;
    Impl& d = *made.m_impl;
    d.path = path;
    // An existing entry is no error here; the openat below decides whether it is a folder that can
    // be used.
    if (::mkdirat(parent.m_impl->fd, name.c_str(), 0777) != 0 && errno != EEXIST)
        throw FileError::cannotCreate(path, lastError());
    d.fd = ::openat(parent.m_impl->fd, name.c_str(), FolderFlags | O_NOFOLLOW);
    if (d.fd < 0) {
        // The reason is kept before fstatat can change errno; a link in name's place is reported
        // as such, and anything else as the open's own failure.
        const auto reason = lastError();
        struct stat entry{};
        if (::fstatat(parent.m_impl->fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
            throw FileError::targetIsLink(path);
        throw FileError::cannotCreate(path, reason);
    }
    if (::fstat(d.fd, &d.st) != 0)
        throw FileError::cannotCreate(path, lastError());
    return made;
}

const std::string& Folder::path() const noexcept { return m_impl->path; }

FileIdentity Folder::identity() const noexcept
{
    return {static_cast<std::uint64_t>(m_impl->st.st_dev), static_cast<std::uint64_t>(m_impl->st.st_ino), 0};
}

std::vector<FolderEntry> Folder::entries() const
{
    // The listing takes a descriptor of its own, so that the folder's stays
    // for opening its files.
    const int listFd = ::openat(m_impl->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        throw FileError::cannotOpenFolder(m_impl->path, lastError());
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const auto reason = lastError();
        ::close(listFd);
        throw FileError::cannotOpenFolder(m_impl->path, reason);
    }
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and errno, cleared before each
        // call, tells the two apart after the loop.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some filesystems leave the type to a call of its own.
            struct stat st{};
            if (::fstatat(m_impl->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Anything that is neither a folder nor a regular file maps to DT_LNK and so is left
            // out below; an entry that fstatat cannot read is skipped.
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR || type == DT_REG)
            entries.push_back({name, type == DT_DIR});
    }
    const auto reason = lastError();
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        throw FileError::cannotOpenFolder(m_impl->path, reason);
    // Sorting by name makes the order the same whatever order the filesystem lists in.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace quendrel
