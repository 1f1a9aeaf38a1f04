#include "Folder.h"

#include "FileError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendrel {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Up to this size a file is read in one call; above it, each of the few
// pieces the recogniser wants costs a call, which is cheaper than copying
// out the bytes in between.
constexpr std::size_t SmallFile = 256;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Reads up to n bytes at offset; a regular file gives fewer only where it
// ends (or has just been cut short).
std::size_t readUpTo(int fd, unsigned char* buffer, std::size_t n, std::uint64_t offset)
{
    for (;;) {
        const ssize_t done = ::pread(fd, buffer, n, static_cast<off_t>(offset));
        if (done >= 0)
            return static_cast<std::size_t>(done);
        if (errno != EINTR)
            throw FileError::readError(lastError());
    }
}

} // namespace

struct Folder::Impl {
    std::string path;
    int fd = -1;
    struct stat st{};

    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void hold(int opened)
    {
        if (opened < 0)
            throw FileError::cannotOpenFolder(path, lastError());
        fd = opened;
        if (::fstat(fd, &st) != 0)
            throw FileError::cannotOpenFolder(path, lastError());
    }
};

Folder::Folder(const std::string& path) : m_impl(std::make_unique<Impl>())
{
    m_impl->path = path;
    m_impl->hold(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Folder::Folder(const Folder& parent, const std::string& name, const std::string& path) : m_impl(std::make_unique<Impl>())
{
    m_impl->path = path;
    m_impl->hold(::openat(parent.m_impl->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Folder::~Folder() = default;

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
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

Recognition Folder::probe(const std::string& name, const std::string& path) const
{
    // O_NONBLOCK keeps a FIFO put in the file's place from hanging the open.
    const Descriptor file(
        ::openat(m_impl->fd, name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        throw FileError::cannotOpen(path, lastError());
    struct stat st{};
    if (::fstat(file.get(), &st) != 0)
        throw FileError::cannotOpen(path, lastError());
    if (!S_ISREG(st.st_mode))
        throw FileError::cannotOpen(path, std::make_error_code(std::errc::invalid_argument));

    // A small file is read whole at once; of a larger one only the bytes
    // the recogniser asks for.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char small[SmallFile];
    if (size <= sizeof small) {
        if (readUpTo(file.get(), small, static_cast<std::size_t>(size), 0) != size)
            throw FileError::readError();
        return RecogniseProjector(std::span<const unsigned char>(small, static_cast<std::size_t>(size)));
    }
    return RecogniseProjector(size, [&](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        if (readUpTo(file.get(), buffer, n, offset) != n)
            throw FileError::readError();
    });
}

} // namespace quendrel
