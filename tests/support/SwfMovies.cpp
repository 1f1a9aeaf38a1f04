/*
 * Builds SWF test files byte by byte. swfBody packs the frame rectangle through BitWriter, adds
 * the rate and count low byte first, then appends each tag's header and body. swfMovie puts the
 * 8-byte header in front and either stores the body or compresses it with zlibCompress or
 * lzmaCompress. The hostile-shape makers start from a buffer that is all zeros or one repeated
 * unit, then write headers, tag heads and stored-block headers at fixed strides, so the offsets
 * inside each unit are what tie the streams to one another.
 */
#include "SwfMovies.h"

#include <LzmaEnc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace quendrel::test {

namespace {

// Packs values most significant bit first into a growing byte string; bits left over at the end of
// the last byte stay zero.
class BitWriter {
public:
    void put(std::uint32_t value, unsigned n)
    {
        // Counts i down from n-1 to 0, so n of 0 writes nothing; for example put(5, 3) on an empty
        // writer pushes one byte and sets bits 1,0,1, giving 0xA0.
        for (unsigned i = n; i-- > 0;) {
            // A new zero byte is started only when the bit count reaches a byte boundary, so
            // consecutive values share bytes.
            if (m_bit % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1u)
                m_bytes.back() |= static_cast<unsigned char>(0x80u >> (m_bit % 8));
            ++m_bit;
        }
    }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    std::size_t m_bit = 0;
};

// Finds the smallest width whose two's-complement range [-2^(n-1), 2^(n-1)) holds v, capped at 32;
// 0 and -1 give 1, and 11000 gives 15 because 8192 <= 11000 < 16384.
unsigned signedBitsFor(std::int32_t v)
{
    unsigned n = 1;
    while (n < 32 && (v < -(std::int64_t{1} << (n - 1)) || v >= (std::int64_t{1} << (n - 1))))
        ++n;
    return n;
}

void* lzmaAlloc(void*, size_t size) { return std::malloc(size); }
void lzmaFree(void*, void* address) { std::free(address); }
// The allocator handed to LzmaEncode for both its main and big allocations.
ISzAlloc g_alloc = {lzmaAlloc, lzmaFree};

} // namespace

Bytes swfBody(const MovieFrame& frame, const std::vector<SwfTag>& tags)
{
    // If every coordinate is zero, n stays 0 and the rectangle is only its 5-bit width field, one
    // byte. With the default frame, 11000 and 8000 both need 15 bits, so 5 + 4 x 15 = 65 bits
    // become 9 bytes.
    unsigned n = 0;
    for (const std::int32_t v : {frame.xMin, frame.xMax, frame.yMin, frame.yMax})
        if (v != 0)
            n = std::max(n, signedBitsFor(v));
    BitWriter rect;
    rect.put(n, 5);
    for (const std::int32_t v : {frame.xMin, frame.xMax, frame.yMin, frame.yMax})
        rect.put(static_cast<std::uint32_t>(v) & (n == 32 ? 0xFFFFFFFFu : (1u << n) - 1), n);
    Bytes body = rect.bytes();
    const Bytes counts = {static_cast<unsigned char>(frame.rate), static_cast<unsigned char>(frame.rate >> 8),
                          static_cast<unsigned char>(frame.count), static_cast<unsigned char>(frame.count >> 8)};
    body.insert(body.end(), counts.begin(), counts.end());
    for (const auto& tag : tags) {
        // The short form holds the length in 6 bits, and 0x3F there means a u32 length follows, so
        // any body of 63 bytes or more has to use the long form.
        const bool longForm = tag.longForm || tag.body.size() >= 0x3F;
        Bytes head(longForm ? 6 : 2);
        putBytes(head, 0, tag.code << 6 | (longForm ? 0x3F : static_cast<unsigned>(tag.body.size())), 2);
        if (longForm)
            putBytes(head, 2, tag.body.size(), 4);
        body.insert(body.end(), head.begin(), head.end());
        body.insert(body.end(), tag.body.begin(), tag.body.end());
    }
    return body;
}

Bytes sampleBody(std::size_t size, std::uint32_t seed, const MovieFrame& frame)
{
    // DefineBinaryData (87) tags of pattern bytes, short and long, each
    // followed by a ShowFrame.
    std::vector<SwfTag> tags;
    std::size_t total = 0;
    for (std::size_t i = 0; total < size; ++i) {
        // Data chunks alternate between 3000 bytes (even i) and 40 bytes (odd i), and the last one
        // is cut to what remains.
        const std::size_t n = std::min<std::size_t>(i % 2 ? 40 : 3000, size - total);
        tags.push_back({87, patternBytes(n, seed + static_cast<std::uint32_t>(i))});
        tags.push_back(showFrame());
        // Adds 10 per pair beyond the data, so the loop stops near size rather than exactly at it;
        // size 20 gives one 20-byte chunk and stops at 30.
        total += n + 10;
    }
    tags.push_back(endTag());
    return swfBody(frame, tags);
}

