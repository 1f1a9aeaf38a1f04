#include "files/FolderTemporary.h"
#include "files/TreeCopy.h"

#include "files/FileError.h"
#include "Shared.h"
#include "files/Utf16.h"
#include "files/Utf8Path.h"
#include "Win32.h"
#include "files/WindowsLinks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "files/WinApi.h"
#include <winioctl.h>

namespace quendrel {

using detail::errorOf;
using detail::finalPathOf;
using detail::forApi;
using detail::Handle;
using detail::identityOf;
using detail::inFolder;
using detail::isLink;
using detail::lastError;
using detail::openForLook;
using detail::renameByHandle;
using detail::toWide;

namespace {

// A temporary name that vanishes each time it is made is given up on.
constexpr int TemporaryAttempts = 100;

std::wstring wideOf(const std::string& path)
{
    std::wstring wide;
    if (!toWide(path, wide))
        throw FileError::cannotOpen(path, errorOf(ERROR_INVALID_NAME));
    return wide;
}

std::wstring wideIn(const Folder& folder, const std::string& name) { return inFolder(wideOf(folder.path()), wideOf(name)); }

// The writer's hold on its temporary folder: it may be listed and filled,
// but no one else may delete or rename it while it is held.
Handle holdFolder(const std::wstring& path)
{
    return Handle(::CreateFileW(forApi(path).c_str(), FILE_LIST_DIRECTORY | DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// An entry about to be removed, held with no sharing at all: it fails while
// anyone else has it open (a live writer, a player running from it), and
// once held it cannot be swapped for a link. A link is opened itself.
Handle holdAlone(const std::wstring& path)
{
    return Handle(::CreateFileW(forApi(path).c_str(),
                                FILE_LIST_DIRECTORY | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
}

// Calls f with the name of each entry of the folder that h holds but "."
// and "..", listed through the handle itself: a listing by name would be
// another opener, which the hold keeps out.
template <typename F>
void forEachEntryOf(HANDLE h, F&& f)
{
    std::vector<unsigned char> buffer(64 * 1024);
    for (auto kind = FileFullDirectoryRestartInfo;; kind = FileFullDirectoryInfo) {
        if (!::GetFileInformationByHandleEx(h, kind, buffer.data(), static_cast<DWORD>(buffer.size())))
            return; // ERROR_NO_MORE_FILES, or nothing more to be read
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                f(name);
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

// Lets go of the entry that held holds, deleting it as the handle closes.
void disposeOf(Handle& held)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(held.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic{}; // zero times: left as they are
        basic.FileAttributes = (info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) | FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(held.get(), FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO dispose{TRUE};
    ::SetFileInformationByHandle(held.get(), FileDispositionInfo, &dispose, sizeof dispose);
    held.reset();
}

// Removes the entry that held holds, at path: a folder with everything in
// it, however deep, a link itself, never what it leads to. What cannot be
// removed stays. The folders on the way down stay held, so that none can be
// swapped for a link meanwhile; the walk keeps them in a list of its own,
// never in frames of the stack.
void removeHeld(Handle& held, const std::wstring& path)
{
    struct Level {
        Handle held;
        std::wstring path;
        std::vector<std::wstring> names; // still to be removed
    };
    std::vector<Level> levels;
    const auto enter = [&levels](Handle entry, std::wstring at) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(entry.get(), &info))
            return;
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || isLink(entry.get())) {
            disposeOf(entry);
            return;
        }
        std::vector<std::wstring> names;
        forEachEntryOf(entry.get(), [&](std::wstring name) { names.push_back(std::move(name)); });
        levels.push_back({std::move(entry), std::move(at), std::move(names)});
    };
    enter(std::move(held), path);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.names.empty()) {
            disposeOf(level.held); // empty now, of all that could go
            levels.pop_back();
            continue;
        }
        std::wstring inner = inFolder(level.path, level.names.back());
        level.names.pop_back();
        if (Handle entry = holdAlone(inner))
            enter(std::move(entry), std::move(inner));
    }
}

bool moveNoReplace(const std::wstring& from, const std::wstring& to)
{
    return ::MoveFileExW(forApi(from).c_str(), forApi(to).c_str(), 0) != 0;
}

std::wstring asciiIn(const std::wstring& folder, const std::string& name)
{
    return inFolder(folder, std::wstring(name.begin(), name.end()));
}

// Moves from to a fresh name of newName's making in folder, never over an
// entry of that name: the name moved to, or none (GetLastError) on failure.
std::string moveToFresh(const std::wstring& folder, const std::wstring& from, std::string (*newName)())
{
    for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        std::string name = newName(); // ASCII
        if (moveNoReplace(from, asciiIn(folder, name)))
            return name;
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
            return {};
    }
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return {};
}

// Renames the folder that held holds to to, through that handle: no other
// opener may delete or rename it meanwhile, and none can get between.
bool renameHeld(Handle& held, const std::wstring& from, const std::wstring& to)
{
    if (renameByHandle(held.get(), to, false))
        return true;
    // File systems that cannot rename an open folder get the classic move.
    const DWORD code = ::GetLastError();
    if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION)
        return false;
    held.reset();
    return moveNoReplace(from, to);
}

void copyTime(const std::wstring& from, const std::wstring& to, DWORD openFrom)
{
    const Handle source(::CreateFileW(forApi(from).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | openFrom, nullptr));
    FILETIME written{};
    if (!source || !::GetFileTime(source.get(), nullptr, nullptr, &written))
        return;
    const Handle target(::CreateFileW(forApi(to).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (target)
        ::SetFileTime(target.get(), nullptr, nullptr, &written); // a time lost costs no byte
}

// The final path of the folder at path, without a separator at its end;
// empty when the system cannot tell.
std::wstring finalFolderPathOf(const std::wstring& path)
{
    const Handle h(::CreateFileW(forApi(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h)
        return {};
    std::wstring final = finalPathOf(h.get());
    while (final.size() > 1 && final.back() == L'\\')
        final.pop_back();
    return final;
}

// The parts of a symbolic link's reparse data (REPARSE_DATA_BUFFER, whose
// declaration only the driver kit has) that its target text is read from.
struct SymbolicLinkReparse {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    DWORD flags;
};

} // namespace

// Only a symbolic link is made again, and only where the system lets this
// process make one (a privilege, or developer mode); a junction or mount
// point has no target text of that kind.
void CopyLink(const Folder& from, const std::string& name, const std::string& fromPath, const Folder& to)
{
    const std::wstring source = wideIn(from, name);
    const Handle link = openForLook(source);
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD returned = 0;
    if (!link || !::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                    static_cast<DWORD>(data.size()), &returned, nullptr))
        throw FileError::linkNotCopied(fromPath, lastError());
    SymbolicLinkReparse head{};
    if (returned < sizeof head)
        throw FileError::linkNotCopied(fromPath, errorOf(ERROR_INVALID_REPARSE_DATA));
    std::memcpy(&head, data.data(), sizeof head);
    if (head.tag != IO_REPARSE_TAG_SYMLINK)
        throw FileError::linkNotCopied(fromPath, errorOf(ERROR_NOT_SUPPORTED));
    // Offsets count from the end of the head; every one is checked against
    // what the file system returned.
    const auto textAt = [&](WORD offset, WORD length, std::wstring& text) {
        if (length % sizeof(wchar_t) != 0 || sizeof head + std::size_t{offset} + length > returned)
            return false;
        text.resize(length / sizeof(wchar_t));
        std::memcpy(text.data(), data.data() + sizeof head + offset, length);
        return true;
    };
    std::wstring print, substitute;
    if (!textAt(head.printOffset, head.printLength, print)
        || !textAt(head.substituteOffset, head.substituteLength, substitute))
        throw FileError::linkNotCopied(fromPath, errorOf(ERROR_INVALID_REPARSE_DATA));
    const std::wstring& text = print.empty() ? substitute : print;
    const bool folder = (::GetFileAttributesW(forApi(source).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!::CreateSymbolicLinkW(forApi(wideIn(to, name)).c_str(), text.c_str(), flags))
        throw FileError::linkNotCopied(fromPath, lastError());
}

void KeepTime(const Folder& from, const Folder& to, const std::string& name)
{
    copyTime(wideIn(from, name), wideIn(to, name), FILE_FLAG_OPEN_REPARSE_POINT);
}

void KeepTimeOf(const std::string& path, const Folder& to, const std::string& name)
{
    copyTime(wideOf(path), wideIn(to, name), 0);
}

// Windows tells no permission bits on folders: only the time is kept.
void KeepFolderLook(const Folder& source, const Folder& made)
{
    copyTime(wideOf(source.path()), wideOf(made.path()), FILE_FLAG_OPEN_REPARSE_POINT);
}

// A folder's entries go to disk with the files that the file layer flushed.
void SyncWritten(const Folder&) {}

bool FolderHolds(const Folder& outer, const Folder& inner)
{
    if (outer.identity() == inner.identity())
        return true;
    const std::wstring above = finalFolderPathOf(wideOf(outer.path())), below = finalFolderPathOf(wideOf(inner.path()));
    if (above.empty() || below.size() <= above.size() || below[above.size()] != L'\\')
        return false;
    // Names that differ in case alone are one name to the file system.
    return ::CompareStringOrdinal(above.data(), static_cast<int>(above.size()), below.data(),
                                  static_cast<int>(above.size()), TRUE)
           == CSTR_EQUAL;
}

// ------------------------------------------------------------ the temporary

// The writer holds its temporary folder from just after making it, sharing
// neither its deletion nor its renaming: a clean-up that can open it so
// belongs to no live writer. One that opens it in the moment between its
// making and its holding removes it, and the writer makes another.
struct FolderTemporary::Impl {
    std::string targetPath;
    FolderTemporaryNames names;
    FolderSeam seam;
    const Folder* parentFolder = nullptr;
    std::wstring parent;
    std::wstring path; // while the folder is a temporary
    Handle held;
    std::optional<Folder> folder;
    bool placed = false;

    ~Impl()
    {
        folder.reset();
        if (placed || path.empty())
            return;
        if (!held) // let go of for a move that failed
            held = holdFolder(path);
        if (held)
            removeHeld(held, path);
    }

    [[nodiscard]] FileError cannotCreate(std::error_code reason) const
    {
        return FileError::cannotCreate(targetPath, reason);
    }
};

FolderTemporary::FolderTemporary(const Folder& parent, const std::string& targetPath,
                                 const FolderTemporaryNames& names, const FolderSeam& seam)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.targetPath = targetPath;
    d.names = names;
    d.seam = seam;
    // Keyed apart from the files' clean-up of the same folder.
    if (detail::FirstVisitTo(PathFromUtf8(parent.path()) / detail::FolderTemporariesKey))
        RemoveStaleFolderTemporaries(parent, names.isTemporary);
    d.parentFolder = &parent;
    d.parent = wideOf(parent.path());
    for (int attempt = 0; !d.folder; ++attempt) {
        if (attempt == TemporaryAttempts)
            throw d.cannotCreate(errorOf(ERROR_BUSY));
        const std::string name = d.names.temporary(); // ASCII
        const std::wstring path = inFolder(d.parent, std::wstring(name.begin(), name.end()));
        if (!::CreateDirectoryW(forApi(path).c_str(), nullptr)) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            throw d.cannotCreate(lastError());
        }
        d.seam.step(FolderStep::Made);
        Handle held = holdFolder(path);
        if (!held) {
            ::RemoveDirectoryW(forApi(path).c_str()); // a clean-up has it, or takes it now
            continue;
        }
        d.path = path;
        d.held = std::move(held);
        d.folder.emplace(parent, name, Utf8FromUtf16(path));
    }
}

FolderTemporary::~FolderTemporary() = default;

const Folder& FolderTemporary::folder() const noexcept { return *m_impl->folder; }

namespace {

// Whether path names the entry of that identity, itself and not through a link.
bool holds(const std::wstring& path, const FileIdentity& identity)
{
    FileIdentity now;
    const Handle h = openForLook(path);
    return h && identityOf(h.get(), now) && now == identity && !isLink(h.get());
}

bool nameTaken(DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

bool nameGone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

} // namespace

// Windows cannot exchange two names: the old folder goes aside under a name
// no clean-up takes, the new one takes its name, and on failure the old one
// is put back. A file of the old folder that another program holds open may
// keep it from being moved at all, and then it stays whole; where it moves
// (Wine), what is open of it stays in a temporary for a later clean-up.
bool FolderTemporary::putInPlace(const std::string& name, const Folder* old,
                                 const std::function<bool(const Folder&)>& replaceable)
{
    Impl& d = *m_impl;
    const std::wstring target = inFolder(d.parent, wideOf(name));
    if (!d.held) // let go of for a move that failed
        d.held = holdFolder(d.path);
    // What stands under a name of the target's folder, as a Folder; none
    // where it is no folder or cannot be opened.
    const auto folderUnder = [&](const std::string& under) -> std::optional<Folder> {
        try {
            return Folder(*d.parentFolder, under, Utf8FromUtf16(inFolder(d.parent, wideOf(under))));
        } catch (const FileError&) {
            return std::nullopt;
        }
    };
    if (!old) {
        d.seam.step(FolderStep::Checked);
        if (!renameHeld(d.held, d.path, target)) {
            if (nameTaken(::GetLastError()))
                return false; // another writer's folder came first: replaced once looked at
            throw FileError::cannotPlace(d.targetPath, lastError());
        }
        d.placed = true;
        d.seam.step(FolderStep::Placed);
        return true;
    }

    if (!holds(target, old->identity()))
        return false; // changed since looked at
    d.seam.step(FolderStep::Checked);
    const std::string asideName = moveToFresh(d.parent, target, d.names.aside);
    if (asideName.empty()) {
        if (nameGone(::GetLastError()))
            return false;
        throw FileError::cannotPlace(d.targetPath, lastError());
    }
    const std::wstring aside = asciiIn(d.parent, asideName);
    // The folder moved aside is the one looked at, or what took its place
    // since and may be replaced too; anything else goes back.
    if (!holds(aside, old->identity())) {
        const std::optional<Folder> other = folderUnder(asideName);
        if (!other || !replaceable(*other)) {
            moveNoReplace(aside, target);
            return false;
        }
    }
    d.seam.step(FolderStep::BetweenRenames);
    if (!renameHeld(d.held, d.path, target)) {
        const std::error_code reason = lastError();
        const bool taken = nameTaken(static_cast<DWORD>(reason.value()));
        if (moveNoReplace(aside, target)) {
            if (taken)
                return false; // another writer held the name for a moment: look again
            throw FileError::cannotPlace(d.targetPath, reason);
        }
        if (!taken)
            throw FileError::cannotPlace(d.targetPath, reason);
        // Another writer took the name in between. What it put there
        // supersedes the old folder where it may be replaced; anything
        // else leaves the old one aside, where no clean-up takes it.
        const std::optional<Folder> newer = folderUnder(name);
        if (newer && replaceable(*newer)) {
            const std::string supersededName = moveToFresh(d.parent, aside, d.names.temporary);
            const std::wstring superseded = asciiIn(d.parent, supersededName);
            if (!supersededName.empty())
                if (Handle held = holdAlone(superseded))
                    removeHeld(held, superseded);
        }
        return false;
    }
    d.placed = true;
    // Superseded now: a temporary that the next clean-up may take.
    const std::string garbageName = moveToFresh(d.parent, aside, d.names.temporary);
    const std::wstring garbage = garbageName.empty() ? aside : asciiIn(d.parent, garbageName);
    d.seam.step(FolderStep::Placed);
    if (Handle held = holdAlone(garbage))
        removeHeld(held, garbage);
    return true;
}

void RemoveStaleFolderTemporaries(const Folder& folder, bool (*isTemporary)(std::string_view name))
{
    const std::wstring path = wideOf(folder.path());
    std::vector<std::wstring> names;
    detail::ForEachEntry(path, L"*", [&](const WIN32_FIND_DATAW& entry) {
        if (detail::KindOf(entry.dwFileAttributes, entry.dwReserved0) == EntryKind::Folder
            && isTemporary(Utf8FromUtf16(entry.cFileName)))
            names.emplace_back(entry.cFileName);
    });
    for (const std::wstring& name : names) {
        const std::wstring stale = inFolder(path, name);
        // Fails while a live writer holds it. Only the folder listed is
        // ours: a file or a link put under its name since is left alone.
        Handle held = holdAlone(stale);
        BY_HANDLE_FILE_INFORMATION info{};
        if (held && !isLink(held.get()) && ::GetFileInformationByHandle(held.get(), &info)
            && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            removeHeld(held, stale);
    }
}

} // namespace quendrel
