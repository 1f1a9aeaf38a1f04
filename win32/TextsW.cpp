/*
 * Converts UTF-8 to a wide string, first through Utf16FromUtf8 and, should that fail, through
 * MultiByteToWideChar.
 */
#include "win32/TextsW.h"

#include "files/WinApi.h"

namespace quendrel {

std::wstring Wide(std::string_view text)
{
    std::wstring wide;
    if (Utf16FromUtf8(text, wide))
        return wide;
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    // An empty text or a failed count leaves the result empty.
    wide.assign(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

} // namespace quendrel
