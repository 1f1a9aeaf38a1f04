// libFuzzer target: RecogniseProjector on every input, held against a second
// reading of the layouts written for plainness (wide sums, byte by byte)
// rather than speed. The two must agree, and every region found must lie
// within the input.

#include "projector/ProjectorLayout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

using quendrel::ProjectorLayout;
using quendrel::Recognition;
using Wide = unsigned __int128;

// Reads `n` bytes (at most 8) at `at` as an unsigned number in the given byte order; callers keep
// `at + n` within the file. For example, bytes 56 34 12 FA read little-endian give 0xFA123456.
std::uint64_t field(std::span<const unsigned char> file, std::size_t at, std::size_t n, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value |= std::uint64_t{file[at + i]} << (8 * (bigEndian ? n - 1 - i : i));
    return value;
}

// The reference reading tries an ELF Linux layout first, then a signed PE, then a plain trailer at
// the very end. In a result, the player ends where the movie begins, or where the Linux header
// begins.
Recognition expected(std::span<const unsigned char> file)
{
    const std::size_t size = file.size();
    // An ELF magic, a class byte of 1 (32-bit) or 2 (64-bit), and a data byte of 1 (little-endian)
    // or 2 (big-endian).
    const bool elf = size >= 6 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F'
                     && (file[4] == 1 || file[4] == 2) && (file[5] == 1 || file[5] == 2);
    if (elf) {
        const bool wide = file[4] == 2;
        const bool big = file[5] == 2;
        // The whole ELF header must be present: 52 bytes for 32-bit, 64 for 64-bit.
        if (size >= (wide ? 64u : 52u)) {
            // The player ends where the section header table ends: offset plus entry count times
            // entry size. The sum is taken in 128 bits so a huge offset cannot wrap round to a
            // small end.
            const Wide end = Wide{wide ? field(file, 0x28, 8, big) : field(file, 0x20, 4, big)}
                             + Wide{field(file, wide ? 0x3A : 0x2E, 2, big)} * field(file, wide ? 0x3C : 0x30, 2, big);
            const std::size_t header = wide ? 16 : 8;
            // After the table comes a header of a length field and then a mark: 4 + 4 bytes for
            // 32-bit, 8 + 8 for 64-bit.
            if (end + header <= size) {
                const auto at = static_cast<std::size_t>(end);
                const unsigned char magic[8] = {0x56, 0x34, 0x12, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF};
                bool marked = true;
                // The mark's bytes are the first header/2 bytes of `magic`, so 32-bit files use
                // only the four-byte trailer magic.
                for (std::size_t i = 0; i < header / 2; ++i)
                    marked = marked && file[at + header / 2 + i] == magic[i];
                const std::uint64_t length = field(file, at, header / 2, false);
                // The length must reach exactly to the end of the file; otherwise the ELF reading
                // is dropped and the checks below run.
                if (marked && length == size - at - header)
                    return {wide ? ProjectorLayout::Linux64 : ProjectorLayout::Linux32, at, at + header, length, false};
            }
        }
    }
    // A signed PE is tried only when the file does not already end in the trailer magic, and when
    // it has "MZ" and room for the PE offset at 0x3C.
    if (size >= 8 && field(file, size - 8, 4, false) != 0xFA123456u && size >= 64 && file[0] == 'M' && file[1] == 'Z') {
        // Signed: the PE's security directory puts a certificate table at the
        // end; the trailer lies before it, past up to 7 zero bytes.
        const Wide pe = field(file, 0x3C, 4, false);
        // The 26 bytes cover the "PE\0\0" signature, the file header, and the optional header's
        // 2-byte magic at pe + 24.
        if (pe + 26 <= size && file[pe] == 'P' && file[pe + 1] == 'E' && file[pe + 2] == 0 && file[pe + 3] == 0) {
            const auto at = static_cast<std::size_t>(pe);
            const std::uint64_t magic = field(file, at + 24, 2, false);
            // PE32 (0x10B) has 96 bytes of optional header before its data directories, PE32+ has
            // 112. The security entry is directory 4, 32 bytes in. The checks below require the
            // optional header to hold at least five directories and a directory count of at least
            // 5.
            const std::size_t directories = magic == 0x10B ? 96 : 112;
            const Wide security = pe + 24 + directories + 32;
            if ((magic == 0x10B || magic == 0x20B) && security + 8 <= size
                && field(file, at + 20, 2, false) >= directories + 40
                && field(file, at + 24 + directories - 4, 4, false) >= 5) {
                const auto s = static_cast<std::size_t>(security);
                const Wide table = field(file, s, 4, false), tableSize = field(file, s + 4, 4, false);
                // The certificate table must be non-empty and end exactly at the end of the file.
                if (tableSize > 0 && table + tableSize == size) {
                    Recognition past{};
                    // Each step needs one more zero byte before the table and stops at the first
                    // non-zero byte. For example, with the table at 1000 and padding 2, bytes 999
                    // and 998 must be zero and the trailer sits at 990. The first trailer whose
                    // length fits before it wins. A trailer that claims too much is remembered
                    // only if nothing earlier was.
                    for (Wide padding = 0; padding <= 7 && padding + 8 <= table; ++padding) {
                        bool zeros = true;
                        for (Wide i = 0; i < padding; ++i)
                            zeros = zeros && file[static_cast<std::size_t>(table - 1 - i)] == 0;
                        if (!zeros)
                            break;
                        const auto trailer = static_cast<std::size_t>(table - padding - 8);
                        if (field(file, trailer, 4, false) != 0xFA123456u)
                            continue;
                        const std::uint64_t length = field(file, trailer + 4, 4, false);
                        if (length <= trailer)
                            return {ProjectorLayout::Windows, trailer - length, trailer - length, length, false, true};
                        if (past.layout == ProjectorLayout::None)
                            past = {ProjectorLayout::Windows, 0, 0, 0, true, true};
                    }
                    // This returns None when no trailer was found; the plain check cannot match
                    // either, because the file does not end in the magic.
                    return past;
                }
            }
        }
    }
    // A plain trailer is the magic followed by a 4-byte length, as the last 8 bytes of the file.
    if (size < 8 || field(file, size - 8, 4, false) != 0xFA123456u)
        return {};
    const std::uint64_t length = field(file, size - 4, 4, false);
    // A length reaching before the start of the file is flagged with empty regions.
    if (length > size - 8)
        return {ProjectorLayout::Windows, 0, 0, 0, true};
    // For example, in 100 bytes with a length of 20, the movie starts at 72 and the player is the
    // first 72 bytes.
    return {ProjectorLayout::Windows, size - 8 - length, size - 8 - length, length, false};
}

