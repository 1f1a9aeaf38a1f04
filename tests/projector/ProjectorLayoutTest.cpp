/*
 * Tests how projectors are packed, recognised and extracted in the two Linux ELF layouts and in
 * the Windows trailer layout, signed Windows executables included. Each case builds its bytes in
 * memory from the TestFiles helpers. It then checks RecogniseProjector on those bytes, on a file
 * written into the fixture's TempDir, and in one test on a counting reader over a sparse file.
 * Extraction through extractAny must give back exactly the bytes that the Recognition's movie
 * offset and size point at. Packing goes through packForPlayer, and the player's bytes decide
 * which layout it must report. Each test gets its own TempDir, and several list its entries at the
 * end to prove that no stray file was left.
 */
#include "Errors.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "projector/ProjectorLayout.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using namespace quendrel;
using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

// The command line's conversions: every layout.
ExtractResult extractAny(const std::string& source, const std::string& target)
{
    return ExtractMovieWith(source, target, {.layouts = KnownLayouts::All});
}

// Packs with every layout allowed, so the player's bytes choose the result: an ELF player gives
// Linux32 or Linux64 and anything else gives Windows, as the tests below expect.
ProjectorLayout packForPlayer(const std::string& movie, const std::string& target, const std::string& player)
{
    return PackProjectorWith(movie, target, player, {.layouts = KnownLayouts::All});
}

// Each test gets a fresh directory; recogniseFile runs recognition through an InputFile rather
// than a byte buffer, so a case can be checked both ways.
class ProjectorLayoutTest : public ::testing::Test {
protected:
    TempDir dir;

    Recognition recogniseFile(const Bytes& bytes)
    {
        // Always overwrites the same file, "probe", so the extraction in
        // RecognisesExactlyWhatTheLayoutsCallFor reads the current case only if recogniseFile ran
        // for it first.
        writeFile(dir.file("probe"), bytes);
        const InputFile file(dir.file("probe"));
        return RecogniseProjector(file);
    }
};

TEST_F(ProjectorLayoutTest, LinuxProjectorsRoundTripByteForByte)
{
    // Both ELF classes with a 3000-byte player, each with an empty movie, a one-byte movie and one
    // of (1 << 20) + 17 = 1048593 bytes.
    for (const int bits : {32, 64}) {
        const ElfPlayer elf{bits, 3000};
        const Bytes player = elf.bytes();
        writeFile(dir.file("player"), player);
#ifndef _WIN32
        // Gives the player a distinctive mode so the check below can see that the projector gets
        // the same permissions; POSIX modes are not checked on Windows.
        fs::permissions(dir.file("player"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 20) + 17}}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit player, " + std::to_string(size) + "-byte movie");
            const Bytes movie = patternBytes(size, 7);
            writeFile(dir.file("intro.swf"), movie);

            const auto layout = packForPlayer(dir.file("intro.swf"), dir.file("intro"), dir.file("player"));
            EXPECT_EQ(layout, bits == 32 ? ProjectorLayout::Linux32 : ProjectorLayout::Linux64);
            const Bytes projector = readFile(dir.file("intro"));
            // The Linux layout is the player, then linuxHeader(bits, size), then the movie, with
            // nothing in between.
            EXPECT_EQ(projector, concat({player, linuxHeader(bits, size), movie}));
#ifndef _WIN32
            EXPECT_EQ(fs::status(dir.file("intro")).permissions(), fs::status(dir.file("player")).permissions());
#endif
            // The header is 8 bytes for 32-bit and 16 for 64-bit, so with this 3000-byte player
            // the movie starts at 3008 or 3016.
            const std::uint64_t movieOffset = player.size() + (bits == 32 ? 8 : 16);
            // The last value, false, says that the recorded length does not reach back past the
            // start of the file.
            const Recognition expected{layout, player.size(), movieOffset, size, false};
            EXPECT_EQ(RecogniseProjector(projector), expected);
            EXPECT_EQ(recogniseFile(projector), expected);

            ASSERT_EQ(extractAny(dir.file("intro"), dir.file("back.swf")), ExtractResult::Extracted);
            EXPECT_EQ(readFile(dir.file("back.swf")), movie);
        }
    }
}

