#include "files/FileError.h"

#include "FileTexts.h"

namespace quendrel {

namespace {

// The system's words for reason, without the full stop and line end that
// some systems put after them.
std::string wordsOf(std::error_code reason)
{
    std::string words = reason.message();
    while (!words.empty()
           && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    return words;
}

} // namespace

FileError::FileError(Kind kind, std::string text, std::error_code reason)
    : std::runtime_error(std::move(text)), m_kind(kind), m_reason(reason)
{
}

std::string FileError::withReason() const
{
    if (!m_reason || m_reasonInText)
        return what();
    return what() + (texts::ReasonColon + wordsOf(m_reason));
}

FileError FileError::cannotOpen(const std::string& path, std::error_code reason)
{
    return {Kind::CannotOpen, texts::CannotOpenFile + path, reason};
}

FileError FileError::cannotCreate(const std::string& path, std::error_code reason)
{
    return {Kind::CannotCreate, texts::CannotCreateFile + path, reason};
}

FileError FileError::readError(std::error_code reason)
{
    return {Kind::ReadError, texts::StreamReadError, reason};
}

FileError FileError::writeError(std::error_code reason)
{
    return {Kind::WriteError, texts::StreamWriteError, reason};
}

FileError FileError::movieTooLarge(const std::string& path)
{
    // The trailer records the movie's length in 32 bits; a larger movie would
    // give a projector that no player and no extractor can read back.
    return {Kind::MovieTooLarge, texts::MovieTooLarge + path};
}

FileError FileError::cannotOpenFolder(const std::string& path, std::error_code reason)
{
    return {Kind::CannotOpen, texts::CannotOpenFolder + path, reason};
}

FileError FileError::playerNotWhole(const std::string& path)
{
    // A Linux projector's header has to lie where the player's ELF image
    // ends; bytes after the image would stand between them.
    return {Kind::PlayerNotWhole, texts::PlayerNotWhole + path};
}

FileError FileError::targetIsLink(const std::string& path)
{
    return {Kind::TargetIsLink, texts::TargetIsLink + path};
}

FileError FileError::writtenBefore(const std::string& firstSource)
{
    return {Kind::WrittenTwice, texts::WrittenBefore + firstSource};
}

FileError FileError::sourceIsLink(const std::string& path)
{
    // A bundle from an archive may point its movie at any file of the system.
    return {Kind::SourceIsLink, texts::SourceIsLink + path};
}

FileError FileError::notAFile(const std::string& path)
{
    return {Kind::NotAFile, texts::NotAFile + path};
}

FileError FileError::linkNotCopied(const std::string& path, std::error_code reason)
{
    return {Kind::CannotCreate, texts::LinkNotCopied + path, reason};
}

FileError FileError::notAMacProjector(const std::string& path)
{
    // A folder of a bundle's name that holds the user's files, or a file:
    // replacing it would lose them.
    return {Kind::NotABundle, texts::NotAMacProjector + path};
}

FileError FileError::replacedMeanwhile(const std::string& path)
{
    return {Kind::ReplacedMeanwhile, texts::ReplacedMeanwhile + path};
}

FileError FileError::cannotPlace(const std::string& path, std::error_code reason)
{
    // The last step of a long copy: the user learns what the system said, as
    // nothing else tells why it failed there.
    FileError error{Kind::CannotCreate, texts::CannotCreateFile + path + texts::ReasonColon + wordsOf(reason), reason};
    error.m_reasonInText = true;
    return error;
}

} // namespace quendrel
