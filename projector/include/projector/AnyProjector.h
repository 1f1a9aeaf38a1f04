#pragma once

// One way to open any projector, a layout file or a Mac bundle, and to pack
// onto any player: the only place that tells a bundle from a file.

#include "projector/MacBundle.h"
#include "projector/Projector.h"
#include "projector/ProjectorLayout.h"

#include <optional>
#include <string>

namespace quendrel {

// What a player is, as far as the projector packed onto it goes.
enum class PlayerKind { Windows, Linux, Mac };

// A folder with a bundle's name is a Mac player; an ELF program a Linux one;
// anything else, and a player that cannot be read, a Windows one (a run then
// stops at its first pair and names the failure there).
PlayerKind PlayerKindOf(const std::string& playerPath);

// A file or bundle opened as a projector of any layout the rules know.
struct OpenedProjector {
    // A folder with a bundle's name: a Mac bundle, and its movie where it
    // holds one (MacProjector::open).
    bool isBundle = false;
    std::optional<MacProjector> mac;
    // Anything else: the file, and what its layout tells.
    std::optional<InputFile> file;
    Recognition recognition;
};

// Opens path as a projector: a Mac bundle where it is a folder with a
// bundle's name, else a file, read with the rules' sharing, its layout told
// among those the rules know. Throws as MacProjector::open and InputFile do.
OpenedProjector OpenAnyProjector(const std::string& path, const ConversionRules& rules);

// Writes the movie of the projector at sourcePath to targetPath: a Mac
// bundle where sourcePath is a folder with a bundle's name (ExtractMacMovie),
// else a file of a layout the rules know (ExtractMovieWith).
ExtractResult ExtractAnyMovie(const std::string& sourcePath, const std::string& targetPath,
                              const ConversionRules& rules);

// Writes targetPath as a projector of the movie on the player: a bundle on a
// Mac player (PackMacProjector), else a file (PackProjectorWith).
void PackOntoPlayer(const std::string& moviePath, const std::string& targetPath, const std::string& playerPath,
                    const ConversionRules& rules);

} // namespace quendrel
