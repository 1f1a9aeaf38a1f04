#pragma once

// One way to open any projector, a layout file or a Mac bundle, and to pack
// onto any player: the only place that tells a bundle from a file.

#include "projector/MacBundle.h"
#include "projector/Projector.h"
#include "projector/ProjectorLayout.h"

#include <string>

namespace quendrel {

// What a player is, as far as the projector packed onto it goes.
enum class PlayerKind { Windows, Linux, Mac };

// A folder with a bundle's name is a Mac player; an ELF program a Linux one;
// anything else, and a player that cannot be read, a Windows one (a run then
// stops at its first pair and names the failure there).
PlayerKind PlayerKindOf(const std::string& playerPath);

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
