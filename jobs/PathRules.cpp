#include "PathRules.h"

namespace quendrel {

namespace {

std::string changeExt(std::string_view path, std::string_view ext, std::string_view delimiters)
{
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
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

} // namespace

std::string WindowsPaths::ChangeFileExt(std::string_view path, std::string_view ext)
{
    return changeExt(path, ext, ".\\:");
}

std::string WindowsPaths::ExtractFileName(std::string_view path) { return afterLast(path, "\\:"); }

bool WindowsPaths::IsOutputFolder(std::string_view text)
{
    return text.find(":\\") != std::string_view::npos && text.back() == '\\';
}

std::string PosixPaths::ChangeFileExt(std::string_view path, std::string_view ext)
{
    return changeExt(path, ext, "./");
}

std::string PosixPaths::ExtractFileName(std::string_view path) { return afterLast(path, "/"); }

bool PosixPaths::IsOutputFolder(std::string_view text)
{
    return !text.empty() && text.front() == '/' && text.back() == '/';
}

} // namespace quendrel
