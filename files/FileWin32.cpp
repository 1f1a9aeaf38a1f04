#include "files/InputFile.h"
#include "files/OutputFile.h"

#include "files/FileError.h"
#include "files/Folder.h"
#include "Shared.h"
#include "files/Utf8Path.h"
#include "files/TargetLedger.h"
#include "files/TemporaryName.h"
#include "files/Utf16.h"
#include "Win32.h"
#include "files/WindowsLinks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "files/WinApi.h"

namespace quendrel {

namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t MaxTransfer = 1u << 30;

using detail::errorOf;
using detail::forApi;
using detail::Handle;
using detail::identityOf;
using detail::inFolder;
using detail::isLink;
using detail::lastError;
using detail::openForLook;
using detail::renameByHandle;
using detail::toWide;
using detail::finalPathOf;

// A writer holds its temporary with no sharing for as long as it lives, so
// one that can be opened exclusively belongs to a run that was killed; held
// so, it is marked for deletion once it proves a plain file.
void removeStaleTemporariesIn(const std::wstring& folder)
{
    detail::ForEachEntry(folder, L".quendrel-*.tmp", [&](const WIN32_FIND_DATAW& entry) {
        // Only a plain file is ours: a folder, a link or a device of that
        // name is not.
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
            return;
        if (!IsTemporaryName(Utf8FromUtf16(entry.cFileName)))
            return;
        const std::wstring path = forApi(inFolder(folder, entry.cFileName));
        // Fails while its writer holds it. What is held is looked at again:
        // the name may lead to something else since it was listed.
        Handle stale(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!stale || ::GetFileType(stale.get()) != FILE_TYPE_DISK
            || !::GetFileInformationByHandle(stale.get(), &info)
            || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return;
        FILE_DISPOSITION_INFO dispose{TRUE};
        ::SetFileInformationByHandle(stale.get(), FileDispositionInfo, &dispose, sizeof dispose);
    });
}

std::wstring randomTemporaryName()
{
    const std::string name = NewTemporaryName(); // ASCII
    return std::wstring(name.begin(), name.end());
}

void writeAll(HANDLE h, const void* data, std::size_t n)
{
    auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        DWORD done = 0;
        if (!::WriteFile(h, p, static_cast<DWORD>(std::min(n, MaxTransfer)), &done, nullptr))
            throw FileError::writeError(lastError());
        if (done == 0)
            throw FileError::writeError(errorOf(ERROR_DISK_FULL));
        p += done;
        n -= done;
    }
}

} // namespace

// ---------------------------------------------------------------- InputFile

struct InputFile::Impl {
    std::string path;
    Handle handle;
    std::uint64_t size = 0;
    FileIdentity identity;

    void open(const std::wstring& wide, InputSharing sharing, DWORD flags)
    {
        // Share mode 0: while the file is open no other opener may read,
        // write or delete it. A folder cannot be opened this way at all.
        const DWORD share = sharing == InputSharing::ShareRead ? FILE_SHARE_READ : 0;
        handle = Handle(::CreateFileW(forApi(wide).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | flags, nullptr));
        if (!handle)
            throw FileError::cannotOpen(path, lastError());
    }

    // Devices (NUL, CON, pipes) open like files but are none.
    void check()
    {
        if (::GetFileType(handle.get()) != FILE_TYPE_DISK)
            throw FileError::cannotOpen(path, errorOf(ERROR_INVALID_FUNCTION));
        BY_HANDLE_FILE_INFORMATION info{};
        LARGE_INTEGER bytes{};
        if (!::GetFileInformationByHandle(handle.get(), &info) || !::GetFileSizeEx(handle.get(), &bytes)
            || !identityOf(handle.get(), identity))
            throw FileError::cannotOpen(path, lastError());
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            throw FileError::cannotOpen(path, errorOf(ERROR_DIRECTORY));
        size = static_cast<std::uint64_t>(bytes.QuadPart);
    }
};

