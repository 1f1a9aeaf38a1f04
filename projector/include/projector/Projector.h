#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quendrel {

// A projector is the player program, then the movie, then this trailer:
// the magic and the movie's length, both unsigned 32-bit little-endian.
inline constexpr std::uint32_t ProjectorMagic = 0xFA123456u;

struct ProjectorTrailer {
    static constexpr std::size_t Size = 8;

    std::uint32_t magic = ProjectorMagic;
    std::uint32_t movieLength = 0;

    std::array<unsigned char, Size> encode() const noexcept;
    // The trailer is recognised by its magic alone; nothing else is looked at.
    static std::optional<ProjectorTrailer> decode(std::span<const unsigned char, Size> bytes) noexcept;
};

enum class ExtractResult { Extracted, NotAProjector };

// Writes targetPath as playerPath's bytes, moviePath's bytes and the trailer.
// Throws FileError on any file failure; the target is then left as it was.
void PackProjector(const std::string& moviePath, const std::string& targetPath,
                   const std::string& playerPath);

// Writes the movie appended to the projector sourcePath to targetPath.
// Throws FileError on any file failure; no target appears in that case, nor
// when the source is not a projector.
ExtractResult ExtractMovie(const std::string& sourcePath, const std::string& targetPath);

} // namespace quendrel
