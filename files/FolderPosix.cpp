#include "files/Folder.h"

#include "files/FileError.h"
#include "Posix.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendrel {

using detail::Descriptor;
using detail::FolderFlags;
using detail::lastError;

namespace {

// Holds the descriptor that opening the folder gave.
void hold(const std::string& path, Descriptor& fd, struct stat& st, int opened)
{
    if (opened < 0)
        throw FileError::cannotOpenFolder(path, lastError());
    fd = Descriptor(opened);
    if (::fstat(fd.get(), &st) != 0)
        throw FileError::cannotOpenFolder(path, lastError());
}

} // namespace

Folder::Folder() : m_impl(std::make_unique<Impl>()) {}

Folder::Folder(const std::string& path) : Folder()
{
    m_impl->path = path;
    hold(path, m_impl->fd, m_impl->st, ::open(path.c_str(), FolderFlags));
}

Folder::Folder(const Folder& parent, const std::string& name, const std::string& path) : Folder()
{
    m_impl->path = path;
    hold(path, m_impl->fd, m_impl->st, ::openat(parent.m_impl->fd.get(), name.c_str(), FolderFlags | O_NOFOLLOW));
}

Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

Folder Folder::Make(const Folder& parent, const std::string& name, const std::string& path)
{
    Folder made;
    Impl& d = *made.m_impl;
    d.path = path;
    const int parentFd = parent.m_impl->fd.get();
    if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST)
        throw FileError::cannotCreate(path, lastError());
    d.fd = Descriptor(::openat(parentFd, name.c_str(), FolderFlags | O_NOFOLLOW));
    if (!d.fd) {
        const auto reason = lastError();
        if (parent.kindOf(name) == EntryKind::Link)
            throw FileError::targetIsLink(path);
        throw FileError::cannotCreate(path, reason);
    }
    if (::fstat(d.fd.get(), &d.st) != 0)
        throw FileError::cannotCreate(path, lastError());
    return made;
}

const std::string& Folder::path() const noexcept { return m_impl->path; }

FileIdentity Folder::identity() const noexcept { return detail::identityOf(m_impl->st); }

EntryKind Folder::kindOf(const std::string& name) const
{
    struct stat st{};
    if (::fstatat(m_impl->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return detail::kindOf(st.st_mode);
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Other;
}

std::vector<FolderEntry> Folder::entries() const
{
    std::vector<FolderEntry> entries;
    const bool whole = detail::ForEachEntry(m_impl->fd.get(), [&](std::string name, unsigned char type) {
        EntryKind kind = type == DT_REG   ? EntryKind::File
                         : type == DT_DIR ? EntryKind::Folder
                         : type == DT_LNK ? EntryKind::Link
                                          : EntryKind::Other;
        if (type == DT_UNKNOWN) // some file systems leave the type to a call of its own
            kind = kindOf(name);
        entries.push_back({std::move(name), kind});
    });
    if (!whole)
        throw FileError::cannotOpenFolder(m_impl->path, lastError());
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace quendrel