Bytes zlibCompress(const Bytes& data)
{
    // compressBound gives zlib's worst-case output, and compress2 shrinks size to the bytes
    // actually written.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(size);
    return out;
}

Bytes lzmaCompress(const Bytes& data, const LzmaOptions& options)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    // The encoder gets a dictionary of at most 16 MiB, whatever options.dictionary claims.
    props.dictSize = std::min<std::uint32_t>(options.dictionary, 1u << 24);
    props.level = 5;
    props.lc = options.lc;
    props.lp = options.lp;
    props.pb = options.pb;
    // Leaves room for output larger than the input, since pattern data may not compress.
    Bytes out(data.size() + data.size() / 2 + 1024);
    SizeT outSize = out.size() - LZMA_PROPS_SIZE;
    SizeT propsSize = LZMA_PROPS_SIZE;
    // The properties go to the front of out and the data right after them.
    if (LzmaEncode(out.data() + LZMA_PROPS_SIZE, &outSize, data.data(), data.size(), &props, out.data(), &propsSize,
                   options.endMarker ? 1 : 0, nullptr, &g_alloc, &g_alloc)
        != SZ_OK)
        throw std::runtime_error("LZMA compression failed");
    out.resize(LZMA_PROPS_SIZE + outSize);
    // The encoder writes the dictionary size it used; a test may claim another.
    putBytes(out, 1, options.dictionary, 4);
    return out;
}

Bytes falseHeadersInTags(std::size_t size)
{
    // The frame rectangle's first byte, 0, makes it one byte long: each
    // candidate's first tag is the next one of the file.
    Bytes file(size, 0);
    // Every 15 bytes there is a tag of code 87 whose 13-byte body holds an FWS header, so 2 + 13 =
    // 15 and the tags chain without gaps; bytes past the last whole 15 stay zero.
    for (std::size_t at = 0; at + 15 <= size; at += 15) {
        putBytes(file, at, 87 << 6 | 13, 2);
        const Bytes header = swfHeader("FWS", 10, static_cast<std::uint32_t>(size / 2));
        std::copy(header.begin(), header.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 2));
    }
    return file;
}

namespace {

Bytes repeated(const Bytes& unit, std::size_t size)
{
    // Tiles unit cyclically over size bytes, and the last copy is cut short where size runs out.
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i)
        file[i] = unit[i % unit.size()];
    return file;
}

} // namespace

Bytes repeatedCwsHeaders(std::size_t size) { return repeated(swfHeader("CWS", 10, 0x4000), size); }

Bytes storedCwsHeaders(std::size_t size)
{
    // The header, zlib's two bytes, and a final stored block of 0xFFFF bytes.
    return repeated(concat({swfHeader("CWS", 10, 0x4000), Bytes{0x78, 0x01, 0x01, 0xFF, 0xFF, 0x00, 0x00}}), size);
}

Bytes repeatedZwsHeaders(std::size_t size)
{
    // LZMA properties lc 8, lp 4, pb 0; 64 bytes of data; the range coder's
    // first byte, 0, and the next four are the next header.
    const Bytes unit = concat({swfHeader("ZWS", 13, 0x4000), Bytes{64, 0, 0, 0}, Bytes{4 * 9 + 8, 0, 0, 1, 0}, Bytes{0}});
    // Each unit is 8 + 4 + 5 + 1 = 18 bytes, so the headers fall 18 bytes apart; 4 x 9 + 8 = 44
    // encodes those properties as (pb x 5 + lp) x 9 + lc.
    return repeated(unit, size);
}