InputFile::InputFile(const std::string& path, InputSharing sharing) : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.path = path;
    std::wstring wide;
    if (!toWide(path, wide))
        throw FileError::cannotOpen(path, errorOf(ERROR_INVALID_NAME));
    d.open(wide, sharing, 0);
    d.check();
}

InputFile::InputFile(const Folder&, const std::string&, const std::string& path, InputSharing sharing)
    : m_impl(std::make_unique<Impl>())
{
    // Windows opens by whole paths. The name itself is opened, not what a
    // link there leads to; a reparse point that is no link is then opened
    // again the ordinary way, so that its file system filter hands over the
    // file's bytes.
    Impl& d = *m_impl;
    d.path = path;
    std::wstring wide;
    if (!toWide(path, wide))
        throw FileError::cannotOpen(path, errorOf(ERROR_INVALID_NAME));
    d.open(wide, sharing, FILE_FLAG_OPEN_REPARSE_POINT);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(d.handle.get(), FileAttributeTagInfo, &tag, sizeof tag)
        && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (IsWalkedPastAsLink(tag.FileAttributes, tag.ReparseTag))
            throw FileError::cannotOpen(path, errorOf(ERROR_CANT_ACCESS_FILE));
        FileIdentity looked;
        identityOf(d.handle.get(), looked);
        d.open(wide, sharing, 0);
        FileIdentity opened;
        if (!identityOf(d.handle.get(), opened) || !(opened == looked))
            throw FileError::cannotOpen(path, errorOf(ERROR_CANT_ACCESS_FILE));
    }
    d.check();
}

InputFile::InputFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

const std::string& InputFile::path() const noexcept { return m_impl->path; }
std::uint64_t InputFile::size() const noexcept { return m_impl->size; }
FileIdentity InputFile::identity() const noexcept { return m_impl->identity; }

void InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        // On a handle opened without FILE_FLAG_OVERLAPPED this is a plain
        // positioned read: it waits and ignores the file pointer.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        if (!::ReadFile(m_impl->handle.get(), p, static_cast<DWORD>(std::min(n, MaxTransfer)), &done, &at)) {
            const DWORD code = ::GetLastError();
            throw FileError::readError(code == ERROR_HANDLE_EOF ? std::error_code{} : errorOf(code));
        }
        if (done == 0)
            throw FileError::readError();
        p += done;
        offset += done;
        n -= done;
    }
}

// --------------------------------------------------------------- OutputFile

struct OutputFile::Impl {
    std::string path;          // as the caller named it, for messages
    TargetRules rules;
    std::wstring finalPath;    // where the bytes end up (a link's target)
    std::wstring temporaryPath;
    Handle handle;             // the temporary, held with no sharing
    bool targetExists = false;
    FileIdentity target;

    ~Impl()
    {
        if (!handle)
            return;
        // Marked while still held, so that no other opener sees it vanish
        // half-way; the close then removes it.
        FILE_DISPOSITION_INFO dispose{TRUE};
        const bool marked = ::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &dispose, sizeof dispose);
        handle.reset();
        if (!marked)
            ::DeleteFileW(temporaryPath.c_str());
    }

    void make(const std::string& targetPath);
};

