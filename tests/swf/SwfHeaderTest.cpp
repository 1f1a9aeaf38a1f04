/*
 * Checks that DecodeSwfHeader reads the signature, version and declared size from the start of a
 * SWF file, and maps each signature to its compression: FWS to none, CWS to zlib, ZWS to LZMA.
 * Unknown signatures in either the first or the last letter, and an input one byte short of eight,
 * give no header.
 */
#include "swf/SwfHeader.h"

#include "Bytes.h"

#include <gtest/gtest.h>

using namespace quendrel;
using namespace quendrel::test;

namespace {

TEST(SwfHeaderTest, IsReadFromItsFirstEightBytes)
{
    struct Case {
        Bytes bytes;
        const char* signature; // nullptr: no SWF header
        unsigned version;
        std::uint32_t declared;
        Compression compression;
    };
    const std::vector<Case> cases = {
        {swfHeader("FWS", 10, 1234), "FWS", 10, 1234, Compression::None},
        {swfHeader("CWS", 6, 0x80000001u), "CWS", 6, 0x80000001u, Compression::Zlib},
        {swfHeader("ZWS", 255, 0), "ZWS", 255, 0, Compression::Lzma},
        {swfHeader("GWS", 10, 8), nullptr, 0, 0, {}},
        {swfHeader("FWT", 10, 8), nullptr, 0, 0, {}},
        {Bytes{'F', 'W', 'S', 10, 8, 0, 0}, nullptr, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const auto header = DecodeSwfHeader(c.bytes);
        // The byte count is streamed so that a failure on the seven-byte case can be told apart
        // from the same-signature case that has a full header.
        ASSERT_EQ(header.has_value(), c.signature != nullptr) << c.bytes.size();
        if (header) {
            EXPECT_STREQ(header->signature, c.signature);
            EXPECT_EQ(header->version, c.version);
            // 0x80000001 has its top bit set, so the size must come back as the same unsigned
            // 32-bit value.
            EXPECT_EQ(header->declaredSize, c.declared);
            EXPECT_EQ(header->compression(), c.compression);
        }
    }
}

} // namespace