TEST_F(ProjectorLayoutTest, AnyOtherPlayerGivesTheWindowsLayoutAsPackProjectorWritesIt)
{
    // Not ELF, or ELF in its first four bytes only.
    Bytes badClass = ElfPlayer{64, 3000}.bytes();
    // Byte 4 is the ELF class, where 1 means 32-bit and 2 means 64-bit; 3 is neither, so this
    // player has the ELF magic and no usable class.
    badClass[4] = 3;
    // Each player must pack as Windows: arbitrary bytes, the bad-class ELF, a three-byte start of
    // the magic, and an empty file.
    for (const Bytes& player : {patternBytes(3000, 1), badClass, Bytes{0x7F, 'E', 'L'}, Bytes{}}) {
        SCOPED_TRACE(player.size());
        writeFile(dir.file("player.exe"), player);
        writeFile(dir.file("a.swf"), bytesOf("movie a"));
        EXPECT_EQ(packForPlayer(dir.file("a.swf"), dir.file("a.exe"), dir.file("player.exe")),
                  ProjectorLayout::Windows);
        // The Windows layout is the player, the movie, then trailer(7), where 7 is the length of
        // "movie a".
        EXPECT_EQ(readFile(dir.file("a.exe")), concat({player, bytesOf("movie a"), trailer(7)}));
        ASSERT_EQ(extractAny(dir.file("a.exe"), dir.file("back.swf")), ExtractResult::Extracted);
        EXPECT_EQ(readFile(dir.file("back.swf")), bytesOf("movie a"));
    }
}

