#pragma once

#include <cstdint>

namespace quendrel {

// Whether a file with these attributes and reparse tag is a link of the
// Windows file system, which a walk passes over as it does symbolic links
// elsewhere: a symbolic link, a junction, a mount point, or any other
// name-surrogate reparse point, which stands for another name. A reparse
// point of any other kind (a deduplicated file, a cloud placeholder) holds
// the file's own bytes and is read like any file.
constexpr bool IsWalkedPastAsLink(std::uint32_t attributes, std::uint32_t reparseTag)
{
    constexpr std::uint32_t ReparsePoint = 0x400;     // FILE_ATTRIBUTE_REPARSE_POINT
    constexpr std::uint32_t NameSurrogate = 0x20000000; // the tag bit IsReparseTagNameSurrogate tests
    return (attributes & ReparsePoint) != 0 && (reparseTag & NameSurrogate) != 0;
}

} // namespace quendrel
