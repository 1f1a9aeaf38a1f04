#pragma once

// Every text of the file layer that a user reads. The path, where there is
// one, follows the text.
namespace quendrel::texts {

inline constexpr const char* CannotOpenFile = "Cannot open file ";
inline constexpr const char* CannotCreateFile = "Cannot create file ";
inline constexpr const char* StreamReadError = "Stream read error";
inline constexpr const char* StreamWriteError = "Stream write error";
inline constexpr const char* MovieTooLarge = "Movie too large for a projector (4 GiB or more): ";
inline constexpr const char* CannotOpenFolder = "Cannot open folder ";
inline constexpr const char* PlayerNotWhole = "Player's ELF image does not end where its file ends: ";
inline constexpr const char* TargetIsLink = "Not written through the symbolic link ";
inline constexpr const char* WrittenBefore = "Already written in this run from ";
inline constexpr const char* SourceIsLink = "Not read through the symbolic link ";
inline constexpr const char* NotAFile = "Not a file, folder or symbolic link: ";
inline constexpr const char* LinkNotCopied = "Cannot copy the symbolic link ";
inline constexpr const char* NotAMacProjector = "Not a Mac projector, left as it is: ";
inline constexpr const char* ReplacedMeanwhile = "Replaced again and again by another writer: ";
// Between a path and the system's reason.
inline constexpr const char* ReasonColon = ": ";

} // namespace quendrel::texts