TEST_F(ProjectorLayoutTest, RecognisesExactlyWhatTheLayoutsCallFor)
{
    const Bytes movie = concat({swfHeader("FWS", 10, 40), patternBytes(32, 5)});
    // Builds a Linux projector whose header claims the given length; any value other than
    // movie.size() makes the claim disagree with the bytes that follow.
    const auto linux = [&](const ElfPlayer& elf, std::uint64_t length) {
        return concat({elf.bytes(), linuxHeader(elf.bits, length), movie});
    };
    const ElfPlayer elf32{32, 1000}, elf64{64, 1000};
    // Drops the final byte, which leaves a header one byte short.
    const auto chopped = [](Bytes bytes) {
        bytes.pop_back();
        return bytes;
    };

    struct Case {
        const char* what;
        Bytes file;
        Recognition expected;
    };
    // A default Recognition means nothing was recognised; the extraction loop relies on its layout
    // being None.
    const Recognition none{};
    // With a 1000-byte player the movie follows an 8-byte header at 1008 for 32-bit, or a 16-byte
    // header at 1016 for 64-bit.
    const auto linux32 = Recognition{ProjectorLayout::Linux32, 1000, 1008, movie.size(), false};
    const auto linux64 = Recognition{ProjectorLayout::Linux64, 1000, 1016, movie.size(), false};
    // A length off by one either way, a 64-bit length with bit 32 set, a header class that
    // disagrees with the player's, or a header one byte late all give nothing. An ELF player
    // followed by a movie and a matching trailer is read as Windows. A trailer claiming 4 bytes
    // after only "abc" sets the past-start flag with zero offsets and size.
    std::vector<Case> cases = {
        {"32-bit", linux(elf32, movie.size()), linux32},
        {"64-bit", linux(elf64, movie.size()), linux64},
        {"64-bit, big-endian ELF fields", linux({64, 1000, true}, movie.size()), linux64},
        {"length one short", linux(elf32, movie.size() - 1), none},
        {"length one over", linux(elf64, movie.size() + 1), none},
        {"64-bit length's high half set", linux(elf64, movie.size() | (std::uint64_t{1} << 32)), none},
        {"32-bit header on a 64-bit player", concat({elf64.bytes(), linuxHeader(32, movie.size()), movie}), none},
        {"64-bit header on a 32-bit player",
         concat({elf32.bytes(), linuxHeader(64, movie.size()), movie}), none},
        {"header one byte late", concat({elf32.bytes(), Bytes{0}, linuxHeader(32, movie.size()), movie}), none},
        {"header cut short", chopped(concat({elf64.bytes(), linuxHeader(64, 0)})), none},
        {"empty movie", concat({elf64.bytes(), linuxHeader(64, 0)}),
         Recognition{ProjectorLayout::Linux64, 1000, 1016, 0, false}},
        {"plain ELF program", elf64.bytes(), none},
        {"Windows layout on an ELF player", concat({elf64.bytes(), movie, trailer(static_cast<std::uint32_t>(movie.size()))}),
         Recognition{ProjectorLayout::Windows, 1000, 1000, movie.size(), false}},
        {"Windows trailer with its length past the start", concat({bytesOf("abc"), trailer(4)}),
         Recognition{ProjectorLayout::Windows, 0, 0, 0, true}},
        {"Windows trailer alone", trailer(0), Recognition{ProjectorLayout::Windows, 0, 0, 0, false}},
        {"empty file", {}, none},
    };
    // Linux header fields changed one at a time.
    const auto changed = [&](const char* what, Bytes file, std::size_t at, unsigned char value,
                             Recognition expected = {}) { file[at] = value; cases.push_back({what, file, expected}); };
    // Byte 4 is the ELF class and byte 5 the data encoding; 0 is invalid for both, and a 32-bit
    // image marked 64-bit must be refused as well.
    changed("class 0", linux(elf32, movie.size()), 4, 0);
    changed("class 3", linux(elf64, movie.size()), 4, 3);
    changed("32-bit player marked 64-bit", linux(elf32, movie.size()), 4, 2);
    changed("byte order 0", linux(elf64, movie.size()), 5, 0);
    // Byte 1 is the 'E' of the ELF magic; lowering it to 'e' breaks the magic.
    changed("ELF magic broken", linux(elf64, movie.size()), 1, 'e');
    // 1000 + 7 is the last byte of the 8-byte header after the 1000-byte player; 1000 + 15 below
    // is the last byte of the 16-byte header.
    changed("32-bit magic's last byte", linux(elf32, movie.size()), 1000 + 7, 0xFB);
    changed("64-bit magic's high half", linux(elf64, movie.size()), 1000 + 15, 0xFE);
    // 0x3C is e_shnum in an ELF64 header; one more entry moves the end of the section table past
    // the header's start.
    changed("section table one entry more", linux(elf64, movie.size()), 0x3C, ElfPlayer::SectionCount + 1);
    // A section table that runs past the end of the file, or whose offset
    // alone would wrap a 64-bit sum round to the header.
    {
        Bytes past = linux(elf64, movie.size());
        // Puts e_shoff, at 0x28, 100 bytes before the file's end, so the table cannot fit.
        putBytes(past, 0x28, past.size() - 100, 8);
        cases.push_back({"section table past the end", past, none});
        Bytes wrap = linux(elf64, movie.size());
        putBytes(wrap, 0x3A, 0xFFFF, 2);
        putBytes(wrap, 0x3C, 0xFFFF, 2);
        // With 65535 entries of 65535 bytes (4294836225 in all), e_shoff = 2^64 − 4294836225 +
        // 1000 makes offset plus size wrap modulo 2^64 to exactly 1000, the header's start.
        putBytes(wrap, 0x28, std::uint64_t{0} - std::uint64_t{0xFFFF} * 0xFFFF + 1000, 8);
        cases.push_back({"section table offset that wraps round", wrap, none});
        Bytes beyond = linux(elf32, movie.size());
        // e_shoff of a 32-bit image sits at 0x20; 0xFFFFFFFF lies far beyond this file.
        putBytes(beyond, 0x20, 0xFFFFFFFFu, 4);
        cases.push_back({"32-bit offset far past the end", beyond, none});
    }
    // ELF headers cut short, the magic and class intact.
    for (const std::size_t n : {4, 5, 6, 51, 63}) {
        Bytes cut = elf64.bytes();
        cut.resize(n);
        cases.push_back({"ELF header cut short", cut, none});
    }
    // A Linux projector whose movie happens to end as a Windows trailer
    // stays a Linux projector: that test is the stricter one.
    {
        const Bytes tail = trailer(3);
        // The header claims movie.size() + 8, which covers the movie plus the 8 bytes of
        // trailer(3), so the whole tail counts as the Linux movie.
        const Bytes endsLikeWindows = concat({elf64.bytes(), linuxHeader(64, movie.size() + 8), movie, tail});
        cases.push_back({"Linux projector ending in a Windows trailer", endsLikeWindows,
                         Recognition{ProjectorLayout::Linux64, 1000, 1016, movie.size() + 8, false}});
    }
    // Each case is recognised from bytes and from the probe file, and is then extracted from that
    // same probe file.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.file.size()) + " bytes");
        EXPECT_EQ(RecogniseProjector(c.file), c.expected);
        EXPECT_EQ(recogniseFile(c.file), c.expected);
        // Clears the previous case's output so that the existence check sees only this case's.
        fs::remove(dir.file("out.swf"));
        const bool extractable = c.expected.layout != ProjectorLayout::None && !c.expected.lengthPastStart;
        // A length reaching past the start is a read error rather than "not a projector", and it
        // still leaves no output.
        if (c.expected.lengthPastStart) {
            EXPECT_EQ(errorOf([&] { extractAny(dir.file("probe"), dir.file("out.swf")); }), "Stream read error");
        } else {
            EXPECT_EQ(extractAny(dir.file("probe"), dir.file("out.swf")) == ExtractResult::Extracted, extractable);
        }
        EXPECT_EQ(exists(dir.file("out.swf")), extractable);
        if (extractable) {
            // The output must be exactly movieSize bytes of the case's file, taken from
            // movieOffset.
            const auto movieStart = c.file.begin() + static_cast<std::ptrdiff_t>(c.expected.movieOffset);
            EXPECT_EQ(readFile(dir.file("out.swf")),
                      Bytes(movieStart, movieStart + static_cast<std::ptrdiff_t>(c.expected.movieSize)));
        }
    }
}

