/*
 * Converts between UTF-8 and UTF-16 through the system code-page calls. Each direction first asks
 * for the needed length with no buffer, then fills a buffer of that size. Invalid UTF-8 makes
 * Utf16FromUtf8 return false, while Utf8FromUtf16 passes flags 0 and returns an empty string on
 * failure, the same as for empty input.
 */
#include "files/Utf16.h"

#ifdef _WIN32

#include <climits>

#include "files/WinApi.h"

namespace quendrel {

bool Utf16FromUtf8(std::string_view text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
        return true;
    // The system calls take an int length, so longer text is refused rather than truncated.
    if (text.size() > INT_MAX)
        return false;
    const int length = static_cast<int>(text.size());
    // With no buffer, the call returns the count of UTF-16 units needed.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (n <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), n);
    return true;
}

std::string Utf8FromUtf16(std::wstring_view wide)
{
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), n, nullptr, nullptr);
    return text;
}

} // namespace quendrel

#endif