const char* name(ProjectorLayout layout)
{
    switch (layout) {
    case ProjectorLayout::None: return "none";
    case ProjectorLayout::Windows: return "windows";
    case ProjectorLayout::Linux32: return "linux32";
    case ProjectorLayout::Linux64: return "linux64";
    }
    // Any value outside the four layouts prints as "?".
    return "?";
}

void print(const char* what, const Recognition& r)
{
    std::fprintf(stderr, "  %s: %s, player %llu, movie %llu at %llu%s%s\n", what, name(r.layout),
                 static_cast<unsigned long long>(r.playerSize), static_cast<unsigned long long>(r.movieSize),
                 static_cast<unsigned long long>(r.movieOffset), r.lengthPastStart ? ", length past start" : "",
                 r.isSigned ? ", signed" : "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> file(data, size);
    const Recognition found = quendrel::RecogniseProjector(file);
    const Recognition wanted = expected(file);
    // The offset is checked against `size` first, so `size - found.movieOffset` cannot wrap.
    const bool inside = found.movieOffset <= size && found.movieSize <= size - found.movieOffset
                        && found.playerSize <= found.movieOffset;
    // Any disagreement or region outside the input prints both readings and aborts, which
    // libFuzzer records as a crash.
    if (found != wanted || !inside) {
        std::fprintf(stderr, "recognition of a %zu-byte file:\n", size);
        print("found", found);
        print("wanted", wanted);
        std::abort();
    }
    return 0;
}
