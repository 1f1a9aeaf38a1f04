#include "swf/MovieScan.h"

#include "base/ByteOrder.h"

#include "MovieProbe.h"
#include "swf/SwfHeader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace quendrel {

namespace {

constexpr std::size_t SignatureSize = 3;
// A stored candidate is refused at once unless its header is sane (as
// ProbeMovie has it): a version, a declared length from the smallest movie
// (header, a frame rectangle of one byte, rate and count, an End tag) to the
// bytes left.
constexpr std::uint32_t SmallestMovie = 8 + 1 + 4 + 2;
constexpr unsigned LongLength = 0x3F;
constexpr unsigned EndTagCode = 0;
// A stored candidate's first tag lies past its header and frame header: at
// least 13 bytes from its start, at most 8 + 17 + 4.
constexpr std::uint64_t FirstTagAtLeast = 8 + 1 + 4;
constexpr std::size_t FirstTagAtMost = 8 + 17 + 4;
// The search slides the window on when less than this lies ahead of it.
constexpr std::size_t SearchMargin = FirstTagAtMost + SignatureSize;
constexpr std::size_t SmallestWindow = 2 * SearchMargin;
// Reads of a compressed candidate's data past the window are this large at
// most; a stored candidate's look ahead reads this much at a tag header.
constexpr std::size_t SideChunk = std::size_t{64} << 10;
constexpr std::size_t StoredChunk = std::size_t{16} << 10;
// What a tag header walked costs a look ahead, in bytes of its budget.
constexpr std::uint64_t HeaderCost = 16;

constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t Far = std::numeric_limits<std::uint64_t>::max();

std::uint32_t u16(const unsigned char* p) { return LittleEndian16(p); }
std::uint32_t u32(const unsigned char* p) { return LittleEndian32(p); }

enum class Decision : std::uint8_t { Waiting, Movie, Refused };

// A stored candidate that waits for its tag stream to reach its end, or a
// movie decided that waits for the candidates before it. A waiting one lies
// in the heap of its group, by its end.
struct Candidate {
    std::uint64_t offset = 0;
    std::uint32_t length = 0; // stored: its declared length
    std::uint32_t child = None, sibling = None;
    Decision decision = Decision::Waiting;
    bool queued = false;     // in the queue of candidates in file order
    bool compressed = false; // its facts are held aside

