#pragma once

#include "jobs/JobTexts.h"
#include "projector/AnyProjector.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quendrel {

// How targets are named and where an output folder may point, in the form of
// each platform. Texts are UTF-8: the separators are ASCII and can never be
// part of a multi-byte character, so working on bytes works on characters.

struct WindowsPaths {
    // The path with its last extension replaced by ext (".swf"); ext is
    // appended when the last ".", "\" or ":" is not a ".".
    static std::string ChangeFileExt(std::string_view path, std::string_view ext);
    // The part after the last "\" or ":"; the whole path when it has neither.
    static std::string ExtractFileName(std::string_view path);
    // A drive folder such as d:\myflash\ : ":\" somewhere, "\" last.
    static bool IsOutputFolder(std::string_view text);
    static constexpr const char* FolderExampleMessage = texts::WindowsFolderExample;

    // Where the file name begins for the file system, which takes "/" as
    // well as "\" (scripts pass either) and ends a drive at ":" (c:intro.exe).
    static std::size_t NameStart(std::string_view path);
    // name in folder, with a "\" between them unless folder ends in a separator.
    static std::string Join(std::string_view folder, std::string_view name);
};

struct PosixPaths {
    static std::string ChangeFileExt(std::string_view path, std::string_view ext);
    static std::string ExtractFileName(std::string_view path);
    // An absolute folder such as /home/myflash/ : "/" first and last.
    static bool IsOutputFolder(std::string_view text);
    static constexpr const char* FolderExampleMessage = texts::PosixFolderExample;

    static std::size_t NameStart(std::string_view path);
    static std::string Join(std::string_view folder, std::string_view name);
};

#ifdef _WIN32
using NativePaths = WindowsPaths;
#else
using NativePaths = PosixPaths;
#endif

inline constexpr std::string_view MovieExtension = ".swf";
inline constexpr std::string_view ProjectorExtension = ".exe";

// The extension of a projector packed onto a player of kind: a Mac player is
// a bundle, and so is each projector on it (".app"); a Linux projector is
// named as its movie without the extension; a Windows one takes ".exe".
constexpr std::string_view ProjectorExtensionFor(PlayerKind kind)
{
    switch (kind) {
    case PlayerKind::Mac: return MacBundleExtension;
    case PlayerKind::Linux: return {};
    case PlayerKind::Windows: break;
    }
    return ProjectorExtension;
}

// The command line's target naming, for flat runs and walks alike: the
// source's file name with its last extension replaced by ext (appended where
// it has none; an empty ext drops it), in the folder the source names, as it
// is spelled there, or in outFolder.
// The path without the separators after its last name: a folder (a Mac
// bundle) may be given with one.
template <typename Paths>
std::string_view WithoutEndSeparators(std::string_view path)
{
    while (path.size() > 1 && path.back() != ':' && Paths::NameStart(path) == path.size())
        path.remove_suffix(1);
    return path;
}

template <typename Paths>
std::string TargetFor(std::string_view source, std::string_view ext,
                      const std::optional<std::string>& outFolder = std::nullopt)
{
    source = WithoutEndSeparators<Paths>(source);
    const std::size_t nameStart = Paths::NameStart(source);
    const std::string name = Paths::ChangeFileExt(source.substr(nameStart), ext);
    return outFolder ? Paths::Join(*outFolder, name) : std::string(source.substr(0, nameStart)) + name;
}

// The extension of the k-th movie (from 1) that a scan of one file writes:
// ".swf", then "-2.swf", "-3.swf".
inline std::string MovieExtensionFor(std::size_t k)
{
    return k <= 1 ? std::string(MovieExtension) : "-" + std::to_string(k) + std::string(MovieExtension);
}

// The target of a source moved into an output folder that passed IsOutputFolder.
template <typename Paths>
std::string InFolder(std::string_view folder, std::string_view path)
{
    return std::string(folder) + Paths::ExtractFileName(path);
}

} // namespace quendrel
