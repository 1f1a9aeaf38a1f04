#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace quendrel {

// The one error type of the file layer. Its what() is the text the user reads,
// exactly as the window and the command line show it; the system's reason is
// kept beside it for diagnostics.
class FileError : public std::runtime_error {
public:
    enum class Kind {
        CannotOpen,
        CannotCreate,
        ReadError,
        WriteError,
        MovieTooLarge,
        PlayerNotWhole,
        TargetIsLink,
        WrittenTwice,
        SourceIsLink,
        NotAFile,
        NotABundle,
        ReplacedMeanwhile,
    };

    FileError(Kind kind, std::string text, std::error_code reason = {});

    Kind kind() const noexcept { return m_kind; }
    std::error_code reason() const noexcept { return m_reason; }

    // The text with the system's reason after it, where there is one and the
    // text does not tell it already: "Cannot open file game.exe: Permission
    // denied". The command line's; the window shows what() alone.
    std::string withReason() const;

    static FileError cannotOpen(const std::string& path, std::error_code reason = {});
    static FileError cannotCreate(const std::string& path, std::error_code reason = {});
    static FileError readError(std::error_code reason = {});
    static FileError writeError(std::error_code reason = {});
    static FileError movieTooLarge(const std::string& path);
    static FileError cannotOpenFolder(const std::string& path, std::error_code reason = {});
    static FileError playerNotWhole(const std::string& path);
    // The command line's: a target, or a folder on the way to it, that is a
    // symbolic link; and a target that an earlier pair of the run wrote.
    static FileError targetIsLink(const std::string& path);
    static FileError writtenBefore(const std::string& firstSource);
    // Inside a Mac bundle: a symbolic link where its movie, or a folder on
    // the way to it, should be; an entry that is neither a file, a folder
    // nor a link (a FIFO, a device); a link that cannot be made again.
    static FileError sourceIsLink(const std::string& path);
    static FileError notAFile(const std::string& path);
    static FileError linkNotCopied(const std::string& path, std::error_code reason = {});
    // A Mac bundle as pack's target: what stands under its name and is no
    // Mac projector, which is never replaced; a name that other writers kept
    // replacing while this one tried to; and "Cannot create file T: REASON"
    // where the system refuses to put the bundle under its name.
    static FileError notAMacProjector(const std::string& path);
    static FileError replacedMeanwhile(const std::string& path);
    static FileError cannotPlace(const std::string& path, std::error_code reason);

private:
    Kind m_kind;
    std::error_code m_reason;
    bool m_reasonInText = false;
};

} // namespace quendrel