// Each refusal is told apart by its message, and the checks at the end show that every input and
// the existing target are unchanged and that no other file appeared.
TEST_F(ProjectorLayoutTest, LinuxPackingKeepsEveryRefusal)
{
    const Bytes player = ElfPlayer{64, 2000}.bytes();
    writeFile(dir.file("player"), player);
    writeFile(dir.file("intro.swf"), bytesOf("movie"));
    writeFile(dir.file("old"), bytesOf("old projector"));
    const auto pack = [&](const std::string& movie, const std::string& target, const std::string& playerPath) {
        return errorOf([&] { packForPlayer(movie, target, playerPath); });
    };

    // The target is an input: nothing is written, every input stays whole.
    EXPECT_EQ(pack(dir.file("intro.swf"), dir.file("player"), dir.file("player")), "Cannot create file " + dir.file("player"));
    // The movie named as the target is refused with the same create error as the player.
    EXPECT_EQ(pack(dir.file("intro.swf"), dir.file("intro.swf"), dir.file("player")),
              "Cannot create file " + dir.file("intro.swf"));
    // A failure leaves an existing target as it was.
    EXPECT_EQ(pack(dir.file("gone.swf"), dir.file("old"), dir.file("player")), "Cannot open file " + dir.file("gone.swf"));

    // Bytes after the image would stand between the player and the header:
    // a Linux projector given as the player, say.
    writeFile(dir.file("grown"), concat({player, bytesOf("x")}));
    EXPECT_EQ(pack(dir.file("intro.swf"), dir.file("old"), dir.file("grown")),
              "Player's ELF image does not end where its file ends: " + dir.file("grown"));

    // Sparse: costs no disk space, and the size check comes before any copy.
    const std::string huge = dir.file("huge.swf");
    writeFile(huge, {});
    // Exactly 2^32 bytes, the smallest size that the message's "4 GiB or more" covers.
    fs::resize_file(huge, std::uintmax_t{1} << 32);
    EXPECT_EQ(pack(huge, dir.file("old"), dir.file("player")), "Movie too large for a projector (4 GiB or more): " + huge);

    EXPECT_EQ(readFile(dir.file("player")), player);
    EXPECT_EQ(readFile(dir.file("intro.swf")), bytesOf("movie"));
    EXPECT_EQ(readFile(dir.file("old")), bytesOf("old projector"));
    // Only the five files this test made remain; no target or temporary was left by any refusal.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"grown", "huge.swf", "intro.swf", "old", "player"}));
}

