#include "Projector.h"

#include "FileError.h"
#include "FileStream.h"
#include "ProjectorDetail.h"

#include <limits>

namespace quendrel {

namespace {

void putLittleEndian(unsigned char* out, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t getLittleEndian(const unsigned char* in) noexcept
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

} // namespace

std::array<unsigned char, ProjectorTrailer::Size> ProjectorTrailer::encode() const noexcept
{
    std::array<unsigned char, Size> bytes{};
    putLittleEndian(bytes.data(), magic);
    putLittleEndian(bytes.data() + 4, movieLength);
    return bytes;
}

std::optional<ProjectorTrailer> ProjectorTrailer::decode(std::span<const unsigned char, Size> bytes) noexcept
{
    ProjectorTrailer trailer;
    trailer.magic = getLittleEndian(bytes.data());
    if (trailer.magic != ProjectorMagic)
        return std::nullopt;
    trailer.movieLength = getLittleEndian(bytes.data() + 4);
    return trailer;
}

void detail::AppendMovieAndTrailer(OutputFile& target, const std::string& moviePath)
{
    InputFile movie(moviePath);
    target.refuseSameFileAs(movie);
    if (movie.size() > std::numeric_limits<std::uint32_t>::max())
        throw FileError::movieTooLarge(moviePath);
    target.copyFrom(movie, 0, movie.size());

    const ProjectorTrailer trailer{ProjectorMagic, static_cast<std::uint32_t>(movie.size())};
    const auto bytes = trailer.encode();
    target.write(bytes.data(), bytes.size());
}

void PackProjector(const std::string& moviePath, const std::string& targetPath,
                   const std::string& playerPath)
{
    OutputFile target(targetPath);
    {
        InputFile player(playerPath);
        target.refuseSameFileAs(player);
        target.copyFrom(player, 0, player.size());
    }
    detail::AppendMovieAndTrailer(target, moviePath);
    target.commit();
}

ExtractResult ExtractMovie(const std::string& sourcePath, const std::string& targetPath)
{
    InputFile source(sourcePath);
    if (source.size() < ProjectorTrailer::Size)
        return ExtractResult::NotAProjector;

    const std::uint64_t trailerOffset = source.size() - ProjectorTrailer::Size;
    std::array<unsigned char, ProjectorTrailer::Size> bytes{};
    source.readAt(trailerOffset, bytes.data(), bytes.size());
    const auto trailer = ProjectorTrailer::decode(bytes);
    if (!trailer)
        return ExtractResult::NotAProjector;

    // A length that runs past the start of the file cannot be a movie; refuse
    // it before any target exists rather than leave an empty one behind.
    if (trailer->movieLength > trailerOffset)
        throw FileError::readError();

    OutputFile target(targetPath);
    target.refuseSameFileAs(source);
    target.copyFrom(source, trailerOffset - trailer->movieLength, trailer->movieLength);
    target.commit();
    return ExtractResult::Extracted;
}

} // namespace quendrel
