#include "projector/ProjectorLayout.h"

#include "base/ByteOrder.h"
#include "files/FileError.h"
#include "files/Folder.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace quendrel {

namespace {

constexpr unsigned char ElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr unsigned char ElfClass32 = 1, ElfClass64 = 2;
constexpr unsigned char ElfLittleEndian = 1, ElfBigEndian = 2;
constexpr std::size_t ElfIdentSize = 6; // magic, class, byte order
constexpr std::size_t Elf32HeaderSize = 52, Elf64HeaderSize = 64;

// The Linux header's magic: ProjectorMagic, then for 64-bit players the high
// half of a 64-bit field, all ones.
constexpr unsigned char LinuxMagic[8] = {0x56, 0x34, 0x12, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF};

// The bytes a recogniser looks at first: enough for either ELF header.
constexpr std::size_t HeadSize = Elf64HeaderSize;

// The class's layout from an ELF identification, when it is one: the magic,
// a valid class and a valid byte order.
std::optional<ProjectorLayout> elfLayout(std::span<const unsigned char> head) noexcept
{
    if (head.size() < ElfIdentSize || std::memcmp(head.data(), ElfMagic, sizeof ElfMagic) != 0)
        return std::nullopt;
    if (head[5] != ElfLittleEndian && head[5] != ElfBigEndian)
        return std::nullopt;
    if (head[4] == ElfClass32)
        return ProjectorLayout::Linux32;
    if (head[4] == ElfClass64)
        return ProjectorLayout::Linux64;
    return std::nullopt;
}

struct ElfImage {
    ProjectorLayout layout;
    std::uint64_t end; // of the section header table, at most the file's size
};

// Where the ELF image that head begins ends, when head holds a whole ELF
// header and that end lies within a file of fileSize bytes.
std::optional<ElfImage> elfImage(std::span<const unsigned char> head, std::uint64_t fileSize) noexcept
{
    const auto layout = elfLayout(head);
    if (!layout)
        return std::nullopt;
    const bool wide = *layout == ProjectorLayout::Linux64;
    if (head.size() < (wide ? Elf64HeaderSize : Elf32HeaderSize))
        return std::nullopt;
    const auto field = head[5] == ElfLittleEndian ? LittleEndian : BigEndian;
    const std::uint64_t shoff = wide ? field(head.data() + 0x28, 8) : field(head.data() + 0x20, 4);
    const std::uint64_t shentsize = field(head.data() + (wide ? 0x3A : 0x2E), 2);
    const std::uint64_t shnum = field(head.data() + (wide ? 0x3C : 0x30), 2);
    // The table's size is below 2^32; the offset is checked before the sum
    // so that a hostile one cannot wrap it round.
    const std::uint64_t tableSize = shentsize * shnum;
    if (shoff > fileSize || tableSize > fileSize - shoff)
        return std::nullopt;
    return ElfImage{*layout, shoff + tableSize};
}

// A PE file's certificate table, as its security directory places it: where
// the table begins, when it ends the file.
template <typename Read>
std::optional<std::uint64_t> certificateTableAtEnd(std::span<const unsigned char> head, std::uint64_t size,
                                                   Read&& read)
{
    constexpr std::size_t NewHeaderField = 0x3C; // e_lfanew
    if (head.size() < NewHeaderField + 4 || head[0] != 'M' || head[1] != 'Z')
        return std::nullopt;
    const std::uint64_t pe = LittleEndian(head.data() + NewHeaderField, 4);
    // The signature, the file header and the optional header up to the
    // security directory (the fifth) of a PE32+ file, the longer kind.
    constexpr std::size_t FileHeader = 4, OptionalHeader = 4 + 20;
    constexpr std::size_t Wanted = OptionalHeader + 112 + 5 * 8;
    if (pe > size || size - pe < OptionalHeader + 2)
        return std::nullopt;
    std::array<unsigned char, Wanted> header{};
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(size - pe, Wanted));
    read(pe, header.data(), got);
    if (std::memcmp(header.data(), "PE\0\0", 4) != 0)
        return std::nullopt;
    const std::uint64_t optionalSize = LittleEndian(header.data() + FileHeader + 16, 2);
    const std::uint64_t magic = LittleEndian(header.data() + OptionalHeader, 2);
    if (magic != 0x10B && magic != 0x20B)
        return std::nullopt;
    const std::size_t directories = magic == 0x10B ? 96 : 112; // after the fields of either kind
    const std::size_t security = directories + 4 * 8;
    if (optionalSize < security + 8 || got < OptionalHeader + security + 8
        || LittleEndian(header.data() + OptionalHeader + directories - 4, 4) < 5) // NumberOfRvaAndSizes
        return std::nullopt;
    const std::uint64_t tableOffset = LittleEndian(header.data() + OptionalHeader + security, 4); // a file offset
    const std::uint64_t tableSize = LittleEndian(header.data() + OptionalHeader + security + 4, 4);
    if (tableSize == 0 || tableOffset > size || size - tableOffset != tableSize)
        return std::nullopt;
    return tableOffset;
}

