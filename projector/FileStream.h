#pragma once

#include <cstddef>
#include <cstdint>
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

// A file opened for reading, held exclusively while it is open: on Windows no
// other opener may read or write it; elsewhere other Quendrel runs are kept
// out by an advisory lock. Only regular files are accepted. Every failure is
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

// A file being written. The bytes go to a temporary in the target's folder,
// which replaces the target only on commit(); without a commit (any failure)
// the temporary is dropped and an existing target stays as it was.
class OutputFile {
public:
    explicit OutputFile(const std::string& targetPath);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const noexcept;

    // Throws "Cannot create file <target>" when the target is that input, so
    // that replacing the target can never destroy what is being read.
    void refuseSameFileAs(const InputFile& input) const;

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

} // namespace quendrel
