#pragma once

#include <string>
#include <string_view>

namespace quendrel {

// The marker by which temporaries are recognised: a run that was killed may
// leave one behind, and the next output into that folder removes it.
inline constexpr const char* TemporaryPrefix = ".quendrel-";
inline constexpr const char* TemporarySuffix = ".tmp";

// A fresh name for a temporary in a target's folder: TemporaryPrefix, 16
// lower-case hex digits, suffix. Random so that concurrent runs do not
// collide. Temporaries of other kinds share the marker with another suffix,
// and never each other's clean-up.
std::string NewTemporaryName(std::string_view suffix = TemporarySuffix);

// Whether name is one that NewTemporaryName(suffix) makes, and nothing else:
// a user's ".quendrel-notes.tmp" is no temporary of ours and is never
// removed.
bool IsTemporaryName(std::string_view name, std::string_view suffix = TemporarySuffix);

} // namespace quendrel