// The trailer before a certificate table that begins at tableOffset: past 0
// to 7 zero bytes, the nearest one whose length fits, else the nearest one.
template <typename Read>
Recognition signedProjector(std::uint64_t tableOffset, Read&& read)
{
    constexpr std::size_t MostPadding = 7;
    constexpr std::size_t Before = ProjectorTrailer::Size + MostPadding;
    std::array<unsigned char, Before> tail{};
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(tableOffset, Before));
    if (got < ProjectorTrailer::Size)
        return {};
    read(tableOffset - got, tail.data(), got);
    const unsigned char* end = tail.data() + got; // at the table
    std::optional<Recognition> pastStart;
    for (std::size_t padding = 0; padding <= MostPadding && padding + ProjectorTrailer::Size <= got; ++padding) {
        if (padding > 0 && end[-static_cast<std::ptrdiff_t>(padding)] != 0)
            break; // the padding is zero bytes, and ends here
        const unsigned char* at = end - padding - ProjectorTrailer::Size;
        const auto trailer = ProjectorTrailer::decode(std::span<const unsigned char, ProjectorTrailer::Size>(at, 8));
        if (!trailer)
            continue;
        const std::uint64_t trailerOffset = tableOffset - padding - ProjectorTrailer::Size;
        if (trailer->movieLength <= trailerOffset) {
            const std::uint64_t movieOffset = trailerOffset - trailer->movieLength;
            return {ProjectorLayout::Windows, movieOffset, movieOffset, trailer->movieLength, false, true};
        }
        if (!pastStart)
            pastStart = Recognition{ProjectorLayout::Windows, 0, 0, 0, true, true};
    }
    return pastStart.value_or(Recognition{});
}

// read(offset, buffer, n) reads n bytes at offset; the recogniser only asks
// for bytes within the file.
template <typename Read>
Recognition recognise(std::uint64_t size, Read&& read, KnownLayouts layouts)
{
    // The Windows layout alone is told by the trailer: the player's bytes are
    // not read at all.
    std::array<unsigned char, HeadSize> head; // only the headSize bytes read are looked at
    const std::size_t headSize =
        layouts == KnownLayouts::All ? static_cast<std::size_t>(std::min<std::uint64_t>(size, HeadSize)) : 0;
    if (headSize > 0) // an empty file's bytes may be no buffer at all
        read(0, head.data(), headSize);

    if (const auto image = elfImage(std::span(head.data(), headSize), size)) {
        const std::size_t headerSize = LinuxHeaderSize(image->layout);
        if (size - image->end >= headerSize) {
            std::array<unsigned char, 16> header{};
            read(image->end, header.data(), headerSize);
            const std::size_t lengthSize = headerSize / 2;
            const std::uint64_t movieOffset = image->end + headerSize;
            if (std::memcmp(header.data() + lengthSize, LinuxMagic, lengthSize) == 0
                && LittleEndian(header.data(), lengthSize) == size - movieOffset)
                return {image->layout, image->end, movieOffset, size - movieOffset, false};
        }
    }

    if (size < ProjectorTrailer::Size)
        return {};
    std::array<unsigned char, ProjectorTrailer::Size> bytes{};
    const std::uint64_t trailerOffset = size - ProjectorTrailer::Size;
    if (size <= headSize)
        std::memcpy(bytes.data(), head.data() + trailerOffset, bytes.size());
    else
        read(trailerOffset, bytes.data(), bytes.size());
    const auto trailer = ProjectorTrailer::decode(bytes);
    if (!trailer) {
        if (layouts == KnownLayouts::All)
            if (const auto table = certificateTableAtEnd(std::span(head.data(), headSize), size, read))
                return signedProjector(*table, read);
        return {};
    }
    if (trailer->movieLength > trailerOffset)
        return {ProjectorLayout::Windows, 0, 0, 0, true};
    const std::uint64_t movieOffset = trailerOffset - trailer->movieLength;
    return {ProjectorLayout::Windows, movieOffset, movieOffset, trailer->movieLength, false};
}

// Up to a page a file is read in one call, which costs less than a call for
// each of the few pieces the recogniser wants; above it, copying out the
// bytes in between would cost more.
constexpr std::size_t SmallFile = 4096;

// The player is in target and let go of: appends the movie and the Windows
// trailer.
void appendMovieAndTrailer(OutputFile& target, const std::string& moviePath, InputSharing sharing)
{
    const InputFile movie(moviePath, sharing);
    target.refuseSameFileAs(movie);
    if (movie.size() > std::numeric_limits<std::uint32_t>::max())
        throw FileError::movieTooLarge(moviePath);
    target.copyFrom(movie, 0, movie.size());

    const ProjectorTrailer trailer{ProjectorMagic, static_cast<std::uint32_t>(movie.size())};
    const auto bytes = trailer.encode();
    target.write(bytes.data(), bytes.size());
}

