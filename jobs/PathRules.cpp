/*
 * Path string rules for Windows and POSIX: changing an extension, taking the file name, testing an
 * output-folder text, finding where the name starts, and joining a folder and a name. Each
 * platform's functions share one helper and differ only in their delimiter characters; nothing
 * here touches the file system.
 */
#include "jobs/PathRules.h"

namespace quendrel {

namespace {

std::string changeExt(std::string_view path, std::string_view ext, std::string_view delimiters)
{
    // The old extension is cut only when the last delimiter is a dot: "/a.b/c" keeps "c" whole,
    // and "x.tar.gz" becomes "x.tar" plus ext.
    const auto last = path.find_last_of(delimiters);
    if (last != std::string_view::npos && path[last] == '.')
        path = path.substr(0, last);
    std::string result(path);
    result += ext;
    return result;
}

std::string afterLast(std::string_view path, std::string_view delimiters)
{
    const auto last = path.find_last_of(delimiters);
    // With no delimiter, the whole path is the name.
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::size_t nameStart(std::string_view path, std::string_view delimiters)
{
    // The index just past the last delimiter, so substr from it gives the name.
    return path.find_last_of(delimiters) + 1; // npos + 1 == 0
}

std::string join(std::string_view folder, std::string_view name, std::string_view separators, char separator)
{
    std::string path(folder);
    // An empty folder gives the name alone; no separator is added after one already there, so on
    // Windows "C:" and "a" join as "C:a".
    if (!path.empty() && separators.find(path.back()) == std::string_view::npos)
        path += separator;
    path += name;
    return path;
}

constexpr std::string_view WindowsNameDelimiters = "\\/:";

} // namespace

std::string WindowsPaths::ChangeFileExt(std::string_view path, std::string_view ext)
{
    return changeExt(path, ext, ".\\:");
}

std::string WindowsPaths::ExtractFileName(std::string_view path) { return afterLast(path, "\\:"); }

bool WindowsPaths::IsOutputFolder(std::string_view text)
{
    // Needs ":\" somewhere and a trailing backslash: "D:\out\" passes, "D:\out" fails; an empty
    // text fails at the find before back() is read.
    return text.find(":\\") != std::string_view::npos && text.back() == '\\';
}

std::size_t WindowsPaths::NameStart(std::string_view path) { return nameStart(path, WindowsNameDelimiters); }

std::string WindowsPaths::Join(std::string_view folder, std::string_view name)
{
    return join(folder, name, WindowsNameDelimiters, '\\');
}

std::string PosixPaths::ChangeFileExt(std::string_view path, std::string_view ext)
{
    return changeExt(path, ext, "./");
}

std::string PosixPaths::ExtractFileName(std::string_view path) { return afterLast(path, "/"); }

bool PosixPaths::IsOutputFolder(std::string_view text)
{
    // Absolute and ending in a slash, as "/tmp/out/".
    return !text.empty() && text.front() == '/' && text.back() == '/';
}

std::size_t PosixPaths::NameStart(std::string_view path) { return nameStart(path, "/"); }

std::string PosixPaths::Join(std::string_view folder, std::string_view name) { return join(folder, name, "/", '/'); }

} // namespace quendrel
