#pragma once

#include "Bytes.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// SWF movies made for tests, written out by hand from the format's layout
// and compressed with zlib and the LZMA SDK's encoder; free of any test
// framework, so that the fuzzers' seed makers use them too.
namespace quendrel::test {

struct SwfTag {
    unsigned code = 0;
    Bytes body;
    bool longForm = false; // a u32 length even where 6 bits would do
};

inline SwfTag endTag() { return {}; }
inline SwfTag showFrame() { return {1, {}}; }

struct MovieFrame {
    std::int32_t xMin = 0, xMax = 11000, yMin = 0, yMax = 8000; // 550 x 400 pixels
    std::uint16_t rate = 24 << 8;
    std::uint16_t count = 1;
};

// The bytes after a movie's 8-byte header: the frame header, then the tags.
Bytes swfBody(const MovieFrame& frame, const std::vector<SwfTag>& tags);
// A body of a few tags of pattern bytes, shown over frames, ending with an
// End tag; about size bytes long.
Bytes sampleBody(std::size_t size, std::uint32_t seed = 1, const MovieFrame& frame = {});

struct LzmaOptions {
    bool endMarker = false;
    std::uint32_t dictionary = 1 << 16;
    // Literal context and position bits, position bits: the encoder's own
    // unless set.
    int lc = -1, lp = -1, pb = -1;
};

// A whole movie: the header with signature ("FWS", "CWS" or "ZWS"), version
// and declared length (by default 8 + the body's length), then the body,
// stored, zlib-compressed, or as ZWS's LZMA length, properties and data.
Bytes swfMovie(const char* signature, const Bytes& body, unsigned version = 10, std::int64_t declared = -1,
               const LzmaOptions& lzma = {});

Bytes zlibCompress(const Bytes& data);

// Files of size bytes that hold no movie, built to make a scan for movies
// work its hardest:
// tags of 15 bytes, each holding an FWS header that declares half the file,
// so that every candidate's tag stream is the file's own;
Bytes falseHeadersInTags(std::size_t size);
// "CWS\x0a\x00\x40\x00\x00" over and over;
Bytes repeatedCwsHeaders(std::size_t size);
// CWS headers each followed by a stored deflate block of 64 KiB, which holds
// the next ones;
Bytes storedCwsHeaders(std::size_t size);
// ZWS headers 18 bytes apart whose LZMA data begins well, with properties
// that call for 4096 tables of literal models;
Bytes repeatedZwsHeaders(std::size_t size);
// FWS headers in the first half, declaring the rest of the file, whose first
// tags lead each to a place of its own in the second: tag streams that
// never meet.
Bytes partingHeaders(std::size_t size);
// Nests of CWS streams 26 bytes apart, each a stored block that holds all
// the rest of its nest of 64 KiB: a frame header, one long tag around the
// streams inside, and an end that never comes. Each is refused only at its
// nest's end, having decoded all of it.
Bytes nestedCwsStreams(std::size_t size);
// CWS headers 29 bytes apart, each a zlib stream of non-final stored blocks
// whose headers, 29 x k bytes apart, are those of the streams further on
// (65535 bytes each when the file holds more than two): a frame header, one
// long tag that no stream reaches the end of, each stream cut by the file's
// end. With checkFails every block header within the last block's reach is
// a final, empty one, so that every stream ends within the file and fails
// only on its Adler-32.
Bytes chainedStoredBlocks(std::size_t size, bool checkFails = false);
// Raw LZMA: the 5 bytes of properties, then the data.
Bytes lzmaCompress(const Bytes& data, const LzmaOptions& options = {});

} // namespace quendrel::test
