/*
 * Converts the Windows projector trailer to and from its 8 bytes, and runs the plain pack and
 * extract calls through PackProjectorWith and ExtractMovieWith with default-constructed rules.
 */
#include "projector/Projector.h"

#include "projector/ProjectorLayout.h"

#include "base/ByteOrder.h"

namespace quendrel {

std::array<unsigned char, ProjectorTrailer::Size> ProjectorTrailer::encode() const noexcept
{
    std::array<unsigned char, Size> bytes{};
    // The magic fills bytes 0 to 3 and the movie length bytes 4 to 7, each little-endian.
    StoreLittleEndian(bytes.data(), magic, 4);
    StoreLittleEndian(bytes.data() + 4, movieLength, 4);
    return bytes;
}

std::optional<ProjectorTrailer> ProjectorTrailer::decode(std::span<const unsigned char, Size> bytes) noexcept
{
    ProjectorTrailer trailer;
    trailer.magic = LittleEndian32(bytes.data());
    // A wrong magic means no trailer; the length is not checked against the file here, which the
    // recogniser does.
    if (trailer.magic != ProjectorMagic)
        return std::nullopt;
    trailer.movieLength = LittleEndian32(bytes.data() + 4);
    return trailer;
}

// The window's conversions are the Windows layout's case of the general
// ones, under the default rules.

void PackProjector(const std::string& moviePath, const std::string& targetPath,
                   const std::string& playerPath)
{
    PackProjectorWith(moviePath, targetPath, playerPath, {});
}

ExtractResult ExtractMovie(const std::string& sourcePath, const std::string& targetPath)
{
    return ExtractMovieWith(sourcePath, targetPath, {});
}

} // namespace quendrel