Bytes partingHeaders(std::size_t size)
{
    Bytes file(size, 0);
    const std::size_t half = size / 2;
    // One candidate every 32 bytes, only while a whole 32 still fits in the first half.
    for (std::size_t at = 0, k = 0; at + 32 <= half; at += 32, ++k) {
        const Bytes header = swfHeader("FWS", 10, static_cast<std::uint32_t>(size - at));
        std::copy(header.begin(), header.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        // A frame rectangle of one byte, rate and count, then a long tag to
        // a place of its own, where a zero byte makes an End tag too early.
        const std::size_t tag = at + 13;
        putBytes(file, tag, 2 << 6 | 0x3F, 2);
        // Sizes the long tag so that it ends at half + 7k + 1; with k = 0 the tag sits at 13 and
        // its length is half + 1 - 19. The landing places are 7 bytes apart, so no two candidates
        // share one.
        putBytes(file, tag + 2, half + 7 * k + 1 - (tag + 6), 4);
    }
    return file;
}

Bytes nestedCwsStreams(std::size_t size)
{
    // The 8-byte header, zlib's 2 bytes, a 5-byte stored-block header, a 5-byte frame header and a
    // 6-byte long-tag head.
    constexpr std::size_t Level = 8 + 2 + 5 + 5 + 6;
    // 15 bytes of head before the stored data plus 0xFFFF bytes, the most one stored block can
    // hold.
    constexpr std::size_t Nest = 15 + 0xFFFF;
    Bytes file(size, 0);
    for (std::size_t nest = 0; nest < size; nest += Nest) {
        const std::size_t end = std::min(size, nest + Nest);
        for (std::size_t at = nest; at + Level <= end; at += Level) {
            // stored runs from this stream's data at at+15 to the nest's end, and inside runs from
            // the end of its tag head to the same place. The first stream of a full nest gets
            // exactly 0xFFFF.
            const std::size_t stored = end - (at + 15), inside = end - (at + Level);
            // Declares the header, frame header, tag head, the tag's body and an End tag's 2
            // bytes, counted as if uncompressed.
            const Bytes header = swfHeader("CWS", 10, static_cast<std::uint32_t>(8 + 5 + 6 + inside + 2));
            std::copy(header.begin(), header.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
            // zlib's two bytes, a final stored block.
            const Bytes block = {0x78, 0x01, 0x01};
            std::copy(block.begin(), block.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
            putBytes(file, at + 11, stored, 2);
            // A stored block's length is followed by its one's complement.
            putBytes(file, at + 13, ~stored & 0xFFFF, 2);
            // A frame rectangle of one byte, 24 fps, one frame; the long tag.
            const Bytes frame = {0, 0, 24, 1, 0};
            std::copy(frame.begin(), frame.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 15));
            putBytes(file, at + 20, 87 << 6 | 0x3F, 2);
            putBytes(file, at + 22, inside, 4);
        }
    }
    return file;
}

Bytes chainedStoredBlocks(std::size_t size, bool checkFails)
{
    // Unit is the 29-byte repeated stream; Block is the offset, within a unit, of that stream's
    // first stored-block header.
    constexpr std::size_t Unit = 29, Block = 10; // where a stream's first block header lies in its unit
    // A block and its header, a whole number of units: 65540 = 29 x 2260.
    const std::size_t stored = size > 2 * 65540 ? 0xFFFF : Unit * std::max<std::size_t>(1, size / (4 * Unit)) - 5;
    const Bytes unit = concat({swfHeader("CWS", 10, 0xFFFFFFFF), Bytes{0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00},
                               Bytes{0, 0, 24, 1, 0}, Bytes{0xFF, 0x15, 0xEA, 0xFF, 0xFF, 0xFF}, Bytes{0, 0, 0}});
    Bytes file = repeated(unit, size);
    // Every unit's block header is rewritten, so each one serves both as its own stream's first
    // block and as a later block of the streams before it.
    for (std::size_t at = Block; at + 5 <= size; at += Unit) {
        // Only with checkFails, headers whose block would reach the file's end become final, empty
        // blocks.
        const bool last = checkFails && at + stored + 5 >= size;
        file[at] = last ? 1 : 0;
        putBytes(file, at + 1, last ? 0 : stored, 2);
        putBytes(file, at + 3, last ? 0xFFFF : ~stored & 0xFFFF, 2);
    }
    return file;
}

Bytes swfMovie(const char* signature, const Bytes& body, unsigned version, std::int64_t declared,
               const LzmaOptions& lzma)
{
    // By default the declared length is 8 plus the uncompressed body, whatever the compression.
    const std::uint32_t length = declared < 0 ? static_cast<std::uint32_t>(8 + body.size())
                                              : static_cast<std::uint32_t>(declared);
    Bytes movie = swfHeader(signature, version, length);
    Bytes rest;
    switch (signature[0]) {
    case 'C':
        rest = zlibCompress(body);
        break;
    case 'Z': {
        const Bytes packed = lzmaCompress(body, lzma);
        rest.resize(4);
        // ZWS stores the packed data's length without its properties, then the properties and the
        // data.
        putBytes(rest, 0, packed.size() - LZMA_PROPS_SIZE, 4);
        rest.insert(rest.end(), packed.begin(), packed.end());
        break;
    }
    // Any signature not starting with C or Z is written with the body stored as is.
    default:
        rest = body;
    }
    movie.insert(movie.end(), rest.begin(), rest.end());
    return movie;
}

} // namespace quendrel::test
