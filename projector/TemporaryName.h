#pragma once

#include <string>
#include <string_view>

namespace quendrel {

// A fresh name for a temporary in a target's folder: TemporaryPrefix, 16
// lower-case hex digits, TemporarySuffix. Random so that concurrent runs do
// not collide.
std::string NewTemporaryName();

// Whether name is one that NewTemporaryName makes, and nothing else: a user's
// ".quendrel-notes.tmp" is no temporary of ours and is never removed.
bool IsTemporaryName(std::string_view name);

} // namespace quendrel
