#pragma once

#include "files/InputFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace quendrel {

class Folder;
class TargetLedger;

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

// How an output's temporary comes about. Nothing of the product sets it: the
// real thing is the default, an anonymous file where the system can give one
// a name later and a named one elsewhere. Tests take the named form on any
// system, and step into the moment after a named temporary is created and
// before its writer holds it.
struct TemporarySeam {
    bool anonymousWherePossible = true;
    std::function<void()> afterNamedCreate;
};

// How a target is written, beyond its name.
struct TargetRules {
    TargetLinks links = TargetLinks::WriteThrough;
    // The run's record of what it wrote: a target that is a file written
    // earlier in the run, under any spelling, is refused before anything is
    // written, so that no movie is lost under the next. source is the pair's
    // source, which the record keeps for that refusal's text.
    TargetLedger* ledger = nullptr;
    std::string source{};
    // Whether the target is made durable on its own before it takes its
    // name. A file written into a folder that no one sees until it is
    // complete (a Mac bundle under its temporary name) need not be: the
    // caller syncs that folder's file system once, before giving the folder
    // its name. Windows makes every file durable on its own.
    bool syncAlone = true;
    TemporarySeam temporary{};
};

// Where a target goes: the file at path, or the file name in folder, made
// relative to it so that no folder on the way can be swapped for a link.
// path names the target in the texts of errors either way.
struct TargetPlace {
    TargetPlace(std::string targetPath) : path(std::move(targetPath)) {}
    TargetPlace(const Folder& in, std::string nameIn, std::string targetPath)
        : path(std::move(targetPath)), folder(&in), name(std::move(nameIn))
    {
    }

    std::string path;
    const Folder* folder = nullptr; // with name; the folder outlives the place
    std::string name;
};

// A file being written. The bytes go to a temporary in the target's folder,
// which replaces the target only on commit(); without a commit (any failure)
// the temporary is dropped and an existing target stays as it was.
class OutputFile {
public:
    explicit OutputFile(const TargetPlace& target, TargetRules rules = {});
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

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Removes the temporaries in folder that no live writer holds. The first
// output into a folder does this once per process.
void RemoveStaleTemporaries(const std::string& folder);

} // namespace quendrel
