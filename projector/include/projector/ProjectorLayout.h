#pragma once

#include "files/Folder.h"
#include "files/FolderTemporary.h"
#include "files/InputFile.h"
#include "swf/Movie.h"
#include "files/OutputFile.h"
#include "projector/Projector.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quendrel {

class TargetLedger;

// The ways a movie is bound to a player. Windows: player, movie, trailer
// (see Projector.h). Linux: the ELF player, a header, the movie to the end of
// the file; the header lies where the ELF image ends (the end of its section
// header table) and is the movie's length followed by a magic, each as wide
// as the player's class:
//   ELFCLASS32, 8 bytes:  u32 LE length, 56 34 12 FA
//   ELFCLASS64, 16 bytes: u64 LE length, 56 34 12 FA FF FF FF FF
enum class ProjectorLayout { None, Windows, Linux32, Linux64 };

inline constexpr std::size_t LinuxHeaderSize(ProjectorLayout layout)
{
    return layout == ProjectorLayout::Linux64 ? 16 : 8;
}

// What a file holds, as far as its layout tells. For a projector, the
// player's region is [0, playerSize), the movie's [movieOffset,
// movieOffset + movieSize). For None all three are 0.
struct Recognition {
    ProjectorLayout layout = ProjectorLayout::None;
    std::uint64_t playerSize = 0;
    std::uint64_t movieOffset = 0;
    std::uint64_t movieSize = 0;
    // A Windows trailer whose length runs past the start of the file: the
    // magic marks a projector, but there is no movie to cut out. The sizes
    // are then 0.
    bool lengthPastStart = false;
    // A Windows projector signed after it was packed: the certificate table
    // that its PE security directory places ends the file, and the trailer
    // lies just before the zero bytes (0 to 7) that pad the table onto a
    // multiple of 8.
    bool isSigned = false;

    friend bool operator==(const Recognition&, const Recognition&) = default;
};

// Which layouts a reader knows: the window knows the Windows trailer alone,
// as the original program did; the command line knows them all.
enum class KnownLayouts { WindowsOnly, All };

// Tells a file's layout from its first 64 bytes, its last 8 and, for an
// ELF file, the bytes where its image ends; nothing else is read. A Linux
// layout holds exactly when the file begins with the ELF magic, has a valid
// class and byte order, and the header at the image's end carries that
// class's magic and the number of bytes after it. Failing that, a file whose
// last 8 bytes are a Windows trailer is a Windows projector; and failing
// that, a PE file that ends with the certificate table its security
// directory names is a signed Windows projector when the trailer lies just
// before the table, past at most 7 zero bytes (the nearest such trailer whose
// length fits counts). The window's reading (WindowsOnly) is the last 8
// bytes alone. Every field is bounds-checked: a damaged or hostile header
// ends as None, never as a read outside the file or an allocation sized by
// it.
Recognition RecogniseProjector(std::span<const unsigned char> file, KnownLayouts layouts = KnownLayouts::All) noexcept;
// The same on any reader of a file of size bytes: read(offset, buffer, n)
// fills buffer with the n bytes at offset, which lie within the file, or
// throws. With every layout, a file of up to a page is read whole in one
// call, a larger one only where the layouts look.
Recognition RecogniseProjector(std::uint64_t size, const ReadBytes& read, KnownLayouts layouts = KnownLayouts::All);
// The same on a file; a failed read throws FileError.
Recognition RecogniseProjector(const InputFile& file, KnownLayouts layouts = KnownLayouts::All);

struct ConversionRules;

// What a look into a file of a folder found: its layout, and for a projector
// the file itself, still open, so that its movie is copied from the very
// file that was looked into.
struct ProjectorLook {
    Recognition recognition;
    std::optional<InputFile> projector;
};

// Opens the file name in folder as InputFile(folder, name, path,
// rules.sharing) does and tells its layout, of those the rules know; a file
// that is no projector is closed again at once. path is only read, for the
// texts of errors and the projector's own.
ProjectorLook LookIntoProjector(const Folder& folder, const std::string& name, const std::string& path,
                                const ConversionRules& rules);

// The layout a projector on this player takes: Linux32 or Linux64 for an ELF
// program of that class, Windows for any other. Reads the first bytes only.
ProjectorLayout LayoutForPlayer(const InputFile& player);

// How a front end converts. The defaults are the window's: the Windows
// layout alone, inputs held exclusively, a linked target written through,
// and no record of the run (a later pair replaces an earlier pair's target).
// The command line knows every layout, shares its reads, and refuses linked
// targets and targets written twice in one run.
struct ConversionRules {
    KnownLayouts layouts = KnownLayouts::WindowsOnly;
    InputSharing sharing = InputSharing::Exclusive;
    TargetLinks links = TargetLinks::WriteThrough;
    TargetLedger* ledger = nullptr;
    // Nothing of the product sets it: tests step into the writing of a Mac
    // bundle (see FolderSeam).
    FolderSeam bundleSeam{};

    // How a pair's target is written under these rules; source is the
    // pair's source, for the texts of errors.
    TargetRules forPair(const std::string& source) const
    {
        return {.links = links, .ledger = ledger, .source = source};
    }
};

// The command line's rules: every layout, reads shared with other readers,
// no target written through a link, nor twice in the run (ledger; none
// where the rules only read).
inline ConversionRules CommandLineRules(TargetLedger* ledger)
{
    return {.layouts = KnownLayouts::All,
            .sharing = InputSharing::ShareRead,
            .links = TargetLinks::Refuse,
            .ledger = ledger};
}

// Writes the movie that recognition found in source to target: atomically,
// never over the source itself. A Windows trailer whose length runs past the
// start is "Stream read error" and leaves no target. recognition must come
// from source and name a projector. rules.source is the pair's source.
void WriteMovie(const InputFile& source, const Recognition& recognition, const TargetPlace& target,
                const TargetRules& rules);

// Writes the size bytes of source at offset to target, as WriteMovie writes a
// movie: a movie that a scan found, say.
void WriteRegion(const InputFile& source, std::uint64_t offset, std::uint64_t size, const TargetPlace& target,
                 const TargetRules& rules);

// Cuts the movie out of the projector sourcePath, of a layout the rules know,
// into targetPath. No target appears for a file that is no projector, nor on
// any FileError.
ExtractResult ExtractMovieWith(const std::string& sourcePath, const std::string& targetPath,
                               const ConversionRules& rules);

// Writes targetPath as a projector of the movie on the player and returns
// its layout: with every layout, the one the player calls for
// (LayoutForPlayer), else Windows. The Windows layout is the player, the
// movie and the trailer; the target is made before the inputs are opened,
// and the player is let go before the movie is opened. A Linux projector
// takes the player's permission bits; an ELF player whose image does not end
// where its file does would give a projector that no reader finds its movie
// in, and is refused. Throws FileError on any file failure; the target is
// then left as it was.
ProjectorLayout PackProjectorWith(const std::string& moviePath, const std::string& targetPath,
                                  const std::string& playerPath, const ConversionRules& rules);

} // namespace quendrel
