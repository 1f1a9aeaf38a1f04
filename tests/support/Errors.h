#pragma once

#include "files/FileError.h"

#include <string>
#include <system_error>

namespace quendrel::test {

// The text of the FileError that f throws, as the user would read it, or
// "(no error)" when f returns.
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const FileError& e) {
        return e.what();
    }
    return "(no error)";
}

// The system's words for a reason, as the command line appends them to a
// file error (": No such file or directory"): the system's own message, its
// full stop and line end left off. Windows and Wine word theirs each its
// own way, and in the user's language.
inline std::string SystemWords(std::error_code reason)
{
    std::string words = reason.message();
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    return ": " + words;
}

#ifdef _WIN32
inline const std::string NoSuchFileWords = SystemWords({2, std::system_category()});     // ERROR_FILE_NOT_FOUND
inline const std::string IsAFolderWords = SystemWords({267, std::system_category()});    // ERROR_DIRECTORY
#else
inline const std::string NoSuchFileWords = ": No such file or directory";
inline const std::string IsAFolderWords = ": Is a directory";
#endif

} // namespace quendrel::test
