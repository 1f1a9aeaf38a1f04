#pragma once

#include <compare>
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
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

class Folder;
class TargetLedger;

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
    // (on Windows: a name-surrogate reparse point) is "Cannot open file". The
    // command line's sharing. path is for the texts of errors.
    InputFile(const Folder& folder, const std::string& name, const std::string& path);
    ~InputFile();
    InputFile(InputFile&&) noexcept;
    InputFile& operator=(InputFile&&) noexcept;

    const std::string& path() const noexcept;
    std::uint64_t size() const noexcept;
    FileIdentity identity() const noexcept;

    // Reads exactly n bytes at offset, or throws "Stream read error".
    void readAt(std::uint64_t offset, void* buffer, std::size_t n) const;

    struct Impl;
    const Impl& impl() const noexcept { return *m_impl; }

private:
    friend class Folder; // which opens files it looks into itself, and keeps only projectors
    explicit InputFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// What a target's name may be.
enum class TargetLinks {
    // A symbolic link stays, and the file it names gets the bytes, as the
    // original program's create did: the window.
    WriteThrough,
    // A symbolic link is refused as the target's file error, and neither it
    // nor what it names is touched: the command line, whose trees come from
    // archives and discs anyone may have made.
    Refuse,
};

// How a target is written, beyond its name.
struct TargetRules {
    TargetLinks links = TargetLinks::WriteThrough;
    // The run's record of what it wrote: a target that is a file written
    // earlier in the run, under any spelling, is refused before anything is
    // written, so that no movie is lost under the next. source is the pair's
    // source, which the record keeps for that refusal's text.
    TargetLedger* ledger = nullptr;
    std::string source;
    // Whether the target is made durable on its own before it takes its
    // name. A file written into a folder that no one sees until it is
    // complete (a Mac bundle under its temporary name) need not be: the
    // caller syncs that folder's file system once, before giving the folder
    // its name. Windows makes every file durable on its own.
    bool syncAlone = true;
};

// A file being written. The bytes go to a temporary in the target's folder,
// which replaces the target only on commit(); without a commit (any failure)
// the temporary is dropped and an existing target stays as it was.
class OutputFile {
public:
    explicit OutputFile(const std::string& targetPath, TargetRules rules = {});
    // name in folder, made relative to it, so that no folder on the way can be
    // swapped for a link; path is for the texts of errors.
    OutputFile(const Folder& folder, const std::string& name, const std::string& path, TargetRules rules = {});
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

    // Gives the target input's whole mode, the setuid, setgid and sticky bits
    // too, and its owner and group, as `cp -a` copies a file. Where the owner
    // and group cannot be given (another user's file, copied by one who is
    // not root), the setuid and setgid bits are left off, so that no copy
    // gains rights its owner never gave. Called once the bytes are written:
    // a write by anyone but root drops those bits. Where files carry no
    // modes (Windows) it does nothing.
    void takeModeAndOwnerOf(const InputFile& input);

    void write(const void* data, std::size_t n);

    // Appends n bytes of input starting at offset; throws "Stream read error"
    // when the input holds fewer.
    void copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t n);

    // Makes the written bytes durable and puts them under the target's name;
    // the run's ledger, if any, records the file they became.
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
