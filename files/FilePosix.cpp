#include "files/InputFile.h"
#include "files/OutputFile.h"

#include "files/FileError.h"
#include "files/Folder.h"
#include "Posix.h"
#include "Shared.h"
#include "files/TargetLedger.h"
#include "files/TemporaryName.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendrel {

namespace {

// A named temporary that vanishes each time it is made is given up on.
constexpr int NamedTemporaryAttempts = 100;

using detail::Access;
using detail::Descriptor;
using detail::identityOf;
using detail::InputFlags;
using detail::lastError;

// A write past RLIMIT_FSIZE must fail like a full disk, with an error the
// user reads, not end the process.
void ignoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

// A file temporary: its writer unlinks it while it still holds the lock.
// Tells the limit of open files where that cut the clean-up short: what it
// passed over is for a later one.
std::error_code removeStaleTemporariesIn(int dirFd)
{
    return detail::ForEachStaleTemporary(
        dirFd, false, [](std::string_view name) { return IsTemporaryName(name); },
        [dirFd](int, const std::string& name) { ::unlinkat(dirFd, name.c_str(), 0); });
}

#ifdef O_TMPFILE
// An anonymous file gets its name through /proc/self/fd at commit. Where
// that link does not lead back to the file (no /proc in a chroot or a small
// container, or one of another process namespace) it could never be named.
bool canNameLater(int fd)
{
    char fdPath[64];
    std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd);
    struct stat byLink{}, byFd{};
    return ::stat(fdPath, &byLink) == 0 && ::fstat(fd, &byFd) == 0 && identityOf(byLink) == identityOf(byFd);
}
#endif

void writeAll(int fd, const void* data, std::size_t n)
{
    auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::writeError(lastError());
        }
        if (done == 0)
            throw FileError::writeError(std::make_error_code(std::errc::no_space_on_device));
        p += done;
        n -= static_cast<std::size_t>(done);
    }
}

} // namespace

// ---------------------------------------------------------------- InputFile

namespace {

// The file's status, when it is a regular file.
void lookAt(int fd, struct stat& st, const std::string& path)
{
    if (::fstat(fd, &st) != 0)
        throw FileError::cannotOpen(path, lastError());
    if (!S_ISREG(st.st_mode))
        throw FileError::cannotOpen(path, std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                                                   : std::errc::invalid_argument));
}

} // namespace

namespace {

// Reads exactly n bytes at offset, or throws "Stream read error".
void readExactly(int fd, void* buffer, std::size_t n, std::uint64_t offset)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const ssize_t done = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::readError(lastError());
        }
        if (done == 0)
            throw FileError::readError();
        p += done;
        offset += static_cast<std::uint64_t>(done);
        n -= static_cast<std::size_t>(done);
    }
}

} // namespace

namespace {

// Takes the descriptor that opening path gave; only a regular file is kept.
void hold(const std::string& path, Descriptor& fd, struct stat& st, int opened)
{
    if (opened < 0)
        throw FileError::cannotOpen(path, lastError());
    fd = Descriptor(opened);
    lookAt(fd.get(), st, path);
}

} // namespace

InputFile::InputFile(const std::string& path, InputSharing) : m_impl(std::make_unique<Impl>())
{
    m_impl->path = path;
    hold(path, m_impl->fd, m_impl->st, ::open(path.c_str(), InputFlags));
}

InputFile::InputFile(const Folder& folder, const std::string& name, const std::string& path, InputSharing)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->path = path;
    hold(path, m_impl->fd, m_impl->st, ::openat(Access::fd(folder), name.c_str(), InputFlags | O_NOFOLLOW));
}

InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

const std::string& InputFile::path() const noexcept { return m_impl->path; }
std::uint64_t InputFile::size() const noexcept { return static_cast<std::uint64_t>(m_impl->st.st_size); }
FileIdentity InputFile::identity() const noexcept { return identityOf(m_impl->st); }

void InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    readExactly(m_impl->fd.get(), buffer, n, offset);
}

