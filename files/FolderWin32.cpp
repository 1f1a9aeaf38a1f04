#include "files/Folder.h"

#include "files/FileError.h"
#include "files/Utf16.h"
#include "Win32.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "files/WinApi.h"

namespace quendrel {

using detail::errorOf;
using detail::forApi;
using detail::Handle;
using detail::identityOf;
using detail::inFolder;
using detail::isLink;
using detail::lastError;
using detail::openForLook;
using detail::toWide;

struct Folder::Impl {
    std::string path;
    std::wstring wide;
    FileIdentity identity;

    // Windows opens by whole paths only; what the folder holds is the path
    // and the identity of what it named when it was opened.
    void open(bool refuseLink)
    {
        const auto refuse = [&](std::error_code reason) { return FileError::cannotOpenFolder(path, reason); };
        if (!toWide(path, wide))
            throw refuse(std::make_error_code(std::errc::invalid_argument));
        const Handle h = refuseLink ? openForLook(wide)
                                    : Handle(::CreateFileW(forApi(wide).c_str(), FILE_READ_ATTRIBUTES,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                                           nullptr));
        if (!h)
            throw refuse(lastError());
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(h.get(), &info) || !identityOf(h.get(), identity))
            throw refuse(lastError());
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (refuseLink && isLink(h.get())))
            throw refuse(std::make_error_code(std::errc::not_a_directory));
    }
};

Folder::Folder() : m_impl(std::make_unique<Impl>()) {}

Folder::Folder(const std::string& path) : Folder()
{
    m_impl->path = path;
    m_impl->open(false);
}

Folder::Folder(const Folder&, const std::string&, const std::string& path) : Folder()
{
    m_impl->path = path;
    m_impl->open(true);
}

Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

Folder Folder::Make(const Folder&, const std::string&, const std::string& path)
{
    std::wstring wide;
    if (!toWide(path, wide))
        throw FileError::cannotCreate(path, errorOf(ERROR_INVALID_NAME));
    if (!::CreateDirectoryW(forApi(wide).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw FileError::cannotCreate(path, lastError());
    const Handle looked = openForLook(wide);
    if (!looked)
        throw FileError::cannotCreate(path, lastError());
    if (isLink(looked.get()))
        throw FileError::targetIsLink(path);
    Folder made;
    made.m_impl->path = path;
    try {
        made.m_impl->open(true);
    } catch (const FileError& error) {
        throw FileError::cannotCreate(path, error.reason());
    }
    return made;
}

const std::string& Folder::path() const noexcept { return m_impl->path; }

FileIdentity Folder::identity() const noexcept { return m_impl->identity; }

// Windows opens by whole paths and holds no descriptor of its own to spare:
// the file probed is an InputFile from the start.
std::optional<InputFile> Folder::probe(const std::string& name, const std::string& path, InputSharing sharing,
                                       const FileProbe& keep) const
{
    InputFile file(*this, name, path, sharing);
    if (!keep(file.size(), [&file](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
            file.readAt(offset, buffer, n);
        }))
        return std::nullopt;
    return file;
}

EntryKind Folder::kindOf(const std::string& name) const
{
    std::wstring wide;
    if (!toWide(name, wide))
        throw FileError::cannotOpen(name, errorOf(ERROR_INVALID_NAME));
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileExW(forApi(inFolder(m_impl->wide, wide)).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // Only what is not there is missing; what cannot be looked at fails
        // when it is opened, with its reason.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? EntryKind::Missing : EntryKind::Other;
    }
    ::FindClose(find);
    return detail::KindOf(entry.dwFileAttributes, entry.dwReserved0);
}

std::vector<FolderEntry> Folder::entries() const
{
    std::vector<FolderEntry> entries;
    // The listing tells a reparse point's tag: links and junctions are links
    // here, as devices are no files.
    if (!detail::ForEachEntry(m_impl->wide, L"*", [&](const WIN32_FIND_DATAW& entry) {
            entries.push_back(
                {Utf8FromUtf16(entry.cFileName), detail::KindOf(entry.dwFileAttributes, entry.dwReserved0)});
        }))
        throw FileError::cannotOpenFolder(m_impl->path, lastError());
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace quendrel
