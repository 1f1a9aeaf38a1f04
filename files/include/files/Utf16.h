#pragma once

// The one conversion between the UTF-8 that paths and texts travel in and the
// UTF-16 of the Windows API, whatever the system's code page.
#ifdef _WIN32

#include <string>
#include <string_view>

namespace quendrel {

// False, with wide empty, when text is not valid UTF-8.
bool Utf16FromUtf8(std::string_view text, std::wstring& wide);

// Unpaired surrogates (possible in file names) become U+FFFD.
std::string Utf8FromUtf16(std::wstring_view wide);

} // namespace quendrel

#endif