InputFile::InputFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// A walk looks into every file and keeps few: the probe holds the
// descriptor itself, and only a file kept becomes an InputFile.
std::optional<InputFile> Folder::probe(const std::string& name, const std::string& path, InputSharing,
                                       const FileProbe& keep) const
{
    Descriptor held(::openat(m_impl->fd.get(), name.c_str(), InputFlags | O_NOFOLLOW));
    if (!held)
        throw FileError::cannotOpen(path, lastError());
    struct stat st{};
    lookAt(held.get(), st, path);
    const int fd = held.get();
    if (!keep(static_cast<std::uint64_t>(st.st_size), [fd](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
            readExactly(fd, buffer, n, offset);
        }))
        return std::nullopt;
    return Access::adopt(path, std::move(held), st);
}

// --------------------------------------------------------------- OutputFile

struct OutputFile::Impl {
    std::string path;           // as the caller named it, for messages
    TargetRules rules;
    std::filesystem::path folder; // the folder the target lies in, and its descriptor
    Descriptor dirFd;
    std::string name;           // the target's name in it
    Descriptor fd;
    bool anonymous = false;     // O_TMPFILE: the kernel drops it if we die
    std::string temporaryName;  // set once the temporary has a name
    bool targetExists = false;
    struct stat target{};

    ~Impl()
    {
        // Unlinked before the descriptors close, while the lock still tells
        // a concurrent clean-up that this temporary is alive.
        if (fd && !temporaryName.empty())
            ::unlinkat(dirFd.get(), temporaryName.c_str(), 0);
    }

    void openFolder(const std::filesystem::path& where)
    {
        folder = where;
        dirFd = Descriptor(::open(folder.c_str(), detail::FolderFlags));
        if (!dirFd)
            throw FileError::cannotCreate(path, lastError());
    }

    // Looks at what the name holds now: nothing, a regular file to replace,
    // or a symbolic link, which the rules either follow or refuse.
    void lookAtTarget()
    {
        struct stat entry{};
        if (::fstatat(dirFd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
            if (rules.links == TargetLinks::Refuse)
                throw FileError::targetIsLink(path);
            // The link stays; the file it names, wherever it lies, is replaced.
            std::error_code ec;
            const auto resolved = std::filesystem::weakly_canonical(folder / PathFromUtf8(name), ec);
            if (!ec) {
                openFolder(FolderOf(resolved));
                name = Utf8FromPath(resolved.filename());
            }
        }
        if (::fstatat(dirFd.get(), name.c_str(), &target, 0) == 0) {
            if (!S_ISREG(target.st_mode))
                throw FileError::cannotCreate(path, std::make_error_code(std::errc::is_a_directory));
            targetExists = true;
            if (rules.ledger)
                if (const std::string* first = rules.ledger->writerOf(identityOf(target)))
                    throw FileError::writtenBefore(*first);
        }
    }

    void makeTemporary();
};

void OutputFile::Impl::makeTemporary()
{
    ignoreFileSizeSignal();
    if (detail::FirstVisitTo(folder)) {
        // A clean-up cut short fails the write as the limit it met: a run
        // with fewer files open at this write would have cleaned the folder.
        if (const std::error_code cutShort = removeStaleTemporariesIn(dirFd.get())) {
            detail::ForgetVisitTo(folder);
            throw FileError::cannotCreate(path, cutShort);
        }
    }

    const TemporarySeam& seam = rules.temporary;
    const mode_t mode = targetExists ? (target.st_mode & 07777) : 0666;
#ifdef O_TMPFILE
    if (seam.anonymousWherePossible) {
        fd = Descriptor(::openat(dirFd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd && !canNameLater(fd.get()))
            fd.reset();
        anonymous = static_cast<bool>(fd);
        if (anonymous)
            ::flock(fd.get(), LOCK_EX | LOCK_NB); // held before it can have a name
    }
#endif
    for (int attempt = 0; !fd; ++attempt) {
        if (attempt == NamedTemporaryAttempts)
            throw FileError::cannotCreate(path, std::make_error_code(std::errc::device_or_resource_busy));
        const std::string temporary = NewTemporaryName();
        Descriptor made(
            ::openat(dirFd.get(), temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!made) {
            if (errno == EEXIST)
                continue;
            throw FileError::cannotCreate(path, lastError());
        }
        if (seam.afterNamedCreate)
            seam.afterNamedCreate();
        if (!detail::HoldAsWriter(made.get(), dirFd.get(), temporary))
            continue; // removed by a clean-up before it was held
        fd = std::move(made);
        temporaryName = temporary;
    }
    if (targetExists)
        ::fchmod(fd.get(), mode); // the umask applied at creation; keep the old target's mode
}

OutputFile::OutputFile(const TargetPlace& target, TargetRules rules) : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.path = target.path;
    d.rules = std::move(rules);
    if (target.folder) {
        d.name = target.name;
        d.dirFd = detail::Duplicate(Access::fd(*target.folder));
        if (!d.dirFd)
            throw FileError::cannotCreate(d.path, lastError());
        d.folder = PathFromUtf8(target.folder->path());
    } else {
        const std::filesystem::path where = PathFromUtf8(target.path);
        d.name = Utf8FromPath(where.filename());
        d.openFolder(FolderOf(where));
    }
    d.lookAtTarget();
    d.makeTemporary();
}

OutputFile::~OutputFile() = default;

const std::string& OutputFile::path() const noexcept { return m_impl->path; }

void OutputFile::refuseSameFileAs(const InputFile& input) const
{
    if (m_impl->targetExists && identityOf(m_impl->target) == input.identity())
        throw FileError::cannotCreate(m_impl->path, std::make_error_code(std::errc::file_exists));
}

void OutputFile::takePermissionsOf(const InputFile& input)
{
    if (::fchmod(m_impl->fd.get(), Access::status(input).st_mode & 0777) != 0)
        throw FileError::cannotCreate(m_impl->path, lastError());
}

void OutputFile::takeModeAndOwnerOf(const InputFile& input)
{
    if (detail::KeepModeAndOwner(m_impl->fd.get(), Access::status(input)) != 0)
        throw FileError::cannotCreate(m_impl->path, lastError());
}

void OutputFile::write(const void* data, std::size_t n) { writeAll(m_impl->fd.get(), data, n); }

void OutputFile::copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t n)
{
    const int in = Access::fd(input);
    const int out = m_impl->fd.get();
#ifdef __linux__
    // In-kernel copy; on filesystems that cannot, fall through to the loop.
    while (n > 0) {
        loff_t from = static_cast<loff_t>(offset);
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 30));
        const ssize_t done = ::copy_file_range(in, &from, out, nullptr, ask, 0);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
                throw FileError::writeError(lastError());
            break;
        }
        if (done == 0)
            throw FileError::readError();
        offset += static_cast<std::uint64_t>(done);
        n -= static_cast<std::uint64_t>(done);
    }
