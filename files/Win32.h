#pragma once

// What the Win32 file layers share: a handle that closes itself, paths in
// the wide form the API takes, a file's identity, and the test for links.
#ifdef _WIN32

#include "files/FileIdentity.h"
#include "files/Folder.h"

#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "files/WinApi.h"

namespace quendrel::detail {

inline std::error_code lastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

inline std::error_code errorOf(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : m_h(std::exchange(other.m_h, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_h = std::exchange(other.m_h, INVALID_HANDLE_VALUE);
        }
        return *this;
    }

    explicit operator bool() const noexcept { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE get() const noexcept { return m_h; }
    void reset() noexcept
    {
        if (m_h != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

// A path's UTF-16 form for the wide API. Text that is no UTF-8, or that holds
// a NUL (which would silently cut the name short), names no file.
bool toWide(const std::string& text, std::wstring& wide);

std::wstring absolutePathOf(const std::wstring& path);

// Paths past MAX_PATH work only in the \\?\ form, which takes no relative
// parts, so long paths are made absolute first.
std::wstring forApi(const std::wstring& path);

// Volume and file id, from the 128-bit FILE_ID_INFO where the system has it.
bool identityOf(HANDLE h, FileIdentity& id);

// Whether the open handle is a link of the file system: a symbolic link, a
// junction or a mount point (a name-surrogate reparse point). Other reparse
// points (deduplicated files, cloud placeholders) are files like any other.
bool isLink(HANDLE h);

// Opens path for looking at it, not through a link at its end.
Handle openForLook(const std::wstring& path);

std::wstring inFolder(const std::wstring& folder, const std::wstring& name);

// The final path of what h holds, as the system names it after every link on
// the way; empty when it cannot tell.
std::wstring finalPathOf(HANDLE h);

// What an entry with these attributes and reparse tag is, as a listing
// tells it.
EntryKind KindOf(DWORD attributes, DWORD reparseTag);

// Calls f with each entry of the folder at path that pattern matches but "."
// and ".."; false (GetLastError) when it cannot be listed to its end. A
// folder with no entry that matches is listed whole.
bool ForEachEntry(const std::wstring& path, const wchar_t* pattern,
                  const std::function<void(const WIN32_FIND_DATAW&)>& f);

// Renames the file or folder that h holds to to, through the handle itself,
// so that no other opener can get between; replace says whether an entry of
// that name may be replaced. False with the system's error otherwise.
bool renameByHandle(HANDLE h, const std::wstring& to, bool replace);

} // namespace quendrel::detail

#endif
