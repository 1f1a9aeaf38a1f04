#include "Movie.h"

#include "TagWalker.h"

#include <LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

namespace quendrel {

namespace {

using detail::TagWalker;

constexpr std::size_t StoredChunk = std::size_t{16} << 10;
constexpr std::size_t InputChunk = std::size_t{64} << 10;
constexpr std::size_t OutputChunk = std::size_t{64} << 10;
constexpr std::size_t FirstLzmaWindow = std::size_t{64} << 10;
// ZWS: the 8-byte header, the LZMA data's length (u32 LE), the 5 bytes of
// LZMA properties; the raw LZMA data follows.
constexpr std::uint64_t LzmaHeaderSize = 17;
// The smallest movie a scan takes: the header, a frame rectangle of one byte,
// rate and count, an End tag.
constexpr std::uint32_t SmallestMovie = 8 + 1 + 4 + 2;

enum class Purpose { Inspect, Probe };

std::uint32_t u32(const unsigned char* p)
{
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// How far a decoder got through a movie's compressed data.
struct Decoding {
    bool damaged = false;
    bool undecided = false;
    bool cut = false;        // the bytes there ended before the data did
    std::uint64_t dataEnd = 0; // where the decoder stopped reading, from the movie's start
    std::uint64_t limit = 0;   // the bytes it was given, from the movie's start
};

// Hands out the bytes [begin, end) of the data in chunks, in order.
class Input {
public:
    Input(const ReadBytes& read, std::uint64_t offset, std::uint64_t begin, std::uint64_t end)
        : m_read(read), m_offset(offset), m_next(begin), m_end(end),
          m_buffer(static_cast<std::size_t>(std::min<std::uint64_t>(InputChunk, end > begin ? end - begin : 0)))
    {
    }

    // The next chunk, empty at the end.
    std::span<const unsigned char> next()
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_end - m_next));
        if (n > 0)
            m_read(m_offset + m_next, m_buffer.data(), n);
        m_next += n;
        return {m_buffer.data(), n};
    }

    std::uint64_t position() const noexcept { return m_next; }
    bool atEnd() const noexcept { return m_next >= m_end; }

private:
    const ReadBytes& m_read;
    std::uint64_t m_offset, m_next, m_end;
    std::vector<unsigned char> m_buffer;
};

// Whether more decoding can change the outcome.
bool enough(const TagWalker& walker, std::uint32_t declared, Purpose purpose)
{
    if (purpose == Purpose::Probe)
        return walker.settled() && walker.end() != TagStreamEnd::EndTag;
    // Past the declared length an inspection learns only that the movie is
    // longer: a decompression bomb costs no more than one byte too many.
    return walker.position() > declared;
}

// A stored movie: its tag bodies are passed over, only tag headers are read.
void walkStored(const ReadBytes& read, std::uint64_t offset, std::uint64_t limit, TagWalker& walker)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(StoredChunk, limit)));
    std::uint64_t position = SwfHeader::Size;
    while (position < limit && !walker.settled()) {
        if (const std::uint64_t body = walker.skippable()) {
            const std::uint64_t step = std::min(body, limit - position);
            walker.skip(step);
            position += step;
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - position));
        read(offset + position, buffer.data(), n);
        walker.feed(buffer.data(), n);
        position += n;
    }
}

Decoding inflateMovie(const ReadBytes& read, std::uint64_t offset, std::uint64_t size, std::uint32_t declared,
                      TagWalker& walker, Purpose purpose)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::bad_alloc();
    struct Release {
        z_stream& stream;
        ~Release() { inflateEnd(&stream); }
    } release{stream};

    Decoding decoding;
    decoding.limit = size;
    Input input(read, offset, SwfHeader::Size, size);
    std::vector<unsigned char> out(OutputChunk);
    for (;;) {
        if (stream.avail_in == 0 && !input.atEnd()) {
            const auto chunk = input.next();
            stream.next_in = const_cast<unsigned char*>(chunk.data());
            stream.avail_in = static_cast<uInt>(chunk.size());
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        walker.feed(out.data(), out.size() - stream.avail_out);
        if (result == Z_STREAM_END)
            break;
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK && result != Z_BUF_ERROR) {
            decoding.damaged = true;
            break;
        }
        // Room left for output and no input left: the stream wants more.
        if (stream.avail_in == 0 && stream.avail_out != 0 && input.atEnd()) {
            decoding.cut = true;
            break;
        }
        if (enough(walker, declared, purpose))
            break;
    }
    decoding.dataEnd = input.position() - stream.avail_in;
    return decoding;
}