#endif
    detail::CopyInChunks(input, offset, n, [out](const unsigned char* data, std::size_t size) {
        writeAll(out, data, size);
    });
}

void OutputFile::commit()
{
    Impl& d = *m_impl;
    if (d.rules.syncAlone && ::fsync(d.fd.get()) != 0)
        throw FileError::writeError(lastError());

    if (d.anonymous) {
        char fdPath[64];
        std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", d.fd.get());
        for (;;) {
            const std::string name = NewTemporaryName();
            if (::linkat(AT_FDCWD, fdPath, d.dirFd.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                d.temporaryName = name;
                break;
            }
            if (errno != EEXIST)
                throw FileError::cannotCreate(d.path, lastError());
        }
    }
    // A rename puts the file itself under the name: a link that took the
    // name meanwhile is replaced, never written through.
    if (::renameat(d.dirFd.get(), d.temporaryName.c_str(), d.dirFd.get(), d.name.c_str()) != 0)
        throw FileError::cannotCreate(d.path, lastError());
    d.temporaryName.clear();
    if (d.rules.syncAlone)
        ::fsync(d.dirFd.get()); // the rename itself; some filesystems refuse, which costs nothing
    struct stat written{};
    if (d.rules.ledger && ::fstat(d.fd.get(), &written) == 0)
        d.rules.ledger->record(identityOf(written), d.rules.source);
    d.fd.reset();
}

} // namespace quendrel

namespace quendrel {

void RemoveStaleTemporaries(const std::string& folder)
{
    const Descriptor dirFd(::open(folder.c_str(), detail::FolderFlags));
    if (dirFd)
        static_cast<void>(removeStaleTemporariesIn(dirFd.get()));
}

} // namespace quendrel