// The temporary is created held with no sharing, so no clean-up can take it
// for a stale one: there is no moment between its making and its holding.
void OutputFile::Impl::make(const std::string& targetPath)
{
    std::wstring wide;
    if (!toWide(targetPath, wide))
        throw FileError::cannotCreate(path, errorOf(ERROR_INVALID_NAME));
    finalPath = wide;

    if (rules.links == TargetLinks::Refuse) {
        const Handle looked = openForLook(wide);
        if (looked && isLink(looked.get()))
            throw FileError::targetIsLink(path);
    }

    // No access asked, so an input of this operation that is held with no
    // sharing can still be looked at (and then refused as the target).
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    const Handle existing(::CreateFileW(forApi(wide).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (existing) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileType(existing.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(existing.get(), &info)
            || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            throw FileError::cannotCreate(path, errorOf(ERROR_DIRECTORY));
        targetExists = identityOf(existing.get(), target);
        if (targetExists && rules.ledger)
            if (const std::string* first = rules.ledger->writerOf(target))
                throw FileError::writtenBefore(*first);
        // The replacement keeps what the old file was marked as.
        attributes = info.dwFileAttributes
                     & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                        | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (attributes == 0)
            attributes = FILE_ATTRIBUTE_NORMAL;
        const DWORD linkAttributes = ::GetFileAttributesW(forApi(wide).c_str());
        if (linkAttributes != INVALID_FILE_ATTRIBUTES && (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            if (std::wstring resolved = finalPathOf(existing.get()); !resolved.empty())
                finalPath = std::move(resolved); // the link stays, and the file it names gets the bytes
    }

    const std::wstring folder = FolderOf(finalPath).wstring();
    if (detail::FirstVisitTo(folder))
        removeStaleTemporariesIn(folder);
    for (;;) {
        temporaryPath = forApi(inFolder(folder, randomTemporaryName()));
        handle = Handle(::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                      attributes, nullptr));
        if (handle)
            break;
        if (::GetLastError() != ERROR_FILE_EXISTS)
            throw FileError::cannotCreate(path, lastError());
    }
    if (rules.temporary.afterNamedCreate)
        rules.temporary.afterNamedCreate();
}

// Windows makes files by whole paths: a folder of the place was looked at
// for links when it was opened or made.
OutputFile::OutputFile(const TargetPlace& target, TargetRules rules) : m_impl(std::make_unique<Impl>())
{
    m_impl->path = target.path;
    m_impl->rules = std::move(rules);
    m_impl->make(target.path);
}

OutputFile::~OutputFile() = default;

const std::string& OutputFile::path() const noexcept { return m_impl->path; }

void OutputFile::refuseSameFileAs(const InputFile& input) const
{
    if (m_impl->targetExists && m_impl->target == input.identity())
        throw FileError::cannotCreate(m_impl->path, errorOf(ERROR_ALREADY_EXISTS));
}

// Windows tells a program by its name, not by a permission bit.
void OutputFile::takePermissionsOf(const InputFile&) {}

void OutputFile::takeModeAndOwnerOf(const InputFile&) {}

void OutputFile::write(const void* data, std::size_t n) { writeAll(m_impl->handle.get(), data, n); }

void OutputFile::copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t n)
{
    const HANDLE out = m_impl->handle.get();
    detail::CopyInChunks(input, offset, n, [out](const unsigned char* data, std::size_t size) {
        writeAll(out, data, size);
    });
}

void OutputFile::commit()
{
    Impl& d = *m_impl;
    if (!::FlushFileBuffers(d.handle.get()))
        throw FileError::writeError(lastError());

    // Renamed through the handle that holds it: no other opener can get
    // between the last byte and the new name. A target that is open
    // elsewhere cannot be replaced (access denied) and stays whole.
    FileIdentity written;
    const bool known = identityOf(d.handle.get(), written);
    const auto record = [&] {
        if (known && d.rules.ledger)
            d.rules.ledger->record(written, d.rules.source);
    };
    if (renameByHandle(d.handle.get(), d.finalPath, true)) {
        d.handle.reset();
        record();
        return;
    }

    // Filesystems that cannot rename an open file (some network shares) get
    // the classic move of the closed temporary.
    const DWORD code = ::GetLastError();
    if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION)
        throw FileError::cannotCreate(d.path, errorOf(code));
    d.handle.reset();
    if (!::MoveFileExW(d.temporaryPath.c_str(), forApi(d.finalPath).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::error_code reason = lastError();
        ::DeleteFileW(d.temporaryPath.c_str());
        throw FileError::cannotCreate(d.path, reason);
    }
    record();
}

} // namespace quendrel

namespace quendrel {

void RemoveStaleTemporaries(const std::string& folder)
{
    std::wstring wide;
    if (toWide(folder, wide))
        removeStaleTemporariesIn(wide);
}

} // namespace quendrel
