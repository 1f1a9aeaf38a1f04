#pragma once

#include <compare>
#include <cstdint>

namespace quendrel {

// Where a file lives on its volume: two paths name the same file exactly when
// their identities are equal (hard links, symlinks and other spellings alike).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t indexHigh = 0; // 128-bit file ids on some Windows volumes
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace quendrel
