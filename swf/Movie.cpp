#include "swf/Movie.h"

#include "base/ByteOrder.h"

#include "MovieProbe.h"
#include "TagWalker.h"

#include <LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace quendrel {

namespace {

using detail::ProbeSource;
using detail::TagWalker;

constexpr std::size_t StoredChunk = std::size_t{16} << 10;
constexpr std::size_t InputChunk = std::size_t{64} << 10;
constexpr std::size_t OutputChunk = std::size_t{64} << 10;
constexpr std::size_t FirstLzmaWindow = std::size_t{64} << 10;
// A scan's probe starts with reads and outputs this small, doubling up to
// the chunks above: most candidates are refused within their first bytes.
constexpr std::size_t FirstProbeInput = 64;
constexpr std::size_t FirstProbeOutput = 256;
// and keeps a dictionary that starts this small.
constexpr std::size_t FirstProbeDictionary = std::size_t{4} << 10;
// ZWS: the 8-byte header, the LZMA data's length (u32 LE), the 5 bytes of
// LZMA properties; the raw LZMA data follows.
constexpr std::uint64_t LzmaHeaderSize = 17;
// The smallest movie a scan takes: the header, a frame rectangle of one byte,
// rate and count, an End tag.
constexpr std::uint32_t SmallestMovie = 8 + 1 + 4 + 2;

// The LZMA SDK's probability models (LzmaDec.c): the fixed ones, then a
// table of 768 for each literal context, 1 << (lc + lp) tables in all; each
// starts at half of 1 << 11. A literal decoded at position pos, after the
// byte prev, reads and updates the table of context
// ((pos & (1 << lp) - 1) << lc) + (prev >> (8 - lc)), the first literal the
// first table, and no other.
constexpr std::size_t LzmaFixedModels = 1846;
constexpr std::size_t LzmaLiteralModels = 0x300;
constexpr CLzmaProb LzmaModelStart = 1 << 10;
constexpr std::size_t MostLiteralContexts = std::size_t{1} << 12; // lc <= 8, lp <= 4

enum class Purpose { Inspect, Probe };

std::uint32_t u32(const unsigned char* p) { return LittleEndian32(p); }

// How far a decoder got through a movie's compressed data.
struct Decoding {
    bool damaged = false;
    bool undecided = false;
    bool cut = false;        // the bytes there ended before the data did
    std::uint64_t dataEnd = 0; // where the decoder stopped reading, from the movie's start
    std::uint64_t limit = 0;   // the bytes it was given, from the movie's start
};

// The bytes through ReadBytes, read into a buffer of its own.
class ReadSource final : public ProbeSource {
public:
    explicit ReadSource(const ReadBytes& read) : m_read(read) {}

    std::span<const unsigned char> bytes(std::uint64_t offset, std::size_t n) override
    {
        if (m_buffer.size() < n)
            m_buffer.resize(n);
        m_read(offset, m_buffer.data(), n);
        return {m_buffer.data(), n};
    }

    void copy(std::uint64_t offset, unsigned char* to, std::size_t n) override { m_read(offset, to, n); }

private:
    const ReadBytes& m_read;
    std::vector<unsigned char> m_buffer;
};

// Hands out the bytes [begin, end) of the movie at offset in chunks, in
// order, the first of at most firstChunk bytes and each later one up to
// twice the last, up to InputChunk.
class Input {
public:
    Input(ProbeSource& source, std::uint64_t offset, std::uint64_t begin, std::uint64_t end, std::size_t firstChunk)
        : m_source(source), m_offset(offset), m_next(begin), m_end(end), m_chunk(firstChunk)
    {
    }

    // The next chunk, empty at the end.
    std::span<const unsigned char> next()
    {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_chunk, m_end - m_next));
        if (n == 0)
            return {};
        const auto chunk = m_source.bytes(m_offset + m_next, n);
        m_next += chunk.size();
        m_chunk = std::min(m_chunk * 2, InputChunk);
        return chunk;
    }

    std::uint64_t position() const noexcept { return m_next; }
    bool atEnd() const noexcept { return m_next >= m_end; }

private:
    ProbeSource& m_source;
    std::uint64_t m_offset, m_next, m_end;
    std::size_t m_chunk;
};