// A projector signed after it was packed ends with the certificate table;
// its trailer lies before the table, past the zero bytes that put the table
// on a multiple of 8.
TEST_F(ProjectorLayoutTest, SignedWindowsProjectorsAreReadPastTheirCertificateTable)
{
    for (const int bits : {32, 64}) {
        const PePlayer pe{bits};
        const Bytes player = pe.bytes();
        // 1024 bytes of player and 8 of trailer: the movie's size sets the padding.
        for (std::size_t size = 0; size < 8; ++size) {
            SCOPED_TRACE(std::to_string(bits) + "-bit PE, " + std::to_string(size) + "-byte movie");
            // The 1024-byte player plus an 800-byte movie plus the 8-byte trailer is 1832, a
            // multiple of 8, so as size runs from 0 to 7 the zero padding before the table takes
            // every value from 0 to 7.
            const Bytes movie = patternBytes(size + 800, 3);
            const Bytes signedFile = pe.sign(concat({player, movie, trailer(static_cast<std::uint32_t>(movie.size()))}));
            // The sixth value is set when the trailer was found before a certificate table; player
            // size and movie offset are both 1024.
            const Recognition expected{ProjectorLayout::Windows, 1024, 1024, movie.size(), false, true};
            EXPECT_EQ(RecogniseProjector(signedFile), expected);
            // With only the Windows layout allowed, the signed file, which ends with its table and
            // not with a trailer, gives an empty Recognition.
            EXPECT_EQ(RecogniseProjector(signedFile, KnownLayouts::WindowsOnly), Recognition{}); // the window's rule
            writeFile(dir.file("signed.exe"), signedFile);
            ASSERT_EQ(extractAny(dir.file("signed.exe"), dir.file("back.swf")), ExtractResult::Extracted);
            EXPECT_EQ(readFile(dir.file("back.swf")), movie);
        }
    }

    const PePlayer pe;
    const Bytes player = pe.bytes();
    const Bytes movie = patternBytes(803, 4); // three bytes of padding
    const Bytes packed = concat({player, movie, trailer(803)});
    // Taken as the certificate table's start, 5 bytes past the packed file; table − 2 lies in the
    // zero gap before it.
    const std::size_t table = packed.size() + 5;
    struct Case {
        const char* what;
        Bytes file;
        Recognition expected;
    };
    Bytes gapNotZero = pe.sign(packed);
    gapNotZero[table - 2] = 1;
    Bytes notAtEnd = pe.sign(packed);
    notAtEnd.push_back(0);
    // A signed bare player has no trailer before its table.
    Bytes nothingBefore = pe.sign(player);
    // The trailer claims 5000 bytes, more than everything before it, so the past-start flag is set
    // while the signed flag stays on.
    Bytes pastStart = pe.sign(concat({player, movie, trailer(5000)}));
    Bytes noTable = pe.sign(packed);
    // A data-directory entry is an address and then a size; zeroing the size leaves a security
    // directory with no table.
    putBytes(noTable, pe.securityDirectoryOffset() + 4, 0, 4);
    Bytes tooFewDirectories = pe.sign(packed);
    // The word before the data directories is their count; with 4 of them, the security directory,
    // which is the fifth, is absent.
    putBytes(tooFewDirectories, pe.directoriesOffset() - 4, 4, 4);
    const std::vector<Case> cases = {
        {"a zero padding byte is not zero", gapNotZero, {}},
        {"the table does not end the file", notAtEnd, {}},
        {"a signed player without a movie", nothingBefore, {}},
        {"the movie's length runs past the start", pastStart, {ProjectorLayout::Windows, 0, 0, 0, true, true}},
        {"the security directory is empty", noTable, {}},
        {"no security directory", tooFewDirectories, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecogniseProjector(c.file), c.expected);
        writeFile(dir.file("probe.exe"), c.file);
        // Also checked through an InputFile, as recogniseFile does elsewhere.
        EXPECT_EQ(RecogniseProjector(InputFile(dir.file("probe.exe"))), c.expected);
    }
}

