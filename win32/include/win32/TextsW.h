#pragma once

#include "files/Utf16.h"

#include <string>
#include <string_view>

namespace quendrel {

// Our UTF-8 texts for the wide API. Text that is no valid UTF-8 (a byte
// string from elsewhere) still shows, its stray bytes as U+FFFD.
std::wstring Wide(std::string_view text);

} // namespace quendrel
