#pragma once

#include <string>
#include <string_view>

namespace quendrel {

// A fresh name for a temporary in a target's folder: TemporaryPrefix, 16 hex
// digits, TemporarySuffix. Random so that concurrent runs do not collide.
std::string NewTemporaryName();

bool IsTemporaryName(std::string_view name);

} // namespace quendrel