// A file given by the pieces of it that are not zero bytes, as large as a
// test likes, and a reader of it that counts what it hands out.
struct SparseFile {
    std::uint64_t size = 0;
    // Non-zero pieces as (offset, bytes), applied in order, so a later overlapping piece wins.
    std::vector<std::pair<std::uint64_t, Bytes>> pieces;
    // Mutable so the const reader can count: bytesRead sums every n handed out, and reads counts
    // the accepted calls.
    mutable std::uint64_t bytesRead = 0, reads = 0;

    ReadBytes reader() const
    {
        // Captures this, so the SparseFile must outlive the returned reader; each case's file
        // lives in the cases vector for the whole loop.
        return [this](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
            // Tests offset > size first so that size − offset cannot wrap; a refused read throws
            // before it is counted.
            if (offset > size || n > size - offset)
                throw std::out_of_range("a read outside the file");
            ++reads;
            bytesRead += n;
            // Zero-fills the buffer, then copies each piece's overlap with [offset, offset + n)
            // byte by byte.
            std::fill_n(buffer, n, 0);
            for (const auto& [at, bytes] : pieces)
                for (std::size_t i = 0; i < n; ++i)
                    if (offset + i >= at && offset + i - at < bytes.size())
                        buffer[i] = bytes[static_cast<std::size_t>(offset + i - at)];
        };
    }
};