    std::uint64_t end() const noexcept { return offset + length; }
};

// The candidates whose tag streams have come to the same tag: at is where
// its header begins; from there on they share their fate but for their ends.
struct Group {
    std::uint64_t at;
    std::uint32_t heap;
    std::uint32_t record = None; // while a hold follows it: where its trail's end is noted
};

// A place on a tag stream that a hold followed to its end, and where the
// stream leads from there: to its first End tag, which ends at to, or, with
// no End tag on the way, on to the tag header at to (Far: the file ends in a
// header). Which places are kept goes by a hash of the place, salted anew
// for each scan, so that a file cannot lay its tags around them.
struct Trail {
    std::uint64_t at = Far; // Far: the slot is free
    std::uint64_t to = 0;
    std::uint32_t record = None; // until its hold ends
    bool endTag = false;
};

// Where a stream that a hold followed led: the walks that met share one
// record, the first of them.
struct TrailEnd {
    std::uint32_t parent;
    bool endTag = false;
    std::uint64_t to = 0;
};

constexpr std::size_t TrailSlots = std::size_t{1} << 14;
constexpr std::size_t MostTrails = TrailSlots / 2;

std::uint64_t mix(std::uint64_t x) noexcept
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// What a waiting candidate, its place in the queue and a group of its own
// take; a movie held also its facts.
constexpr std::size_t CandidateRoom = sizeof(Candidate) + sizeof(std::uint32_t) + sizeof(Group);
constexpr std::size_t HeldRoom = sizeof(MovieFacts) + 4 * sizeof(void*);
// Candidates are numbered in 32 bits.
constexpr std::size_t MostRoom = std::size_t{1} << 36;

// The scan keeps one window on the file, [m_base, m_base + m_held), that
// begins at the first byte still wanted: the next place to search, or the
// next tag header of a stored candidate. A compressed candidate is probed
// when the search meets it, from the window (which slides on as its data
// runs, as far as the window's size from the candidate) and past it by
// reads of its own. A stored candidate is decided by its tag stream alone:
// it is a movie when the stream's first End tag ends exactly at its declared
// end. Streams that come to the same tag go on together, so that every tag
// header is walked once, in file order; a candidate is refused as soon as
// its group's stream passes its end. Decisions come out of file order, and
// wait in the queue until everything before them is decided. A stored
// candidate that nothing waits before is first followed ahead on its own,
// as the scan once followed them all, but within a budget.
class Scan final : public detail::ProbeSource {
public:
    Scan(const ReadBytes& read, std::uint64_t size, const std::function<void(const FoundMovie&)>& found,
         const ScanRules& rules)
        : m_read(read), m_size(size), m_found(found), m_work(rules.work ? *rules.work : m_ownWork),
          m_capacity(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(rules.window, SmallestWindow), size))),
          m_room(std::min(rules.waitingRoom, MostRoom)), m_window(new unsigned char[m_capacity])
    {
    }

    void run()
    {
        for (;;) {
            advanceChains(m_at + FirstTagAtLeast);
            if (m_lastEnd > m_at) {
                m_at = m_lastEnd;
                continue;
            }
            if (m_size - m_at < SignatureSize)
                break;
            const auto ahead = aheadOf(m_at);
            const unsigned char* const start = ahead.data();
            const unsigned char* const last = start + ahead.size() - SignatureSize; // the last place one may begin
            const unsigned char* found = nullptr;
            // Each signature has "WS" at its second byte: look for the 'W',
            // the rarer of the two in text, with memchr.
            for (const unsigned char* w = start + 1; w <= last + 1;) {
                w = static_cast<const unsigned char*>(std::memchr(w, 'W', static_cast<std::size_t>(last + 2 - w)));
                if (!w)
                    break;
                if (IsSwfSignature(w - 1)) {
                    found = w - 1;
                    break;
                }
                ++w;
            }
            if (!found) {
                // The last two bytes may begin one that ends past the window.
                m_at += ahead.size() - (SignatureSize - 1);
                continue;
            }
            m_at += static_cast<std::uint64_t>(found - start);
            advanceChains(m_at + FirstTagAtLeast);
            m_at = std::max(take(m_at), m_lastEnd);
        }
        m_searching = false;
        advanceChains(Far);
        emit();
    }

    // detail::ProbeSource, for the compressed candidates' probes.
    std::span<const unsigned char> bytes(std::uint64_t offset, std::size_t n) override
    {
        const std::uint64_t from = keep();
        const std::uint64_t end = m_base + m_held;
        if (offset >= from && offset - from < m_capacity
            && (offset < m_base || offset >= end || (offset + n > end && end < std::min(m_size, from + m_capacity))))
            slide();
        if (offset >= m_base && offset < m_base + m_held) {
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_base + m_held - offset));
            return {m_window.get() + (offset - m_base), k};
        }
        if (!m_side)
            m_side.reset(new unsigned char[SideChunk]);
        n = std::min(n, SideChunk);
        read(offset, m_side.get(), n);
        return {m_side.get(), n};
    }

    void copy(std::uint64_t offset, unsigned char* to, std::size_t n) override
    {
        if (const unsigned char* bytes = held(offset, n))
            std::memcpy(to, bytes, n);
        else
            read(offset, to, n);
    }

