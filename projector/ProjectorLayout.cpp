#include "ProjectorLayout.h"

#include "FileError.h"
#include "FileStream.h"
#include "ProjectorDetail.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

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

std::uint64_t littleEndian(const unsigned char* in, std::size_t n) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;)
        value = (value << 8) | in[i];
    return value;
}

std::uint64_t bigEndian(const unsigned char* in, std::size_t n) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = (value << 8) | in[i];
    return value;
}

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
    const auto field = head[5] == ElfLittleEndian ? littleEndian : bigEndian;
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

// read(offset, buffer, n) reads n bytes at offset; the recogniser only asks
// for bytes within the file.
template <typename Read>
Recognition recognise(std::uint64_t size, Read&& read)
{
    std::array<unsigned char, HeadSize> head{};
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, HeadSize));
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
                && littleEndian(header.data(), lengthSize) == size - movieOffset)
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
    if (!trailer)
        return {};
    if (trailer->movieLength > trailerOffset)
        return {ProjectorLayout::Windows, 0, 0, 0, true};
    const std::uint64_t movieOffset = trailerOffset - trailer->movieLength;
    return {ProjectorLayout::Windows, movieOffset, movieOffset, trailer->movieLength, false};
}

} // namespace

Recognition RecogniseProjector(std::span<const unsigned char> file) noexcept
{
    return recognise(file.size(), [file](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        std::memcpy(buffer, file.data() + offset, n);
    });
}

Recognition RecogniseProjector(const InputFile& file)
{
    return recognise(file.size(), [&file](std::uint64_t offset, unsigned char* buffer, std::size_t n) {
        file.readAt(offset, buffer, n);
    });
}

Recognition RecogniseProjector(std::uint64_t size, const ByteReader& read) { return recognise(size, read); }

ProjectorLayout LayoutForPlayer(const InputFile& player)
{
    std::array<unsigned char, ElfIdentSize> ident{};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(player.size(), ident.size()));
    player.readAt(0, ident.data(), n);
    return elfLayout(std::span(ident.data(), n)).value_or(ProjectorLayout::Windows);
}

void WriteMovie(const InputFile& source, const Recognition& recognition, const std::string& targetPath)
{
    // A length that runs past the start of the file cannot be a movie; refuse
    // it before any target exists rather than leave an empty one behind.
    if (recognition.lengthPastStart)
        throw FileError::readError();
    OutputFile target(targetPath);
    target.refuseSameFileAs(source);
    target.copyFrom(source, recognition.movieOffset, recognition.movieSize);
    target.commit();
}

ExtractResult ExtractAnyMovie(const std::string& sourcePath, const std::string& targetPath)
{
    InputFile source(sourcePath);
    const Recognition recognition = RecogniseProjector(source);
    if (recognition.layout == ProjectorLayout::None)
        return ExtractResult::NotAProjector;
    WriteMovie(source, recognition, targetPath);
    return ExtractResult::Extracted;
}

ProjectorLayout PackProjectorForPlayer(const std::string& moviePath, const std::string& targetPath,
                                       const std::string& playerPath)
{
    OutputFile target(targetPath);
    std::optional<InputFile> player(std::in_place, playerPath);
    target.refuseSameFileAs(*player);
    const ProjectorLayout layout = LayoutForPlayer(*player);
    if (layout == ProjectorLayout::Windows) {
        target.copyFrom(*player, 0, player->size());
        player.reset();
        detail::AppendMovieAndTrailer(target, moviePath);
        target.commit();
        return layout;
    }

    std::array<unsigned char, HeadSize> head{};
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(player->size(), HeadSize));
    player->readAt(0, head.data(), headSize);
    const auto image = elfImage(std::span(head.data(), headSize), player->size());
    if (!image || image->end != player->size())
        throw FileError::playerNotWhole(playerPath);

    const InputFile movie(moviePath);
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

    target.copyFrom(*player, 0, player->size());
    target.write(header.data(), headerSize);
    target.copyFrom(movie, 0, movie.size());
    target.takePermissionsOf(*player);
    target.commit();
    return layout;
}

} // namespace quendrel