void* lzmaAlloc(void*, size_t size) { return std::malloc(size); }
void lzmaFree(void*, void* address) { std::free(address); }
ISzAlloc g_lzmaAlloc = {lzmaAlloc, lzmaFree};

} // namespace

namespace detail {

// What decoding a movie takes besides its own state. A reading of one movie
// (InspectMovie, ProbeMovie) makes its own, as large as the chunks; a scan
// keeps one for all its candidates (reused), whose reads and outputs start
// small and whose LZMA literal models are set up as they are reached.
struct Decoders {
    explicit Decoders(bool reused)
        : reused(reused), firstInput(reused ? FirstProbeInput : InputChunk),
          firstOutput(reused ? FirstProbeOutput : OutputChunk)
    {
    }
    ~Decoders()
    {
        if (zlibOpen)
            inflateEnd(&zlib);
    }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;

    // A zlib stream at its start, with no input.
    z_stream& startZlib()
    {
        if (!zlibOpen) {
            if (inflateInit(&zlib) != Z_OK)
                throw std::bad_alloc();
            zlibOpen = true;
        } else if (inflateReset(&zlib) != Z_OK) {
            throw std::bad_alloc();
        }
        zlib.next_in = Z_NULL;
        zlib.avail_in = 0;
        return zlib;
    }

    unsigned char* out()
    {
        if (!output)
            output.reset(new unsigned char[OutputChunk]);
        return output.get();
    }

    const bool reused;
    const std::size_t firstInput, firstOutput;
    std::uint64_t decoded = 0, modelsSetUp = 0;

    z_stream zlib{};
    bool zlibOpen = false;
    std::unique_ptr<unsigned char[]> output;

    // Reused only: the LZMA models, of which the fixed ones and the literal
    // tables marked ready are set up, and the dictionary.
    std::unique_ptr<CLzmaProb[]> models;
    std::size_t modelCount = 0;
    std::array<std::uint64_t, MostLiteralContexts / 64> literalsReady{};
    std::unique_ptr<unsigned char[]> dictionary;
    std::size_t dictionaryRoom = 0; // allocated
    std::size_t dictionarySize = 0; // the most a probe used
};

} // namespace detail