private:
    void read(std::uint64_t offset, unsigned char* to, std::size_t n)
    {
        m_read(offset, to, n);
        m_work.bytesRead += n;
    }

    // The first byte still wanted.
    std::uint64_t keep() const
    {
        std::uint64_t from = m_searching ? m_at : m_size;
        if (!m_groups.empty())
            from = std::min(from, m_groups.front().at);
        return std::min(from, m_size);
    }

    // Makes the window begin at the first byte still wanted and hold as much
    // from there as it can.
    void slide()
    {
        const std::uint64_t from = keep();
        const std::uint64_t end = m_base + m_held;
        if (from >= m_base && from < end) {
            m_held = static_cast<std::size_t>(end - from);
            std::memmove(m_window.get(), m_window.get() + (from - m_base), m_held);
        } else {
            m_held = 0;
        }
        m_base = from;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(m_capacity, m_size - from));
        if (m_held < wanted) {
            read(m_base + m_held, m_window.get() + m_held, wanted - m_held);
            m_aheadBudget += wanted - m_held;
            m_held = wanted;
        }
    }

    // [offset, offset + n) in the window, when it is there or can be.
    const unsigned char* held(std::uint64_t offset, std::size_t n)
    {
        if (offset >= m_base && offset + n <= m_base + m_held)
            return m_window.get() + (offset - m_base);
        const std::uint64_t from = keep();
        if (offset >= from && offset + n - from <= m_capacity && offset + n <= m_size) {
            slide();
            return m_window.get() + (offset - m_base);
        }
        return nullptr;
    }

    // The window from offset, the next place to search, to its end; slid on
    // when little is left.
    std::span<const unsigned char> aheadOf(std::uint64_t offset)
    {
        const std::uint64_t end = m_base + m_held;
        if (offset < m_base || offset >= end || (end - offset < SearchMargin && end < m_size))
            slide();
        return {m_window.get() + (offset - m_base), static_cast<std::size_t>(m_base + m_held - offset)};
    }

    // The candidate whose signature begins at at; where the search goes on.
    std::uint64_t take(std::uint64_t at)
    {
        if (at < m_lastEnd)
            return m_lastEnd;
        if (m_size - at < SwfHeader::Size)
            return at + 1;
        unsigned char head[SwfHeader::Size + 1];
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, m_size - at));
        copy(at, head, n);
        if (head[0] != 'F')
            return takeCompressed(at);

        const auto header = DecodeSwfHeader(std::span<const unsigned char>(head, SwfHeader::Size));
        const std::uint32_t declared = header->declaredSize;
        if (header->version == 0 || declared < SmallestMovie || declared > m_size - at)
            return at + 1;
        // The frame rectangle: 5 bits of field width, four fields; then rate
        // and count. It must leave room for a tag.
        const unsigned fieldBits = head[SwfHeader::Size] >> 3;
        std::uint64_t firstTag = at + SwfHeader::Size + (5 + 4 * fieldBits + 7) / 8 + 4;
        if (firstTag >= at + declared)
            return at + 1;
        if (m_queue.empty()) {
            switch (lookAhead(at + declared, firstTag)) {
            case Decision::Movie:
                return emitNow(at, storedFound(at, declared));
            case Decision::Refused:
                return at + 1;
            case Decision::Waiting:
                break; // it goes on from where the look ahead stopped
            }
        }
        makeRoom(CandidateRoom);
        if (at < m_lastEnd)
            return m_lastEnd;
        const std::uint32_t id = add(at, declared);
        queue(id);
        pushGroup({firstTag, id, None});
        return at + 1;
    }

    std::uint64_t takeCompressed(std::uint64_t at)
    {
        const std::uint64_t decoded = m_prober.decoded(), models = m_prober.modelsSetUp();
        auto facts = m_prober.probe(*this, at, m_size - at);
        m_work.bytesDecoded += m_prober.decoded() - decoded;
        m_work.lzmaModels += m_prober.modelsSetUp() - models;
        if (!facts)
            return at + 1;
        if (m_queue.empty())
            return emitNow(at, std::move(*facts));
        makeRoom(CandidateRoom + HeldRoom);
        if (at < m_lastEnd)
            return m_lastEnd;
        if (m_queue.empty())
            return emitNow(at, std::move(*facts));
        // Behind a candidate still waiting: what lies inside this movie is
        // searched all the same, for that one may end inside it.
        const std::uint32_t id = add(at, 0);
        m_candidates[id].decision = Decision::Movie;
        m_candidates[id].compressed = true;
        m_heldFacts.emplace(id, std::move(*facts));
        queue(id);
        return at + 1;
    }

    std::uint64_t emitNow(std::uint64_t at, MovieFacts facts)
    {
        const FoundMovie movie{at, std::move(facts)};
        m_lastEnd = at + movie.facts.extent;
        m_found(movie);
        return m_lastEnd;
    }

    // Walks the tag streams up to limit, in file order, each tag header
    // once, handing out what is decided.
    void advanceChains(std::uint64_t limit)
    {
        while (!m_groups.empty() && m_groups.front().at < limit) {
            walkTag();
            emit();
        }
    }

    void walkTag()
    {
        const std::uint64_t at = m_groups.front().at;
        Trail* const trail = trailAt(at);
        // Its header is read while it is the first byte wanted.
        unsigned char header[6];
        const std::size_t n =
            trail ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(sizeof header, m_size - at));
        if (n > 0)
            copy(at, header, n);
        Group group = popGroup();
        while (!m_groups.empty() && m_groups.front().at == at) {
            const Group other = popGroup();
            group.heap = meld(group.heap, other.heap);
            group.record = unite(group.record, other.record);
        }
        if (trail) {
            const Trail known = *trail;
            // A hold learns where that stream goes on from there, and the
            // place is told of it at its end.
            if (m_holding && record(group))
                trail->record = group.record;
            follow(group, known);
            return;
        }
        if (m_holding)
            mark(group, at);
        ++m_work.tagHeaders;
        // A header that the file cuts short ends past every candidate.
        std::uint64_t tagEnd = Far;
        bool endTag = false;
        if (n >= 2) {
            const std::uint32_t record = u16(header);
            if ((record & LongLength) != LongLength)
                tagEnd = at + 2 + (record & LongLength);
            else if (n >= 6)
                tagEnd = at + 6 + u32(header + 2);
            endTag = (record >> 6) == EndTagCode;
        }
        if (endTag && tagEnd != Far)
            endsAt(group, tagEnd);
        else
            passesTo(group, tagEnd);
    }

    // Its first End tag, ending at end: a movie for the candidates that end
    // with it.
    void endsAt(Group& group, std::uint64_t end)
    {
        while (group.heap != None) {
            const std::uint32_t id = group.heap;
            group.heap = popMin(id);
            decide(id, m_candidates[id].end() == end ? Decision::Movie : Decision::Refused);
        }
        trailEnds(group.record, true, end);
    }

    // Tags that are no End tag, up to the tag header at next: one that runs
    // past a candidate's end, or ends there, is not its End tag.
    void passesTo(Group& group, std::uint64_t next)
    {
        while (group.heap != None && m_candidates[group.heap].end() <= next) {
            const std::uint32_t id = group.heap;
            group.heap = popMin(id);
            decide(id, Decision::Refused);
        }
        if (group.heap != None)
            pushGroup({next, group.heap, group.record});
        else
            trailEnds(group.record, false, next);
    }

    // A group come to a place that a hold passed: it goes where that stream
    // went, without walking it again.
    void follow(Group& group, const Trail& trail)
    {
        if (trail.endTag)
            endsAt(group, trail.to);
        else
            passesTo(group, trail.to);
    }

    Trail* trailAt(std::uint64_t at)
    {
        if (m_trailCount == 0 || !kept(at))
            return nullptr;
        for (std::size_t i = slotOf(at);; i = (i + 1) % TrailSlots) {
            Trail& trail = m_trails[i];
            if (trail.at == Far)
                return nullptr;
            if (trail.at == at)
                return trail.record == None ? &trail : nullptr;
        }
    }

    bool kept(std::uint64_t at) const noexcept { return (mix(at ^ m_salt) & m_trailMask) == 0; }
    std::size_t slotOf(std::uint64_t at) const noexcept
    {
        return static_cast<std::size_t>(mix(at ^ m_salt) >> 40) % TrailSlots;
    }

    // During a hold: the group's place kept, when it is one to keep, with the
    // record where its walk's end will be noted.
    void mark(Group& group, std::uint64_t at)
    {
        if (!kept(at))
            return;
        if (!m_trails) {
            m_trails.reset(new Trail[TrailSlots]);
            m_trailEnds.reserve(MostTrails);
        }
        if (m_trailCount >= MostTrails) {
            thinTrails();
            if (!kept(at))
                return;
        }
        if (!record(group))
            return;
        std::size_t i = slotOf(at);
        for (; m_trails[i].at != Far; i = (i + 1) % TrailSlots)
            if (m_trails[i].at == at)
                return;
        m_trails[i] = Trail{at, 0, group.record, false};
        ++m_trailCount;
    }

    // Whether the group has a record for its walk's end, or now has one.
    bool record(Group& group)
    {
        if (group.record == None && m_trailEnds.size() < MostTrails) {
            group.record = static_cast<std::uint32_t>(m_trailEnds.size());
            m_trailEnds.push_back({group.record});
        }
        return group.record != None;
    }

    // The places before the search, which no group comes to again, let go;
    // and, if that is not enough, every other place kept.
    void thinTrails()
    {
        std::vector<Trail> ahead;
        ahead.reserve(m_trailCount);
        for (std::size_t i = 0; i < TrailSlots; ++i)
            if (m_trails[i].at != Far && m_trails[i].at >= m_at)
                ahead.push_back(m_trails[i]);
        while (std::count_if(ahead.begin(), ahead.end(), [&](const Trail& trail) { return kept(trail.at); })
               >= static_cast<std::ptrdiff_t>(MostTrails / 2))
            m_trailMask = m_trailMask * 2 + 1;
        std::fill_n(m_trails.get(), TrailSlots, Trail{});
        m_trailCount = 0;
        for (const Trail& trail : ahead) {
            if (!kept(trail.at))
                continue;
            std::size_t i = slotOf(trail.at);
            while (m_trails[i].at != Far)
                i = (i + 1) % TrailSlots;
            m_trails[i] = trail;
            ++m_trailCount;
        }
    }

    std::uint32_t trailRoot(std::uint32_t record)
    {
        while (m_trailEnds[record].parent != record) {
            m_trailEnds[record].parent = m_trailEnds[m_trailEnds[record].parent].parent;
            record = m_trailEnds[record].parent;
        }
        return record;
    }

    std::uint32_t unite(std::uint32_t a, std::uint32_t b)
    {
        if (a == None)
            return b;
        if (b == None)
            return a;
        a = trailRoot(a);
        m_trailEnds[trailRoot(b)].parent = a;
        return a;
    }

    void trailEnds(std::uint32_t record, bool endTag, std::uint64_t to)
    {
        if (record == None)
            return;
        TrailEnd& end = m_trailEnds[trailRoot(record)];
        end.endTag = endTag;
        end.to = to;
    }

    // At a hold's end every stream it followed has ended: the places kept
    // learn where theirs went.
    void settleTrails()
    {
        if (m_trailEnds.empty())
            return;
        for (std::size_t i = 0; i < TrailSlots; ++i) {
            Trail& trail = m_trails[i];
            if (trail.at == Far || trail.record == None)
                continue;
            const TrailEnd& end = m_trailEnds[trailRoot(trail.record)];
            trail.endTag = end.endTag;
            trail.to = end.to;
            trail.record = None;
        }
        m_trailEnds.clear();
    }

    void decide(std::uint32_t id, Decision decision)
    {
        Candidate& candidate = m_candidates[id];
        candidate.decision = decision;
        if (!candidate.queued)
            release(id); // a candidate inside a movie handed out
    }

    // Hands out, in file order, the movies that nothing before them still
    // waits for.
    void emit()
    {
        while (!m_queue.empty()) {
            const std::uint32_t id = m_queue.front();
            Candidate& candidate = m_candidates[id];
            if (candidate.decision == Decision::Waiting)
                return;
            m_queue.pop_front();
            candidate.queued = false;
            if (candidate.decision != Decision::Movie || candidate.offset < m_lastEnd) {
                release(id);
                continue;
            }
            const FoundMovie movie{candidate.offset, candidate.compressed ? m_heldFacts.at(id) : storedFound(candidate)};
            release(id);
            m_lastEnd = movie.offset + movie.facts.extent;
            // What begins inside it is part of it.
            while (!m_queue.empty() && m_candidates[m_queue.front()].offset < m_lastEnd) {
                const std::uint32_t inside = m_queue.front();
                m_queue.pop_front();
                m_candidates[inside].queued = false;
                if (m_candidates[inside].decision != Decision::Waiting)
                    release(inside);
            }
            m_found(movie);
        }
    }

    MovieFacts storedFound(const Candidate& candidate) { return storedFound(candidate.offset, candidate.length); }

    MovieFacts storedFound(std::uint64_t offset, std::uint32_t length)
    {
        unsigned char head[FirstTagAtMost];
        const std::size_t n = std::min<std::size_t>(sizeof head, length);
        copy(offset, head, n);
        return detail::StoredMovieFound(std::span<const unsigned char>(head, n));
    }

    // A stored candidate that nothing before it waits for, its tag stream
    // followed ahead of the search from at, the tag there, to its end: a
    // movie found so is handed out and passed over whole without a byte
    // inside it read. Each tag header it walks costs the look ahead
    // HeaderCost from a budget that what the window reads adds to, and each
    // read past the window its bytes, so that all the looking ahead together
    // walks and reads no more than the file holds. Waiting: the budget ran
    // out first, and the stream goes on from at.
    Decision lookAhead(std::uint64_t end, std::uint64_t& at)
    {
        while (m_aheadBudget >= HeaderCost) {
            m_aheadBudget -= HeaderCost;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(6, m_size - at));
            const unsigned char* header = n >= 2 ? peek(at, n) : nullptr;
            if (n >= 2 && !header)
                return Decision::Waiting;
            ++m_work.tagHeaders;
            std::uint64_t tagEnd = Far;
            bool endTag = false;
            if (n >= 2) {
                const std::uint32_t record = u16(header);
                if ((record & LongLength) != LongLength)
                    tagEnd = at + 2 + (record & LongLength);
                else if (n >= 6)
                    tagEnd = at + 6 + u32(header + 2);
                endTag = (record >> 6) == EndTagCode;
            }
            if (endTag && tagEnd != Far)
                return tagEnd == end ? Decision::Movie : Decision::Refused;
            if (tagEnd >= end)
                return Decision::Refused;
            at = tagEnd;
        }
        return Decision::Waiting;
    }

    // The n bytes at offset for the look ahead: from the window, or from a
    // chunk of StoredChunk bytes read there, when the budget allows.
    const unsigned char* peek(std::uint64_t offset, std::size_t n)
    {
        if (const unsigned char* bytes = held(offset, n))
            return bytes;
        if (offset >= m_aheadBase && offset + n <= m_aheadBase + m_aheadHeld)
            return m_ahead.get() + (offset - m_aheadBase);
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(StoredChunk, m_size - offset));
        if (m_aheadBudget < chunk)
            return nullptr;
        m_aheadBudget -= chunk;
        if (!m_ahead)
            m_ahead.reset(new unsigned char[StoredChunk]);
        read(offset, m_ahead.get(), chunk);
        m_aheadBase = offset;
        m_aheadHeld = chunk;
        return m_ahead.get();
    }

    // Room for what is to be added, within ScanRules::waitingRoom: when the
    // waiting candidates fill it, the search holds back, and the tag streams
    // go on alone until every one is decided; the search then reads again
    // from where it stopped. Each hold reads at most the rest of the file
    // again, and the next comes only when the room is full again; the places
    // it noted on the streams it followed send the candidates that come to
    // them afterwards on to where those streams went, so that a later hold
    // does not walk the same tags again.
    void makeRoom(std::size_t wanted)
    {
        if (used() + wanted <= m_room)
            return;
        ++m_work.holds;
        m_searching = false;
        m_holding = true;
        while (!m_groups.empty()) {
            walkTag();
            emit();
        }
        m_holding = false;
        settleTrails();
        emit();
        m_searching = true;
    }

    std::size_t used() const
    {
        return m_count * sizeof(Candidate) + m_queue.size() * sizeof(std::uint32_t) + m_groups.size() * sizeof(Group)
               + m_heldFacts.size() * HeldRoom;
    }

    std::uint32_t add(std::uint64_t offset, std::uint32_t length)
    {
        std::uint32_t id;
        if (m_free != None) {
            id = m_free;
            m_free = m_candidates[id].sibling;
            m_candidates[id] = Candidate{};
        } else {
            id = static_cast<std::uint32_t>(m_candidates.size());
            m_candidates.emplace_back();
        }
        m_candidates[id].offset = offset;
        m_candidates[id].length = length;
        ++m_count;
        return id;
    }

    void release(std::uint32_t id)
    {
        Candidate& candidate = m_candidates[id];
        if (candidate.compressed)
            m_heldFacts.erase(id);
        candidate.compressed = false;
        candidate.sibling = m_free;
        m_free = id;
        --m_count;
    }

    void queue(std::uint32_t id)
    {
        m_candidates[id].queued = true;
        m_queue.push_back(id);
    }

    // The groups, a heap by where they are.
    static bool later(const Group& a, const Group& b) { return a.at > b.at; }
    void pushGroup(const Group& group)
    {
        m_groups.push_back(group);
        std::push_heap(m_groups.begin(), m_groups.end(), later);
    }
    Group popGroup()
    {
        std::pop_heap(m_groups.begin(), m_groups.end(), later);
        const Group group = m_groups.back();
        m_groups.pop_back();
        return group;
    }

    // A group's candidates: a pairing heap by their ends, linked through
    // child and sibling.
    std::uint32_t meld(std::uint32_t a, std::uint32_t b)
    {
        if (a == None)
            return b;
        if (b == None)
            return a;
        if (m_candidates[b].end() < m_candidates[a].end())
            std::swap(a, b);
        m_candidates[b].sibling = m_candidates[a].child;
        m_candidates[a].child = b;
        return a;
    }

    // The heap whose root is root, without it.
    std::uint32_t popMin(std::uint32_t root)
    {
        std::uint32_t next = m_candidates[root].child;
        m_candidates[root].child = None;
        // Meld the children in pairs from the first, then the pairs from the
        // last.
        std::uint32_t pairs = None;
        while (next != None) {
            const std::uint32_t a = next;
            const std::uint32_t b = m_candidates[a].sibling;
            if (b == None) {
                m_candidates[a].sibling = pairs;
                pairs = a;
                break;
            }
            next = m_candidates[b].sibling;
            m_candidates[a].sibling = m_candidates[b].sibling = None;
            const std::uint32_t pair = meld(a, b);
            m_candidates[pair].sibling = pairs;
            pairs = pair;
        }
        std::uint32_t heap = None;
        while (pairs != None) {
            const std::uint32_t pair = pairs;
            pairs = m_candidates[pair].sibling;
            m_candidates[pair].sibling = None;
            heap = meld(heap, pair);
        }
        return heap;
    }

    const ReadBytes& m_read;
    const std::uint64_t m_size;
    const std::function<void(const FoundMovie&)>& m_found;
    ScanWork m_ownWork;
    ScanWork& m_work;
    const std::size_t m_capacity;
    const std::size_t m_room;

    std::unique_ptr<unsigned char[]> m_window;
    std::uint64_t m_base = 0;
    std::size_t m_held = 0;
    std::unique_ptr<unsigned char[]> m_side;
    std::unique_ptr<unsigned char[]> m_ahead; // [m_aheadBase, m_aheadBase + m_aheadHeld)
    std::uint64_t m_aheadBase = 0;
    std::size_t m_aheadHeld = 0;
    std::uint64_t m_aheadBudget = 0;

    std::uint64_t m_at = 0;      // the next place to search
    bool m_searching = true;     // the search's bytes are still wanted
    std::uint64_t m_lastEnd = 0; // of the last movie handed out

    detail::Prober m_prober;

    std::deque<Candidate> m_candidates; // the unused ones linked from m_free through sibling
    std::uint32_t m_free = None;
    std::size_t m_count = 0;
    std::deque<std::uint32_t> m_queue; // in file order
    std::deque<Group> m_groups;
    std::unordered_map<std::uint32_t, MovieFacts> m_heldFacts;

    // What the holds learnt: places on the streams they followed, in a
    // table open to probing, and while a hold goes on the ends of its walks.
    bool m_holding = false;
    std::unique_ptr<Trail[]> m_trails;
    std::size_t m_trailCount = 0;
    std::uint64_t m_trailMask = 0;
    std::uint64_t m_salt = std::random_device{}() | std::uint64_t{std::random_device{}()} << 32;
    std::vector<TrailEnd> m_trailEnds;
};

} // namespace

void ScanMovies(const ReadBytes& read, std::uint64_t size, const std::function<void(const FoundMovie&)>& found)
{
    ScanMovies(read, size, found, ScanRules{});
}

void ScanMovies(const ReadBytes& read, std::uint64_t size, const std::function<void(const FoundMovie&)>& found,
                const ScanRules& rules)
{
    Scan(read, size, found, rules).run();
}

} // namespace quendrel
