#include "swf/SwfHeader.h"

#include <cstring>

namespace quendrel {

std::optional<SwfHeader> DecodeSwfHeader(std::span<const unsigned char> bytes) noexcept
{
    if (bytes.size() < SwfHeader::Size || bytes[1] != 'W' || bytes[2] != 'S')
        return std::nullopt;
    if (bytes[0] != 'F' && bytes[0] != 'C' && bytes[0] != 'Z')
        return std::nullopt;
    SwfHeader header;
    std::memcpy(header.signature, bytes.data(), 3);
    header.version = bytes[3];
    header.declaredSize = static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8
                          | static_cast<std::uint32_t>(bytes[6]) << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    return header;
}

} // namespace quendrel
