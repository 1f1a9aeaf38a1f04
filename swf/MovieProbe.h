#pragma once

#include "swf/Movie.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

// What the scan (MovieScan.cpp) needs of the SWF reader beyond its public
// functions: probes that take their bytes from the scan's own window and
// keep their decoders from one candidate to the next.
namespace quendrel::detail {

// Where a probe's bytes come from. bytes(offset, n) gives from 1 to n of the
// bytes at offset (the caller asks only within the data), valid until the
// next call; copy gives exactly n. Errors of reading pass through.
class ProbeSource {
public:
    virtual std::span<const unsigned char> bytes(std::uint64_t offset, std::size_t n) = 0;
    virtual void copy(std::uint64_t offset, unsigned char* to, std::size_t n) = 0;

protected:
    ~ProbeSource() = default;
};

struct Decoders;

// ProbeMovie, for one candidate after another: its findings are exactly
// ProbeMovie's, but what a candidate costs grows with how far it gets, not
// with buffer sizes. Its zlib stream, output buffer, LZMA probabilities and
// dictionary are kept from one candidate to the next; its first reads and
// outputs are small and double; and an LZMA movie's literal models, as many
// as 4096 tables of 768 that its properties may call for, are set up as its
// decoding reaches them rather than all before its first byte.
class Prober {
public:
    explicit Prober(std::size_t lzmaWindow = MaxLzmaWindow);
    ~Prober();
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    std::optional<MovieFacts> probe(ProbeSource& source, std::uint64_t offset, std::uint64_t available);

    // The bytes that the probes so far decoded, zlib and LZMA, in all; the
    // LZMA probability models they set up.
    std::uint64_t decoded() const noexcept;
    std::uint64_t modelsSetUp() const noexcept;

private:
    std::unique_ptr<Decoders> m_decoders;
    std::size_t m_lzmaWindow;
};

// The facts that ProbeMovie gives for a stored movie that it finds: head is
// the movie's first bytes, at least through its frame header (29 bytes
// suffice), and its tag stream ends with an End tag at its declared length.
MovieFacts StoredMovieFound(std::span<const unsigned char> head);

} // namespace quendrel::detail
