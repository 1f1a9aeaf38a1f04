/*
 * Windows helpers that work on wide paths and open handles. toWide turns UTF-8 into a usable name,
 * and forApi makes long paths acceptable to the system before each open. The remaining helpers
 * read a handle's identity, link status and final path, list a folder, or rename through a handle.
 */
#include "Win32.h"

#include "files/Utf16.h"
#include "files/WindowsLinks.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quendrel::detail {

bool toWide(const std::string& text, std::wstring& wide)
{
    // Empty text, or text with an embedded null, counts as a failure, since a C string would be
    // cut at the null.
    return Utf16FromUtf8(text, wide) && !wide.empty() && wide.find(L'\0') == std::wstring::npos;
}

std::wstring absolutePathOf(const std::wstring& path)
{
    // The size query counts the terminator; the filling call returns the length without it. A
    // result of n or more means the buffer no longer fits, and the input is returned unchanged.
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (written == 0 || written >= n)
        return path;
    full.resize(written);
    return full;
}

std::wstring forApi(const std::wstring& path)
{
    if (path.size() < MAX_PATH - 12 || path.starts_with(L"\\\\?\\"))
        return path;
    const std::wstring full = absolutePathOf(path);
    if (full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool identityOf(HANDLE h, FileIdentity& id)
{
    FILE_ID_INFO info{};
    // FileIdInfo gives a 128-bit identifier, split into two 64-bit halves. When that query fails,
    // the 64-bit file index is used with a zero high half.
    if (::GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
        std::uint64_t low = 0, high = 0;
        std::memcpy(&low, info.FileId.Identifier, 8);
        std::memcpy(&high, info.FileId.Identifier + 8, 8);
        id = {info.VolumeSerialNumber, low, high};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION basic{};
    if (!::GetFileInformationByHandle(h, &basic))
        return false;
    id = {basic.dwVolumeSerialNumber, (std::uint64_t{basic.nFileIndexHigh} << 32) | basic.nFileIndexLow, 0};
    return true;
}

bool isLink(HANDLE h)
{
    FILE_ATTRIBUTE_TAG_INFO info{};
    // A failed query counts as no link.
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info))
        return false;
    return IsWalkedPastAsLink(info.FileAttributes, info.ReparseTag);
}

Handle openForLook(const std::wstring& path)
{
    // Asks only to read attributes and shares everything, so it keeps no other opener out. It
    // opens a reparse point itself, not what it leads to.
    return Handle(::CreateFileW(forApi(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::wstring inFolder(const std::wstring& folder, const std::wstring& name)
{
    // With std::filesystem, an absolute name replaces the folder instead of being joined to it.
    return (std::filesystem::path(folder) / name).wstring();
}

std::wstring finalPathOf(HANDLE h)
{
    const DWORD n = ::GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0)
        return {};
    std::wstring path(n, L'\0');
    const DWORD written = ::GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (written == 0 || written >= n)
        return {};
    path.resize(written);
    return path;
}

EntryKind KindOf(DWORD attributes, DWORD reparseTag)
{
    // Links are tested first, so a link to a folder is a Link, not a Folder.
    if (IsWalkedPastAsLink(attributes, reparseTag))
        return EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

bool ForEachEntry(const std::wstring& path, const wchar_t* pattern,
                  const std::function<void(const WIN32_FIND_DATAW&)>& f)
{
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileExW(forApi(inFolder(path, pattern)).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..")
            f(entry);
    } while (::FindNextFileW(find, &entry));
    // Only ERROR_NO_MORE_FILES ends the listing normally. Any other code is set again after
    // FindClose, which may overwrite it.
    const DWORD ended = ::GetLastError();
    ::FindClose(find);
    if (ended != ERROR_NO_MORE_FILES) {
        ::SetLastError(ended);
        return false;
    }
    return true;
}

bool renameByHandle(HANDLE h, const std::wstring& to, bool replace)
{
    // The full path: a bare name would be taken relative to the working
    // folder by some implementations.
    const std::wstring name = forApi(absolutePathOf(to));
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    // FILE_RENAME_INFO ends in a one-character array, so the name's bytes are added after the
    // header. The name is not null-terminated, and its length is given in bytes.
    std::vector<unsigned char> storage(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, name.data(), nameBytes);
    return ::SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(storage.size()));
}

} // namespace quendrel::detail