namespace {

using detail::Decoders;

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
void walkStored(ProbeSource& source, std::uint64_t offset, std::uint64_t limit, TagWalker& walker)
{
    std::uint64_t position = SwfHeader::Size;
    while (position < limit && !walker.settled()) {
        if (const std::uint64_t body = walker.skippable()) {
            const std::uint64_t step = std::min(body, limit - position);
            walker.skip(step);
            position += step;
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(StoredChunk, limit - position));
        const auto chunk = source.bytes(offset + position, n);
        walker.feed(chunk.data(), chunk.size());
        position += chunk.size();
    }
}

Decoding inflateMovie(ProbeSource& source, std::uint64_t offset, std::uint64_t size, std::uint32_t declared,
                      TagWalker& walker, Purpose purpose, Decoders& decoders)
{
    z_stream& stream = decoders.startZlib();
    Decoding decoding;
    decoding.limit = size;
    Input input(source, offset, SwfHeader::Size, size, decoders.firstInput);
    unsigned char* const out = decoders.out();
    std::size_t outChunk = decoders.firstOutput;
    for (;;) {
        if (stream.avail_in == 0 && !input.atEnd()) {
            const auto chunk = input.next();
            stream.next_in = const_cast<unsigned char*>(chunk.data());
            stream.avail_in = static_cast<uInt>(chunk.size());
        }
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(outChunk);
        const int result = inflate(&stream, Z_NO_FLUSH);
        walker.feed(out, outChunk - stream.avail_out);
        outChunk = std::min(outChunk * 2, OutputChunk);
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
    decoders.decoded += walker.position() - SwfHeader::Size;
    return decoding;
}

// A reused decoder's literal models: set up table by table as its decoding
// reaches them, one output byte at a time, until it has given as many bytes
// as there are tables; then all the others at once. Either way what it costs
// grows with the bytes decoded, not with the tables the properties claim.
class LazyLiterals {
public:
    LazyLiterals(Decoders& decoders, const CLzmaProps& props)
        : m_models(decoders.models.get() + LzmaFixedModels), m_ready(decoders.literalsReady),
          m_setUp(decoders.modelsSetUp), m_lc(props.lc),
          m_lpMask((1u << props.lp) - 1), m_tables(std::size_t{1} << (props.lc + props.lp))
    {
        std::fill(m_ready.begin(), m_ready.end(), 0);
    }

    // While true, the decoder is to give one byte a call.
    bool stepping() const noexcept { return m_stepping; }

    // The table that a literal at position pos after the byte prev reads.
    void prepare(std::uint64_t pos, unsigned prev) noexcept
    {
        const std::size_t table =
            pos == 0 ? 0 : ((static_cast<std::size_t>(pos) & m_lpMask) << m_lc) + (prev >> (8 - m_lc));
        setUp(table);
    }

    // After pos bytes: whether to set up the rest and decode freely.
    void decodedTo(std::uint64_t pos) noexcept
    {
        if (!m_stepping || pos < m_tables)
            return;
        for (std::size_t table = 0; table < m_tables; ++table)
            setUp(table);
        m_stepping = false;
    }

private:
    void setUp(std::size_t table) noexcept
    {
        std::uint64_t& word = m_ready[table / 64];
        const std::uint64_t bit = std::uint64_t{1} << (table % 64);
        if (word & bit)
            return;
        word |= bit;
        std::fill_n(m_models + table * LzmaLiteralModels, LzmaLiteralModels, LzmaModelStart);
        m_setUp += LzmaLiteralModels;
    }

    CLzmaProb* const m_models;
    std::array<std::uint64_t, MostLiteralContexts / 64>& m_ready;
    std::uint64_t& m_setUp;
    const unsigned m_lc;
    const std::size_t m_lpMask, m_tables;
    bool m_stepping = true;
};

// Raw LZMA from byte 17, of the length that bytes 8-11 give, decoding to the
// declared length less the 8-byte header, with or without an end marker
// after it. The dictionary is the decoder's window on what it has decoded:
// it grows with the bytes actually decoded, up to the smaller of the
// dictionary size that the properties claim and MaxLzmaWindow, and then
// wraps round.
Decoding unpackLzma(ProbeSource& source, std::uint64_t offset, std::uint64_t size, std::uint32_t declared,
                    std::size_t maxWindow, TagWalker& walker, Purpose purpose, MovieFacts& facts,
                    Decoders& decoders)
{
    Decoding decoding;
    if (size < LzmaHeaderSize) {
        decoding.cut = true;
        decoding.dataEnd = decoding.limit = size;
        return decoding;
    }
    std::array<unsigned char, LzmaHeaderSize - SwfHeader::Size> head{};
    source.copy(offset + SwfHeader::Size, head.data(), head.size());
    const std::uint64_t dataEnd = LzmaHeaderSize + u32(head.data());
    decoding.cut = dataEnd > size;
    decoding.limit = std::min(dataEnd, size);
    decoding.dataEnd = LzmaHeaderSize;

    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    struct Release {
        CLzmaDec& decoder;
        bool owned = false;
        ~Release()
        {
            if (owned)
                LzmaDec_FreeProbs(&decoder, &g_lzmaAlloc);
        }
    } release{decoder};
    if (!decoders.reused) {
        const SRes allocated = LzmaDec_AllocateProbs(&decoder, head.data() + 4, LZMA_PROPS_SIZE, &g_lzmaAlloc);
        if (allocated == SZ_ERROR_MEM)
            throw std::bad_alloc();
        if (allocated != SZ_OK) {
            decoding.damaged = true;
            return decoding;
        }
        release.owned = true;
    } else {
        if (LzmaProps_Decode(&decoder.prop, head.data() + 4, LZMA_PROPS_SIZE) != SZ_OK) {
            decoding.damaged = true;
            return decoding;
        }
        const std::size_t models = LzmaFixedModels + (LzmaLiteralModels << (decoder.prop.lc + decoder.prop.lp));
        if (decoders.modelCount < models) {
            // As many as any properties call for, at once: only the tables
            // set up are written, and so take memory, and blocks replaced as
            // the counts grew would stay behind in the heap.
            decoders.modelCount = LzmaFixedModels + LzmaLiteralModels * MostLiteralContexts;
            decoders.models.reset(new CLzmaProb[decoders.modelCount]);
        }
        decoder.probs = decoders.models.get();
        decoder.numProbs = static_cast<UInt32>(models);
    }

    facts.lzmaDictionary = decoder.prop.dicSize;
    const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(decoder.prop.dicSize, std::max<std::size_t>(maxWindow, 4096)));
    // Past the window the decoder itself refuses a reference that reaches
    // further back than it, instead of reading outside the buffer.
    decoder.prop.dicSize = static_cast<UInt32>(window);
    std::vector<unsigned char> dictionary;
    std::optional<LazyLiterals> literals;
    const auto growDictionary = [&](std::size_t size) {
        if (!decoders.reused) {
            dictionary.resize(size);
            decoder.dic = dictionary.data();
        } else {
            if (decoders.dictionaryRoom < size) {
                // The largest window there may be, at once, for the same
                // reason: its pages are taken as the decoder writes them.
                const std::size_t room = std::max(size, std::max<std::size_t>(maxWindow, 4096));
                std::unique_ptr<unsigned char[]> larger(new unsigned char[room]);
                if (decoder.dicPos > 0)
                    std::memcpy(larger.get(), decoders.dictionary.get(), decoder.dicPos);
                decoders.dictionary = std::move(larger);
                decoders.dictionaryRoom = room;
                decoder.dic = decoders.dictionary.get();
            }
            decoders.dictionarySize = std::max(decoders.dictionarySize, size);
        }
        decoder.dicBufSize = size;
    };
    decoder.dicPos = 0;
    if (!decoders.reused) {
        growDictionary(std::min(window, FirstLzmaWindow));
        LzmaDec_Init(&decoder);
    } else {
        // Whatever the dictionary kept holds nothing that the decoder reads:
        // it reads only what it wrote.
        decoder.dic = decoders.dictionary.get();
        growDictionary(std::min(window, std::max(FirstProbeDictionary, decoders.dictionarySize)));
        LzmaDec_Init(&decoder);
        // What LzmaDec_DecodeToDic would do first, all models at once: the
        // fixed ones here, the literal tables as they are reached.
        std::fill_n(decoders.models.get(), LzmaFixedModels, LzmaModelStart);
        decoders.modelsSetUp += LzmaFixedModels;
        decoder.reps[0] = decoder.reps[1] = decoder.reps[2] = decoder.reps[3] = 1;
        decoder.state = 0;
        decoder.needInitState = 0;
        literals.emplace(decoders, decoder.prop);
    }

    const std::uint64_t body = declared > SwfHeader::Size ? declared - SwfHeader::Size : 0;
    std::uint64_t unpacked = 0;
    unsigned last = 0; // the last byte decoded
    Input input(source, offset, LzmaHeaderSize, decoding.limit, decoders.firstInput);
    std::span<const unsigned char> chunk;
    const auto consumed = [&] { return input.position() - chunk.size(); };
    const auto counted = [&] { decoders.decoded += unpacked; };
    bool marked = false;
    std::size_t outChunk = decoders.firstOutput;
    while (unpacked < body) {
        if (chunk.empty() && !input.atEnd())
            chunk = input.next();
        if (decoder.dicPos == decoder.dicBufSize) {
            if (decoder.dicBufSize < window)
                growDictionary(std::min(decoder.dicBufSize * 2, window));
            else
                decoder.dicPos = 0;
        }
        const SizeT start = decoder.dicPos;
        std::uint64_t room = std::min<std::uint64_t>(decoder.dicBufSize - start, body - unpacked);
        if (literals && literals->stepping()) {
            literals->prepare(unpacked, last);
            room = 1;
        } else if (decoders.reused) {
            // A probe decodes in growing steps, so that its refusal comes
            // soon after the byte that decides it.
            room = std::min<std::uint64_t>(room, outChunk);
            outChunk = std::min(outChunk * 2, OutputChunk);
        }
        const SizeT limit = static_cast<SizeT>(start + room);
        SizeT taken = chunk.size();
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        static const Byte noInput = 0;
        const SRes result = LzmaDec_DecodeToDic(&decoder, limit, chunk.empty() ? &noInput : chunk.data(), &taken,
                                                LZMA_FINISH_ANY, &status);
        chunk = chunk.subspan(taken);
        walker.feed(decoder.dic + start, decoder.dicPos - start);
        unpacked += decoder.dicPos - start;
        if (decoder.dicPos > start)
            last = decoder.dic[decoder.dicPos - 1];
        if (literals)
            literals->decodedTo(unpacked);
        if (result != SZ_OK) {
            // Past the window a reference too far back and damage look alike.
            (facts.lzmaDictionary > window && unpacked >= window ? decoding.undecided : decoding.damaged) = true;
            decoding.dataEnd = consumed();
            counted();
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
    counted();

    // The declared length decoded: an end marker may follow, and must be all
    // that does.
    if (unpacked == body && !marked && decoding.dataEnd < decoding.limit) {
        std::array<unsigned char, 4 * LZMA_REQUIRED_INPUT_MAX> tail{};
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(tail.size(), decoding.limit - decoding.dataEnd));
        source.copy(offset + decoding.dataEnd, tail.data(), n);
        if (literals)
            literals->prepare(unpacked, last); // a literal there is looked at, if only to refuse it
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

std::optional<MovieFacts> readMovie(ProbeSource& source, std::uint64_t offset, std::uint64_t size,
                                    std::size_t lzmaWindow, Purpose purpose, Decoders& decoders)
{
    std::array<unsigned char, SwfHeader::Size> head{};
    if (size < head.size())
        return std::nullopt;
    source.copy(offset, head.data(), head.size());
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
        walkStored(source, offset, std::min<std::uint64_t>(size, declared), walker);
        // A probe looks no further than the declared length; an inspection
        // holds the whole region against it.
        facts.extent = std::min<std::uint64_t>(size, declared);
        facts.unpacked = purpose == Purpose::Probe ? facts.extent : size;
        break;
    case Compression::Zlib:
        decoding = inflateMovie(source, offset, size, declared, walker, purpose, decoders);
        facts.extent = decoding.dataEnd;
        break;
    case Compression::Lzma:
        if (purpose == Purpose::Probe && size >= LzmaHeaderSize) {
            // The LZMA data must lie whole within the bytes there.
            std::array<unsigned char, 4> length{};
            source.copy(offset + SwfHeader::Size, length.data(), length.size());
            if (LzmaHeaderSize + u32(length.data()) > size)
                return std::nullopt;
        }
        decoding = unpackLzma(source, offset, size, declared, lzmaWindow, walker, purpose, facts, decoders);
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
    ReadSource source(read);
    Decoders decoders(false);
    return readMovie(source, offset, size, lzmaWindow, Purpose::Inspect, decoders);
}

std::optional<MovieFacts> ProbeMovie(const ReadBytes& read, std::uint64_t offset, std::uint64_t available,
                                     std::size_t lzmaWindow)
{
    ReadSource source(read);
    Decoders decoders(false);
    return readMovie(source, offset, available, lzmaWindow, Purpose::Probe, decoders);
}

namespace detail {

Prober::Prober(std::size_t lzmaWindow) : m_decoders(std::make_unique<Decoders>(true)), m_lzmaWindow(lzmaWindow) {}

Prober::~Prober() = default;

std::optional<MovieFacts> Prober::probe(ProbeSource& source, std::uint64_t offset, std::uint64_t available)
{
    return readMovie(source, offset, available, m_lzmaWindow, Purpose::Probe, *m_decoders);
}

std::uint64_t Prober::decoded() const noexcept { return m_decoders->decoded; }

std::uint64_t Prober::modelsSetUp() const noexcept { return m_decoders->modelsSetUp; }

MovieFacts StoredMovieFound(std::span<const unsigned char> head)
{
    MovieFacts facts;
    facts.header = *DecodeSwfHeader(head);
    const std::uint32_t declared = facts.header.declaredSize;
    TagWalker walker(declared);
    const std::size_t within = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), declared));
    walker.feed(head.data() + SwfHeader::Size, within - SwfHeader::Size);
    facts.frame = walker.frame();
    facts.tagsEnd = TagStreamEnd::EndTag;
    facts.tagsEndAt = declared;
    facts.unpacked = facts.extent = declared;
    return facts;
}

} // namespace detail

} // namespace quendrel
