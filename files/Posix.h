#pragma once

// The POSIX primitives of the file layer, once: the descriptor that closes
// itself, the error of the last call, a status's identity, the listing, the
// writer's hold on a temporary and the clean-up of stale ones, and what the
// objects of the layer hold.

#include "files/FileIdentity.h"
#include "files/Folder.h"
#include "files/InputFile.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendrel {

namespace detail {

inline std::error_code lastError() { return {errno, std::generic_category()}; }

// Whether the last call failed for the limit of open files.
inline bool OutOfDescriptors() { return errno == EMFILE || errno == ENFILE; }

inline FileIdentity identityOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

inline EntryKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? EntryKind::File : S_ISDIR(mode) ? EntryKind::Folder : S_ISLNK(mode) ? EntryKind::Link
                                                                                              : EntryKind::Other;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    int release() noexcept { return std::exchange(m_fd, -1); }
    void reset() noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// A second descriptor of what fd holds, or none (errno).
inline Descriptor Duplicate(int fd) { return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// Whether name in dirFd is, itself, the file or folder that fd holds.
bool SameEntry(int fd, int dirFd, const char* name);

// Calls f with each name and type (DT_*) in the folder dirFd holds but "."
// and ".."; false (errno) when the folder cannot be listed to its end. The
// listing takes a descriptor of its own, so that dirFd stays for the opens.
bool ForEachEntry(int dirFd, const std::function<void(std::string name, unsigned char type)>& f);

// A writer holds its temporary under an exclusive lock from the moment it is
// sure of it, so one that can be locked belongs to a run that was killed, or
// to a writer that has not yet taken its lock: that writer sees the name gone
// once it holds the lock, and makes another. HoldAsWriter takes the lock on
// what fd holds, just made under name in dirFd, and tells whether the name
// still leads to it.
bool HoldAsWriter(int fd, int dirFd, const std::string& name);

// Calls remove with each temporary of a kind (isTemporary; a folder where
// folders, else a regular file) in dirFd that no live writer holds: opened
// without following a link, checked to be what was listed, and locked while
// remove runs. Nothing of another kind is ever opened: opening a device may
// already do something, a tape's rewind say. Tells the limit of open files
// where that cut the clean-up short.
std::error_code ForEachStaleTemporary(int dirFd, bool folders, const std::function<bool(std::string_view)>& isTemporary,
                           const std::function<void(int fd, const std::string& name)>& remove);

// Gives what fd holds the mode, owner and group of source, as `cp -a` does:
// the setuid and setgid bits only where the owner and group could be given
// too. An error of fchmod (errno) is -1; one of fchown only drops the bits.
inline int KeepModeAndOwner(int fd, const struct stat& source)
{
    struct stat made{};
    const bool ownerKept = (::fstat(fd, &made) == 0 && made.st_uid == source.st_uid && made.st_gid == source.st_gid)
                           || ::fchown(fd, source.st_uid, source.st_gid) == 0;
    const mode_t kept = ownerKept ? 07777 : 07777 & ~(S_ISUID | S_ISGID);
    return ::fchmod(fd, source.st_mode & kept);
}

// O_NONBLOCK keeps a FIFO from hanging the open; it is refused once open.
// Readers take no lock (see InputSharing).
constexpr int InputFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct Access;

} // namespace detail

struct InputFile::Impl {
    std::string path;
    detail::Descriptor fd;
    struct stat st{};
};

struct Folder::Impl {
    std::string path;
    detail::Descriptor fd;
    struct stat st{};
};

struct detail::Access {
    static int fd(const Folder& folder) noexcept { return folder.m_impl->fd.get(); }
    static int fd(const InputFile& file) noexcept { return file.m_impl->fd.get(); }
    static const struct stat& status(const InputFile& file) noexcept { return file.m_impl->st; }
    // An InputFile of a descriptor opened and looked at already.
    static InputFile adopt(std::string path, Descriptor fd, const struct stat& st)
    {
        auto impl = std::make_unique<InputFile::Impl>();
        impl->path = std::move(path);
        impl->fd = std::move(fd);
        impl->st = st;
        return InputFile(std::move(impl));
    }
};

} // namespace quendrel