// A Linux projector: the ELF player, whose image must end where its file
// does, the header of its class, then the movie to the end.
void appendLinuxMovie(OutputFile& target, const InputFile& player, ProjectorLayout layout,
                      const std::string& moviePath, InputSharing sharing)
{
    std::array<unsigned char, HeadSize> head{};
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(player.size(), HeadSize));
    player.readAt(0, head.data(), headSize);
    const auto image = elfImage(std::span(head.data(), headSize), player.size());
    if (!image || image->end != player.size())
        throw FileError::playerNotWhole(player.path());

    const InputFile movie(moviePath, sharing);
    target.refuseSameFileAs(movie);
    // The 64-bit header could hold more, but a SWF declares its length in 32
    // bits: a larger movie is none.
    if (movie.size() > std::numeric_limits<std::uint32_t>::max())
        throw FileError::movieTooLarge(moviePath);

    const std::size_t headerSize = LinuxHeaderSize(layout);
    const std::size_t lengthSize = headerSize / 2;
    std::array<unsigned char, 16> header{};
    for (std::size_t i = 0; i < lengthSize; ++i)
        header[i] = static_cast<unsigned char>(movie.size() >> (8 * i));
    std::memcpy(header.data() + lengthSize, LinuxMagic, lengthSize);

    target.copyFrom(player, 0, player.size());
    target.write(header.data(), headerSize);
    target.copyFrom(movie, 0, movie.size());
    target.takePermissionsOf(player);
}


} // namespace

Recognition RecogniseProjector(std::span<const unsigned char> file, KnownLayouts layouts) noexcept
{
    return recognise(
        file.size(),
        [file](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
            std::memcpy(buffer, file.data() + offset, n);
        },
        layouts);
}

Recognition RecogniseProjector(std::uint64_t size, const ReadBytes& read, KnownLayouts layouts)
{
    if (layouts == KnownLayouts::All && size <= SmallFile) {
        std::array<unsigned char, SmallFile> whole; // filled, as far as the file goes, before it is read
        const auto n = static_cast<std::size_t>(size);
        if (n > 0)
            read(0, whole.data(), n);
        return RecogniseProjector(std::span<const unsigned char>(whole.data(), n), layouts);
    }
    return recognise(size, read, layouts);
}

Recognition RecogniseProjector(const InputFile& file, KnownLayouts layouts)
{
    return RecogniseProjector(
        file.size(),
        [&file](std::uint64_t offset, unsigned char* buffer, std::size_t n) { file.readAt(offset, buffer, n); },
        layouts);
}

ProjectorLook LookIntoProjector(const Folder& folder, const std::string& name, const std::string& path,
                                const ConversionRules& rules)
{
    ProjectorLook look;
    look.projector = folder.probe(name, path, rules.sharing, [&](std::uint64_t size, const ReadBytes& read) {
        look.recognition = RecogniseProjector(size, read, rules.layouts);
        return look.recognition.layout != ProjectorLayout::None;
    });
    return look;
}

ProjectorLayout LayoutForPlayer(const InputFile& player)
{
    std::array<unsigned char, ElfIdentSize> ident{};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(player.size(), ident.size()));
    player.readAt(0, ident.data(), n);
    return elfLayout(std::span(ident.data(), n)).value_or(ProjectorLayout::Windows);
}

void WriteRegion(const InputFile& source, std::uint64_t offset, std::uint64_t size, const TargetPlace& target,
                 const TargetRules& rules)
{
    OutputFile output(target, rules);
    output.refuseSameFileAs(source);
    output.copyFrom(source, offset, size);
    output.commit();
}

void WriteMovie(const InputFile& source, const Recognition& recognition, const TargetPlace& target,
                const TargetRules& rules)
{
    // A length that runs past the start of the file cannot be a movie; refuse
    // it before any target exists rather than leave an empty one behind.
    if (recognition.lengthPastStart)
        throw FileError::readError();
    WriteRegion(source, recognition.movieOffset, recognition.movieSize, target, rules);
}

ExtractResult ExtractMovieWith(const std::string& sourcePath, const std::string& targetPath,
                               const ConversionRules& rules)
{
    const InputFile source(sourcePath, rules.sharing);
    const Recognition recognition = RecogniseProjector(source, rules.layouts);
    if (recognition.layout == ProjectorLayout::None)
        return ExtractResult::NotAProjector;
    WriteMovie(source, recognition, targetPath, rules.forPair(sourcePath));
    return ExtractResult::Extracted;
}

ProjectorLayout PackProjectorWith(const std::string& moviePath, const std::string& targetPath,
                                  const std::string& playerPath, const ConversionRules& rules)
{
    OutputFile target(targetPath, rules.forPair(moviePath));
    std::optional<InputFile> player(std::in_place, playerPath, rules.sharing);
    target.refuseSameFileAs(*player);
    const ProjectorLayout layout =
        rules.layouts == KnownLayouts::All ? LayoutForPlayer(*player) : ProjectorLayout::Windows;
    if (layout == ProjectorLayout::Windows) {
        target.copyFrom(*player, 0, player->size());
        player.reset(); // before the movie is opened, which may be the same file
        appendMovieAndTrailer(target, moviePath, rules.sharing);
    } else {
        appendLinuxMovie(target, *player, layout, moviePath, rules.sharing);
    }
    target.commit();
    return layout;
}

} // namespace quendrel