void* lzmaAlloc(void*, size_t size) { return std::malloc(size); }
void lzmaFree(void*, void* address) { std::free(address); }
ISzAlloc g_lzmaAlloc = {lzmaAlloc, lzmaFree};

// Raw LZMA from byte 17, of the length that bytes 8-11 give, decoding to the
// declared length less the 8-byte header, with or without an end marker
// after it. The dictionary is the decoder's window on what it has decoded:
// it grows with the bytes actually decoded, up to the smaller of the
// dictionary size that the properties claim and MaxLzmaWindow, and then
// wraps round.
Decoding unpackLzma(const ReadBytes& read, std::uint64_t offset, std::uint64_t size, std::uint32_t declared,
                    std::size_t maxWindow, TagWalker& walker, Purpose purpose, MovieFacts& facts)
{
    Decoding decoding;
    if (size < LzmaHeaderSize) {
        decoding.cut = true;
        decoding.dataEnd = decoding.limit = size;
        return decoding;
    }
    std::array<unsigned char, LzmaHeaderSize - SwfHeader::Size> head{};
    read(offset + SwfHeader::Size, head.data(), head.size());
    const std::uint64_t dataEnd = LzmaHeaderSize + u32(head.data());
    decoding.cut = dataEnd > size;
    decoding.limit = std::min(dataEnd, size);
    decoding.dataEnd = LzmaHeaderSize;

    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    const SRes allocated = LzmaDec_AllocateProbs(&decoder, head.data() + 4, LZMA_PROPS_SIZE, &g_lzmaAlloc);
    if (allocated == SZ_ERROR_MEM)
        throw std::bad_alloc();
    if (allocated != SZ_OK) {
        decoding.damaged = true;
        return decoding;
    }
    struct Release {
        CLzmaDec& decoder;
        ~Release() { LzmaDec_FreeProbs(&decoder, &g_lzmaAlloc); }
    } release{decoder};

    facts.lzmaDictionary = decoder.prop.dicSize;
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(decoder.prop.dicSize, std::max<std::size_t>(maxWindow, 4096)));
    // Past the window the decoder itself refuses a reference that reaches
    // further back than it, instead of reading outside the buffer.
    decoder.prop.dicSize = static_cast<UInt32>(window);
    std::vector<unsigned char> dictionary(std::min(window, FirstLzmaWindow));
    decoder.dic = dictionary.data();
    decoder.dicBufSize = dictionary.size();
    LzmaDec_Init(&decoder);

    const std::uint64_t body = declared > SwfHeader::Size ? declared - SwfHeader::Size : 0;
    std::uint64_t unpacked = 0;
    Input input(read, offset, LzmaHeaderSize, decoding.limit);
    std::span<const unsigned char> chunk;
    const auto consumed = [&] { return input.position() - chunk.size(); };
    bool marked = false;
    while (unpacked < body) {
        if (chunk.empty() && !input.atEnd())
            chunk = input.next();
        if (decoder.dicPos == decoder.dicBufSize) {
            if (dictionary.size() < window) {
                dictionary.resize(std::min(dictionary.size() * 2, window));
                decoder.dic = dictionary.data();
                decoder.dicBufSize = dictionary.size();
            } else {
                decoder.dicPos = 0;
            }
        }
        const SizeT start = decoder.dicPos;
        const SizeT limit = static_cast<SizeT>(std::min<std::uint64_t>(decoder.dicBufSize, start + (body - unpacked)));
        SizeT taken = chunk.size();
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        static const Byte noInput = 0;
        const SRes result = LzmaDec_DecodeToDic(&decoder, limit, chunk.empty() ? &noInput : chunk.data(), &taken,
                                                LZMA_FINISH_ANY, &status);
        chunk = chunk.subspan(taken);
        walker.feed(decoder.dic + start, decoder.dicPos - start);
        unpacked += decoder.dicPos - start;
        if (result != SZ_OK) {
            // Past the window a reference too far back and damage look alike.
            (facts.lzmaDictionary > window && unpacked >= window ? decoding.undecided : decoding.damaged) = true;
            decoding.dataEnd = consumed();
            return decoding;
        }
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            marked = true;
            break;
        }
        if (enough(walker, declared, purpose))
            break;
        // The data all given and nothing more from it: a match may still
        // have had bytes to give, past the end of the dictionary as it was.
        if (chunk.empty() && input.atEnd() && decoder.dicPos == start)
            break;
    }
    decoding.dataEnd = consumed();

    // The declared length decoded: an end marker may follow, and must be all
    // that does.
    if (unpacked == body && !marked && decoding.dataEnd < decoding.limit) {
        std::array<unsigned char, 4 * LZMA_REQUIRED_INPUT_MAX> tail{};
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(tail.size(), decoding.limit - decoding.dataEnd));
        read(offset + decoding.dataEnd, tail.data(), n);
        SizeT taken = n;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        if (LzmaDec_DecodeToDic(&decoder, decoder.dicPos, tail.data(), &taken, LZMA_FINISH_END, &status) == SZ_OK
            && status == LZMA_STATUS_FINISHED_WITH_MARK)
            decoding.dataEnd += taken;
    }
    return decoding;
}

