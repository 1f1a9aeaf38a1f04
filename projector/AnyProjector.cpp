#include "projector/AnyProjector.h"

#include "files/FileError.h"
#include "files/InputFile.h"

namespace quendrel {

PlayerKind PlayerKindOf(const std::string& playerPath)
{
    if (IsMacBundleFolder(playerPath))
        return PlayerKind::Mac;
    try {
        const InputFile player(playerPath, InputSharing::ShareRead);
        if (LayoutForPlayer(player) != ProjectorLayout::Windows)
            return PlayerKind::Linux;
    } catch (const FileError&) {
    }
    return PlayerKind::Windows;
}

ExtractResult ExtractAnyMovie(const std::string& sourcePath, const std::string& targetPath,
                              const ConversionRules& rules)
{
    if (IsMacBundleFolder(sourcePath))
        return ExtractMacMovie(sourcePath, targetPath, rules);
    return ExtractMovieWith(sourcePath, targetPath, rules);
}

void PackOntoPlayer(const std::string& moviePath, const std::string& targetPath, const std::string& playerPath,
                    const ConversionRules& rules)
{
    if (IsMacBundleFolder(playerPath))
        PackMacProjector(moviePath, targetPath, playerPath, rules);
    else
        PackProjectorWith(moviePath, targetPath, playerPath, rules);
}

} // namespace quendrel
