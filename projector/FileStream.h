#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quendrel {

// Where a file lives on its volume: two paths name the same file exactly when
// their identities are equal (hard links, symlinks and other spellings alike).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t indexHigh = 0; // 128-bit file ids on some Windows volumes
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file opened for reading. On Windows it is held exclusively while it is
// open: no other opener may read, write or delete it. Elsewhere readers do not
// exclude each other, so that runs started side by side may share a player;
// no run ever writes a file in place, and a target that is an input is
// refused by its identity. Only regular files are accepted. Every failure is
// a FileError.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const noexcept;
    std::uint64_t size() const noexcept;
    FileIdentity identity() const noexcept;

    // Reads exactly n bytes at offset, or throws "Stream read error".
    void readAt(std::uint64_t offset, void* buffer, std::size_t n) const;

    struct Impl;
    const Impl& impl() const noexcept { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// How an output's temporary comes about. The defaults are the real thing:
// an anonymous file where the system can give one a name later, a named one
// elsewhere. Tests take the named form on any system, and step into the
// moment after a named temporary is created and before its writer holds it.
struct TemporaryOptions {
    bool anonymousWherePossible = true;
    std::function<void()> afterNamedCreate;
};

// A file being written. The bytes go to a temporary in the target's folder,
// which replaces the target only on commit(); without a commit (any failure)
// the temporary is dropped and an existing target stays as it was.
class OutputFile {
public:
    explicit OutputFile(const std::string& targetPath, TemporaryOptions options = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const noexcept;

    // Throws "Cannot create file <target>" when the target is that input, so
    // that replacing the target can never destroy what is being read.
    void refuseSameFileAs(const InputFile& input) const;

    // Gives the target input's permission bits (read, write, execute for
    // owner, group and others), in place of an old target's or the default
    // ones. Where files carry no such bits (Windows) it does nothing.
    void takePermissionsOf(const InputFile& input);

    void write(const void* data, std::size_t n);

    // Appends n bytes of input starting at offset; throws "Stream read error"
    // when the input holds fewer.
    void copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t n);

    // Makes the written bytes durable and puts them under the target's name.
    void commit();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// The marker by which temporaries are recognised: a run that was killed may
// leave one behind, and the next output into that folder removes it.
inline constexpr const char* TemporaryPrefix = ".quendrel-";
inline constexpr const char* TemporarySuffix = ".tmp";

// Removes the temporaries in folder that no live writer holds. The first
// output into a folder does this once per process.
void RemoveStaleTemporaries(const std::string& folder);

} // namespace quendrel