bool saneForProbe(const SwfHeader& header, std::uint64_t available)
{
    if (header.version == 0 || header.declaredSize < SmallestMovie)
        return false;
    // A stored movie is as long as it declares.
    return header.compressed() || header.declaredSize <= available;
}

std::optional<MovieFacts> readMovie(const ReadBytes& read, std::uint64_t offset, std::uint64_t size,
                                    std::size_t lzmaWindow, Purpose purpose)
{
    std::array<unsigned char, SwfHeader::Size> head{};
    if (size < head.size())
        return std::nullopt;
    read(offset, head.data(), head.size());
    const auto header = DecodeSwfHeader(head);
    if (!header || (purpose == Purpose::Probe && !saneForProbe(*header, size)))
        return std::nullopt;

    MovieFacts facts;
    facts.header = *header;
    const std::uint32_t declared = header->declaredSize;
    TagWalker walker(declared);
    Decoding decoding;
    switch (header->compression()) {
    case Compression::None:
        walkStored(read, offset, std::min<std::uint64_t>(size, declared), walker);
        // A probe looks no further than the declared length; an inspection
        // holds the whole region against it.
        facts.extent = std::min<std::uint64_t>(size, declared);
        facts.unpacked = purpose == Purpose::Probe ? facts.extent : size;
        break;
    case Compression::Zlib:
        decoding = inflateMovie(read, offset, size, declared, walker, purpose);
        facts.extent = decoding.dataEnd;
        break;
    case Compression::Lzma:
        if (purpose == Purpose::Probe && size >= LzmaHeaderSize) {
            // The LZMA data must lie whole within the bytes there.
            std::array<unsigned char, 4> length{};
            read(offset + SwfHeader::Size, length.data(), length.size());
            if (LzmaHeaderSize + u32(length.data()) > size)
                return std::nullopt;
        }
        decoding = unpackLzma(read, offset, size, declared, lzmaWindow, walker, purpose, facts);
        facts.extent = decoding.limit;
        break;
    }

    if (header->compressed()) {
        facts.unpacked = std::min<std::uint64_t>(walker.position(), std::uint64_t{declared} + 1);
        facts.unpackedMore = walker.position() > declared;
        facts.dataCut = decoding.cut;
        // What follows the data within the region; a probe's region is the
        // rest of the file, and only an LZMA movie's own data, whose length
        // its header gives, can hold more than the data.
        if (decoding.cut || decoding.damaged || decoding.undecided)
            facts.bytesAfterData = 0;
        else if (purpose == Purpose::Inspect)
            facts.bytesAfterData = size - decoding.dataEnd;
        else if (header->compression() == Compression::Lzma)
            facts.bytesAfterData = decoding.limit - decoding.dataEnd;
    }
    facts.frame = walker.frame();
    facts.tagsEnd = walker.end();
    facts.tagsEndAt = walker.endAt();

    if (decoding.damaged)
        facts.state = MovieState::Undecodable;
    else if (decoding.undecided)
        facts.state = MovieState::Undecided;
    else if (facts.unpacked < declared || decoding.cut)
        facts.state = MovieState::Truncated;
    else if (facts.tagsEnd != TagStreamEnd::EndTag)
        facts.state = MovieState::NoEndTag;
    else if (facts.unpacked > declared || facts.bytesAfterData > 0)
        facts.state = MovieState::LongerThanDeclared;

    if (purpose == Purpose::Probe) {
        const bool found = facts.tagsEnd == TagStreamEnd::EndTag
                           && (facts.state == MovieState::Complete || facts.state == MovieState::LongerThanDeclared);
        if (!found)
            return std::nullopt;
    }
    return facts;
}

} // namespace

std::optional<MovieFacts> InspectMovie(const ReadBytes& read, std::uint64_t offset, std::uint64_t size,
                                       std::size_t lzmaWindow)
{
    return readMovie(read, offset, size, lzmaWindow, Purpose::Inspect);
}

std::optional<MovieFacts> ProbeMovie(const ReadBytes& read, std::uint64_t offset, std::uint64_t available,
                                     std::size_t lzmaWindow)
{
    return readMovie(read, offset, available, lzmaWindow, Purpose::Probe);
}

} // namespace quendrel
