#include "projector/Projector.h"

#include "projector/ProjectorLayout.h"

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
