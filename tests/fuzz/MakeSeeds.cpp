// Writes the fuzzers' seed corpus into the folder named on the command line:
// projectors packed by PackProjector and, on small ELF players, by
// PackProjectorWith; files too short for a trailer or an ELF header;
// trailers and Linux headers whose lengths sit at and past the limits;
// projectors signed after they were packed.

#include "Bytes.h"
#include "projector/Projector.h"
#include "projector/ProjectorLayout.h"
#include "files/Utf8Path.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using quendrel::test::Bytes;
using quendrel::test::ElfPlayer;
using quendrel::test::PePlayer;
using quendrel::test::linuxHeader;
using quendrel::test::patternBytes;
using quendrel::test::trailer;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void write(const fs::path& path, const Bytes& bytes)
{
    if (!quendrel::test::saveBytes(path, bytes))
        throw std::runtime_error("cannot write " + quendrel::Utf8FromPath(path));
}

Bytes read(const fs::path& path)
{
    auto bytes = quendrel::test::loadBytes(path);
    if (!bytes)
        throw std::runtime_error("cannot read " + quendrel::Utf8FromPath(path));
    return *bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED-FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const fs::path seeds = quendrel::PathFromUtf8(argv[1]);
        fs::remove_all(seeds);
        fs::create_directories(seeds);
        const auto seed = [&](const std::string& name, const Bytes& bytes) { write(seeds / name, bytes); };

        // Too short for a trailer, the magic's first bytes among them.
        for (std::size_t n = 0; n < 8; ++n) {
            Bytes t = trailer(0);
            t.resize(n);
            seed("short-" + std::to_string(n), t);
        }

        // Projectors as the code itself packs them, one of them packed again
        // as the movie of another, so that a trailer sits inside the movie.
        const fs::path scratch = seeds.parent_path() / (quendrel::Utf8FromPath(seeds.filename()) + ".scratch");
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        const auto pack = [&](const Bytes& player, const Bytes& movie) {
            write(scratch / "player.exe", player);
            write(scratch / "movie.swf", movie);
            quendrel::PackProjector(quendrel::Utf8FromPath(scratch / "movie.swf"),
                                    quendrel::Utf8FromPath(scratch / "game.exe"),
                                    quendrel::Utf8FromPath(scratch / "player.exe"));
            return read(scratch / "game.exe");
        };
        for (const std::size_t playerSize : {0, 64, 1024})
            for (const std::size_t movieSize : {0, 1, 100, 1500})
                seed("packed-" + std::to_string(playerSize) + "-" + std::to_string(movieSize),
                     pack(patternBytes(playerSize, 1), patternBytes(movieSize, 2)));
        seed("packed-twice", pack(patternBytes(64, 3), pack(patternBytes(200, 4), patternBytes(300, 5))));

        // Linux projectors on players of either class and byte order, and
        // their headers at the edges.
        const auto packLinux = [&](const ElfPlayer& elf, const Bytes& movie) {
            write(scratch / "player", elf.bytes());
            write(scratch / "movie.swf", movie);
            quendrel::PackProjectorWith(quendrel::Utf8FromPath(scratch / "movie.swf"),
                                        quendrel::Utf8FromPath(scratch / "game"),
                                        quendrel::Utf8FromPath(scratch / "player"), {quendrel::KnownLayouts::All});
            return read(scratch / "game");
        };
        for (const int bits : {32, 64}) {
            const std::string b = std::to_string(bits);
            for (const bool big : {false, true})
                for (const std::size_t movieSize : {0, 1, 100})
                    seed("linux" + b + (big ? "-be-" : "-") + std::to_string(movieSize),
                         packLinux(ElfPlayer{bits, 600, big}, patternBytes(movieSize, 2)));
            const Bytes player = ElfPlayer{bits, 600}.bytes();
            seed("linux" + b + "-player-alone", player);
            Bytes cut = player;
            cut.resize(bits == 64 ? 63 : 51);
            seed("linux" + b + "-header-cut", cut);
            seed("linux" + b + "-length-one-over", player + linuxHeader(bits, 17) + patternBytes(16, 3));
            seed("linux" + b + "-length-max", player + linuxHeader(bits, ~std::uint64_t{0}) + patternBytes(16, 3));
        }
        seed("windows-on-elf", pack(ElfPlayer{64, 600}.bytes(), patternBytes(100, 4)));
        // Projectors signed after packing, on players of either PE kind, with
        // every amount of padding before the certificate table.
        for (const int bits : {32, 64}) {
            const PePlayer pe{bits};
            for (std::size_t extra = 0; extra < 8; ++extra)
                seed("signed-pe" + std::to_string(bits) + "-pad-" + std::to_string((8 - extra % 8) % 8),
                     pe.sign(pack(pe.bytes(), patternBytes(40 + extra, 7)), 16));
            seed("signed-pe" + std::to_string(bits) + "-player-alone", pe.sign(pe.bytes(), 16));
        }
        // A section table offset so large that, added to the largest table,
        // it wraps round to a true header: only a checked sum refuses it.
        Bytes wraps = packLinux(ElfPlayer{64, 600}, patternBytes(50, 5));
        quendrel::test::putBytes(wraps, 0x3A, 0xFFFF, 2);
        quendrel::test::putBytes(wraps, 0x3C, 0xFFFF, 2);
        quendrel::test::putBytes(wraps, 0x28, std::uint64_t{0} - std::uint64_t{0xFFFF} * 0xFFFF + 600, 8);
        seed("linux64-table-offset-wraps", wraps);
        fs::remove_all(scratch);

        // Lengths at and past the bytes before the trailer, and at the limits
        // of a 32-bit field read signed or unsigned.
        const Bytes body = patternBytes(16, 6);
        const std::vector<std::pair<const char*, std::uint32_t>> lengths = {
            {"none", 0},
            {"one-short", 15},
            {"all", 16},
            {"one-past", 17},
            {"signed-limit-less-one", 0x7FFFFFF7u},
            {"signed-limit", 0x7FFFFFF8u},
            {"signed-max", 0x7FFFFFFFu},
            {"high-bit", 0x80000000u},
            {"unsigned-max", 0xFFFFFFFFu},
        };
        for (const auto& [name, length] : lengths)
            seed(std::string("length-") + name, body + trailer(length));

        // Nearly a projector: one byte after the trailer, the magic one byte
        // early, the magic big-endian.
        seed("byte-after-trailer", body + trailer(16) + Bytes{0});
        Bytes early = body + trailer(16);
        early.pop_back();
        seed("magic-one-early", early);
        seed("magic-big-endian", body + Bytes{0xFA, 0x12, 0x34, 0x56, 16, 0, 0, 0});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
