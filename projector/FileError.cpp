#include "FileError.h"

namespace quendrel {

FileError::FileError(Kind kind, std::string text, std::error_code reason)
    : std::runtime_error(std::move(text)), m_kind(kind), m_reason(reason)
{
}

FileError FileError::cannotOpen(const std::string& path, std::error_code reason)
{
    return {Kind::CannotOpen, "Cannot open file " + path, reason};
}

FileError FileError::cannotCreate(const std::string& path, std::error_code reason)
{
    return {Kind::CannotCreate, "Cannot create file " + path, reason};
}

FileError FileError::readError(std::error_code reason)
{
    return {Kind::ReadError, "Stream read error", reason};
}

FileError FileError::writeError(std::error_code reason)
{
    return {Kind::WriteError, "Stream write error", reason};
}

FileError FileError::movieTooLarge(const std::string& path)
{
    // The trailer records the movie's length in 32 bits; a larger movie would
    // give a projector that no player and no extractor can read back.
    return {Kind::MovieTooLarge, "Movie too large for a projector (4 GiB or more): " + path};
}

} // namespace quendrel