TEST_F(ProjectorLayoutTest, HostileHeadersAreReadOnlyWhereTheLayoutsLook)
{
    // Headers that claim whatever their fields can hold, in files of up to a
    // terabyte: the recogniser reads a few hundred bytes of them and no
    // more, in a few reads, and allocates nothing by what they claim.
    const std::uint64_t terabyte = std::uint64_t{1} << 40, threeGigabytes = std::uint64_t{3} << 30;
    // Keeps only the first 64 bytes of a 4096-byte player, then writes e_shoff, e_shentsize and
    // e_shnum at their 32-bit or 64-bit positions.
    const auto elf = [](int bits, std::uint64_t shoff, std::uint64_t entrySize, std::uint64_t entries) {
        Bytes head = ElfPlayer{bits, 4096}.bytes();
        head.resize(64);
        const bool wide = bits == 64;
        putBytes(head, wide ? 0x28 : 0x20, shoff, wide ? 8 : 4);
        putBytes(head, wide ? 0x3A : 0x2E, entrySize, 2);
        putBytes(head, wide ? 0x3C : 0x30, entries, 2);
        return head;
    };
    const PePlayer pe;
    Bytes peNearEnd = pe.bytes();
    // 0x3C holds the PE header's offset; from there the 4 GiB file has only 30 bytes, far fewer
    // than the headers after "PE" take.
    putBytes(peNearEnd, 0x3C, 0xFFFFFFE2, 4); // 30 bytes before the end of a 4 GiB file
    Bytes signedHead = pe.bytes();
    // A 24-byte certificate table placed to end exactly at the end of the 3 GiB file.
    const std::uint64_t table = threeGigabytes - 24;
    putBytes(signedHead, pe.securityDirectoryOffset(), table, 4);
    putBytes(signedHead, pe.securityDirectoryOffset() + 4, 24, 4);
    // These 15 bytes end where the table starts, so the trailer starts at table − 15 and the movie
    // at table − 15 − 1000.
    const Bytes movieEnd = concat({trailer(1000), Bytes(7, 0)}); // padded onto a multiple of 8
    struct Case {
        const char* what;
        SparseFile file;
        Recognition expected;
    };
    const std::uint64_t elfEnd = terabyte - 16 - 1000; // a 64-bit player, its header, a movie of 1000 bytes
    // Five 64-byte entries at elfEnd − 320 end exactly at the header. A 32-bit table of 65535 ×
    // 65535 bytes at 0xFFFF0000 ends past a 4 GiB file. A trailer claiming 0xFFFFFFFF puts the
    // movie at terabyte − 8 − 0xFFFFFFFF.
    const std::vector<Case> cases = {
        {"a 64-bit ELF whose table ends a terabyte in, its header there",
         {terabyte, {{0, elf(64, elfEnd - 64 * 5, 64, 5)}, {elfEnd, linuxHeader(64, 1000)}}},
         {ProjectorLayout::Linux64, elfEnd, elfEnd + 16, 1000, false}},
        {"an ELF table past the file", {terabyte, {{0, elf(64, std::uint64_t{1} << 63, 64, 5)}}}, {}},
        {"an ELF table of 65535 entries of 65535 bytes",
         {std::uint64_t{4} << 30, {{0, elf(32, 0xFFFF0000, 0xFFFF, 0xFFFF)}}}, {}},
        {"a PE header 30 bytes before the end", {std::uint64_t{4} << 30, {{0, peNearEnd}, {0xFFFFFFE2, bytesOf("PE")}}},
         {}},
        {"a trailer claiming 4 GiB", {terabyte, {{terabyte - 8, trailer(0xFFFFFFFF)}}},
         {ProjectorLayout::Windows, terabyte - 8 - 0xFFFFFFFF, terabyte - 8 - 0xFFFFFFFF, 0xFFFFFFFF, false}},
        {"a signed PE, the trailer before 7 bytes of padding",
         {threeGigabytes, {{0, signedHead}, {table - movieEnd.size(), movieEnd}}},
         {ProjectorLayout::Windows, table - 15 - 1000, table - 15 - 1000, 1000, false, true}},
        {"nothing but zero bytes", {terabyte, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecogniseProjector(c.file.size, c.file.reader()), c.expected);
        // At most 320 bytes in at most 5 reads per case, whatever the file's size or the lengths
        // its headers claim.
        EXPECT_LE(c.file.bytesRead, 320u);
        EXPECT_LE(c.file.reads, 5u);
    }

    // Up to a page the file is read whole, once.
    for (const std::uint64_t size : {0, 7, 300, 4096}) {
        SCOPED_TRACE(size);
        // The header claims a 65535 × 65535 table, yet the file is read once and whole: bytesRead
        // must equal size, which is 0 for the empty file.
        const SparseFile small{size, {{0, elf(64, 4000, 0xFFFF, 0xFFFF)}}};
        RecogniseProjector(small.size, small.reader());
        EXPECT_EQ(small.bytesRead, size);
        EXPECT_LE(small.reads, 1u);
    }
}

#ifndef _WIN32
// What a real signing tool writes: osslsigncode, with a certificate of our
// own, over a projector that Quendrel packed.
TEST_F(ProjectorLayoutTest, ProjectorSignedByOsslsigncodeGivesItsMovieBack)
{
    // Runs a shell command in the temporary directory with all output discarded; std::system's
    // status is 0 when the command succeeds.
    const auto run = [&](const std::string& command) {
        return std::system(("cd '" + dir.path() + "' && { " + command + "; } >/dev/null 2>&1").c_str());
    };
    // Fails, rather than skips, when either tool is missing.
    ASSERT_EQ(run("command -v osslsigncode && command -v openssl"), 0) << "osslsigncode and openssl are needed";
    writeFile(dir.file("player.exe"), PePlayer{}.bytes());
    const Bytes movie = concat({swfHeader("FWS", 10, 5005), patternBytes(4997, 6)});
    writeFile(dir.file("intro.swf"), movie);
    packForPlayer(dir.file("intro.swf"), dir.file("intro.exe"), dir.file("player.exe"));
    // A one-day self-signed certificate with a key that is not encrypted, made only for this run.
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 "
                  "-subj /CN=Quendrel"), 0);
    ASSERT_EQ(run("osslsigncode sign -certs cert.pem -key key.pem -in intro.exe -out signed.exe"), 0);

    const Bytes signedFile = readFile(dir.file("signed.exe"));
    // Signing must add bytes; otherwise the checks below could pass on an unsigned file.
    ASSERT_GT(signedFile.size(), readFile(dir.file("intro.exe")).size());
    // 5005 is the whole movie: its SWF header plus 4997 patterned bytes.
    EXPECT_EQ(RecogniseProjector(signedFile), (Recognition{ProjectorLayout::Windows, 1024, 1024, 5005, false, true}));
    ASSERT_EQ(extractAny(dir.file("signed.exe"), dir.file("back.swf")), ExtractResult::Extracted);
    EXPECT_EQ(readFile(dir.file("back.swf")), movie);
}
#endif

} // namespace
