#pragma once

#include "swf/Movie.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quendrel::detail {

// Follows a movie's frame header and tag stream through its decoded bytes,
// which arrive in pieces of any size, from byte 8 (the first after the
// 8-byte header) on. It keeps no more than one tag header: a tag's body is
// counted, never held. Bytes past the declared length are only counted.
class TagWalker {
public:
    explicit TagWalker(std::uint32_t declaredSize);

    void feed(const unsigned char* data, std::size_t n);

    // The bytes of the current tag's body still ahead: a reader of stored
    // bytes may pass over them with skip() instead of reading them.
    std::uint64_t skippable() const noexcept { return m_state == State::Body ? m_bodyLeft : 0; }
    void skip(std::uint64_t n) noexcept; // n <= skippable()

    // Decoded bytes so far, the 8-byte header included.
    std::uint64_t position() const noexcept { return m_position; }
    bool settled() const noexcept { return m_end != TagStreamEnd::Open; }
    TagStreamEnd end() const noexcept { return m_end; }
    std::uint64_t endAt() const noexcept { return m_endAt; }
    const std::optional<FrameHeader>& frame() const noexcept { return m_frame; }

private:
    enum class State { Frame, TagHeader, Body, Done };

    std::size_t take(const unsigned char* data, std::size_t n); // within the declared length
    void headerComplete(std::uint64_t at); // at: the position after its last byte
    void nextTag(std::uint64_t at) noexcept;
    void settle(TagStreamEnd end, std::uint64_t at) noexcept;
    void reachedDeclaredEnd() noexcept;

    const std::uint64_t m_declared;
    std::uint64_t m_position = 8;
    State m_state = State::Frame;
    TagStreamEnd m_end = TagStreamEnd::Open;
    std::uint64_t m_endAt = 0;
    std::optional<FrameHeader> m_frame;

    // The frame header (at most 17 bytes of rectangle, 4 of rate and count)
    // or a tag's record header (2 bytes, 6 with a long length) as it gathers.
    std::array<unsigned char, 21> m_head{};
    std::size_t m_headSize = 0;
    std::size_t m_headWanted = 1;
    std::uint64_t m_headStart = 8;
    std::uint64_t m_bodyLeft = 0;
};

} // namespace quendrel::detail
