#pragma once

#include "files/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quendrel {

class Folder;

namespace detail {
struct Access; // the file layer's own reach into what its objects hold
}

// How an input is shared, on Windows, while it is open. Elsewhere readers
// never exclude each other, so that runs started side by side may share a
// player; no run ever writes a file in place, and a target that is an input
// is refused by its identity.
enum class InputSharing {
    // No other opener may read, write or delete it: the window's inputs, as
    // the original program held them.
    Exclusive,
    // Others may go on reading it, as a running player, an indexer or a
    // virus scanner do: the command line's inputs.
    ShareRead,
};

// A file opened for reading. Only regular files are accepted. Every failure
// is a FileError.
class InputFile {
public:
    explicit InputFile(const std::string& path, InputSharing sharing = InputSharing::Exclusive);
    // name in folder, opened relative to it; a name that is a symbolic link
    // (on Windows: a name-surrogate reparse point) is "Cannot open file".
    // path is for the texts of errors.
    InputFile(const Folder& folder, const std::string& name, const std::string& path, InputSharing sharing);
    ~InputFile();
    InputFile(InputFile&&) noexcept;
    InputFile& operator=(InputFile&&) noexcept;

    const std::string& path() const noexcept;
    std::uint64_t size() const noexcept;
    FileIdentity identity() const noexcept;

    // Reads exactly n bytes at offset, or throws "Stream read error".
    void readAt(std::uint64_t offset, void* buffer, std::size_t n) const;

private:
    struct Impl;
    friend struct detail::Access;
    explicit InputFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace quendrel

