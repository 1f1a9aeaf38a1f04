#pragma once

#include <filesystem>
#include <string>

namespace quendrel {

// Paths travel as UTF-8 text; the filesystem wants its own form (UTF-16 on
// Windows, whatever the system's code page).
inline std::filesystem::path PathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The folder a file lies in; "." for a bare name.
inline std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    const auto parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

} // namespace quendrel
