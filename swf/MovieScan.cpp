#include "MovieScan.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quendrel {

namespace {

constexpr std::size_t ScanChunk = std::size_t{1} << 20;
constexpr std::size_t SignatureSize = 3;

bool signatureAt(const unsigned char* p)
{
    return (p[0] == 'F' || p[0] == 'C' || p[0] == 'Z') && p[1] == 'W' && p[2] == 'S';
}

} // namespace

void ScanMovies(const ReadBytes& read, std::uint64_t size, const std::function<void(const FoundMovie&)>& found)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(ScanChunk, size)));
    std::uint64_t base = 0;
    while (size - base >= SignatureSize) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - base));
        read(base, buffer.data(), n);
        const unsigned char* const start = buffer.data();
        const unsigned char* const last = start + n - SignatureSize; // the last place a signature may begin
        std::uint64_t resume = base + n - (SignatureSize - 1);       // the next chunk overlaps this one's tail
        // Each signature has "WS" at its second byte: look for the 'W', the
        // rarer of the two in text, with memchr.
        for (const unsigned char* w = start + 1; w <= last + 1;) {
            w = static_cast<const unsigned char*>(std::memchr(w, 'W', static_cast<std::size_t>(last + 2 - w)));
            if (!w)
                break;
            const unsigned char* candidate = w - 1;
            if (signatureAt(candidate)) {
                const std::uint64_t offset = base + static_cast<std::uint64_t>(candidate - start);
                if (auto facts = ProbeMovie(read, offset, size - offset)) {
                    const std::uint64_t end = offset + facts->extent;
                    found(FoundMovie{offset, std::move(*facts)});
                    if (end >= resume) {
                        resume = end;
                        break;
                    }
                    // The search goes on in this chunk, behind the movie.
                    w = start + (end - base) + 1;
                    continue;
                }
            }
            ++w;
        }
        if (resume >= size)
            return;
        base = resume;
    }
}

} // namespace quendrel
