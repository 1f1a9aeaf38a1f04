/*
 * Implements TagWalker as a state machine. Frame gathers the frame header, first one byte for the
 * field width and then the whole rectangle with rate and count. TagHeader gathers 2 or 6 record
 * bytes, Body counts a body down, and Done ignores the rest. feed() clips each piece to the
 * declared length and hands it to take(), which completes at most one step per call. skip() passes
 * over body bytes without being given them. Once settled, the end kind and its position no longer
 * change and later bytes only advance the position.
 */
#include "TagWalker.h"

#include "base/ByteOrder.h"

#include <algorithm>

namespace quendrel::detail {

namespace {

constexpr unsigned EndTagCode = 0;
// The low 6 bits of a record header hold the length; all six set means a 32-bit length follows.
constexpr unsigned LongLength = 0x3F;

// Reads the frame rectangle's n-bit signed fields, most significant bit first.
class BitReader {
public:
    explicit BitReader(const unsigned char* bytes) : m_bytes(bytes) {}

    std::uint32_t bits(unsigned n)
    {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < n; ++i, ++m_bit)
            value = value << 1 | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1u);
        return value;
    }

    std::int32_t signedBits(unsigned n)
    {
        if (n == 0)
            return 0;
        const std::uint32_t value = bits(n);
        const std::uint32_t sign = std::uint32_t{1} << (n - 1);
        // Sign extension by flipping and subtracting the top bit: n=4, value 14 gives 14^8=6, then
        // 6-8=-2.
        return static_cast<std::int32_t>(static_cast<std::int64_t>(value ^ sign) - sign);
    }

private:
    const unsigned char* m_bytes;
    std::size_t m_bit = 0;
};

std::uint32_t u16(const unsigned char* p) { return LittleEndian16(p); }
std::uint32_t u32(const unsigned char* p) { return u16(p) | u16(p + 2) << 16; }

} // namespace

TagWalker::TagWalker(std::uint32_t declaredSize) : m_declared(declaredSize)
{
    // A declared length that leaves no room for a frame header.
    if (m_declared <= m_position)
        settle(TagStreamEnd::TagPastEnd, m_position);
}

void TagWalker::feed(const unsigned char* data, std::size_t n)
{
    while (n > 0) {
        if (settled() || m_position >= m_declared) {
            m_position += n;
            return;
        }
        // Clipping keeps take() within the declared length; any bytes beyond it are counted by the
        // first branch on the next turn.
        const std::size_t within = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_declared - m_position));
        const std::size_t used = take(data, within);
        data += used;
        n -= used;
        m_position += used;
        if (m_position == m_declared && !settled())
            reachedDeclaredEnd();
    }
}

void TagWalker::skip(std::uint64_t n) noexcept
{
    // Passing the last body byte starts the next tag header, as take() would.
    m_bodyLeft -= n;
    m_position += n;
    if (m_bodyLeft == 0)
        nextTag(m_position);
    if (m_position == m_declared && !settled())
        reachedDeclaredEnd();
}

std::size_t TagWalker::take(const unsigned char* data, std::size_t n)
{
    if (m_state == State::Body) {
        const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_bodyLeft));
        m_bodyLeft -= used;
        if (m_bodyLeft == 0)
            nextTag(m_position + used);
        return used;
    }
    // m_headWanted can grow in headerComplete (1 to rectBytes+4, 2 to 6), so only enough is copied
    // to reach the current goal and feed loops for the rest.
    const std::size_t used = std::min(n, m_headWanted - m_headSize);
    std::copy_n(data, used, m_head.begin() + static_cast<std::ptrdiff_t>(m_headSize));
    m_headSize += used;
    if (m_headSize == m_headWanted)
        headerComplete(m_position + used);
    return used;
}

void TagWalker::headerComplete(std::uint64_t at)
{
    if (m_state == State::Frame) {
        const unsigned fieldBits = m_head[0] >> 3;
        // The width is 5 bits, then four fields, rounded up: width 15 gives 65 bits, 9 bytes, 13
        // wanted; width 31 gives 17 bytes, 21 wanted, the size of m_head.
        const std::size_t rectBytes = (5 + 4 * fieldBits + 7) / 8;
        if (m_headWanted == 1) {
            m_headWanted = rectBytes + 4;
            return;
        }
        BitReader rect(m_head.data());
        rect.bits(5);
        FrameHeader frame;
        frame.xMin = rect.signedBits(fieldBits);
        frame.xMax = rect.signedBits(fieldBits);
        frame.yMin = rect.signedBits(fieldBits);
        frame.yMax = rect.signedBits(fieldBits);
        frame.rate = static_cast<std::uint16_t>(u16(m_head.data() + rectBytes));
        frame.count = static_cast<std::uint16_t>(u16(m_head.data() + rectBytes + 2));
        m_frame = frame;
        nextTag(at);
        return;
    }

    const std::uint32_t record = u16(m_head.data());
    std::uint64_t length = record & LongLength;
    // Checking m_headWanted == 2 makes the long length be asked for once; the second completion
    // reads it at byte 2.
    if (length == LongLength && m_headWanted == 2) {
        m_headWanted = 6;
        return;
    }
    if (m_headWanted == 6)
        length = u32(m_head.data() + 2);
    const std::uint64_t bodyEnd = at + length;
    // A tag running past the declared length is reported at the start of its header.
    if (bodyEnd > m_declared)
        return settle(TagStreamEnd::TagPastEnd, m_headStart);
    if ((record >> 6) == EndTagCode)
        return settle(bodyEnd == m_declared ? TagStreamEnd::EndTag : TagStreamEnd::EarlyEndTag, bodyEnd);
    m_bodyLeft = length;
    m_state = State::Body;
    // A zero-length body gets no bytes that would start the next header, so it starts here.
    if (length == 0)
        nextTag(at);
}

void TagWalker::nextTag(std::uint64_t at) noexcept
{
    m_state = State::TagHeader;
    m_headSize = 0;
    m_headWanted = 2;
    m_headStart = at;
}

void TagWalker::settle(TagStreamEnd end, std::uint64_t at) noexcept
{
    m_end = end;
    m_endAt = at;
    m_state = State::Done;
}

// Nothing more may begin: what was under way runs past the end.
void TagWalker::reachedDeclaredEnd() noexcept
{
    // NoEndTag only when the end falls between tags; a partial header or body is TagPastEnd from
    // that tag's start.
    if (m_state == State::TagHeader && m_headSize == 0)
        settle(TagStreamEnd::NoEndTag, m_position);
    else
        settle(TagStreamEnd::TagPastEnd, m_headStart);
}

} // namespace quendrel::detail
