/*
 * Decodes the 8-byte header: it yields nothing unless there are enough bytes and IsSwfSignature
 * accepts them; otherwise it gives signature, version and little-endian declared size.
 */
#include "swf/SwfHeader.h"

#include "base/ByteOrder.h"

#include <cstring>

namespace quendrel {

std::optional<SwfHeader> DecodeSwfHeader(std::span<const unsigned char> bytes) noexcept
{
    if (bytes.size() < SwfHeader::Size || !IsSwfSignature(bytes.data()))
        return std::nullopt;
    SwfHeader header;
    std::memcpy(header.signature, bytes.data(), 3);
    header.version = bytes[3];
    header.declaredSize = LittleEndian32(bytes.data() + 4);
    return header;
}

} // namespace quendrel
