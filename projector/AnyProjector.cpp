/*
 * Sends each conversion either to the Mac bundle code or to the single-file projector code. A path
 * that IsMacBundleFolder accepts goes to the Mac code; anything else is opened as a file and
 * recognised by its layout. PlayerKindOf tells what a player is, OpenAnyProjector opens a source,
 * and ExtractAnyMovie builds on it to write the movie or to answer NotAProjector.
 */
#include "projector/AnyProjector.h"

#include "files/FileError.h"
#include "files/InputFile.h"

namespace quendrel {

// A readable file whose layout is anything but Windows counts as Linux. A file that cannot be
// opened or read falls through to Windows, since the catch swallows its FileError.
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

OpenedProjector OpenAnyProjector(const std::string& path, const ConversionRules& rules)
{
    OpenedProjector opened;
    // A bundle only fills mac, and a file only fills file and recognition; ExtractAnyMovie relies
    // on isBundle to know which of them to read.
    if (IsMacBundleFolder(path)) {
        opened.isBundle = true;
        opened.mac = MacProjector::open(path);
        return opened;
    }
    // The file stays open inside the result, so the movie is later copied from the same file that
    // was recognised.
    opened.file.emplace(path, rules.sharing);
    opened.recognition = RecogniseProjector(*opened.file, rules.layouts);
    return opened;
}

ExtractResult ExtractAnyMovie(const std::string& sourcePath, const std::string& targetPath,
                              const ConversionRules& rules)
{
    const OpenedProjector opened = OpenAnyProjector(sourcePath, rules);
    // A bundle that MacProjector::open gave nothing for is no projector, and nothing is written
    // for it.
    if (opened.isBundle) {
        if (!opened.mac)
            return ExtractResult::NotAProjector;
        opened.mac->writeMovie(targetPath, rules.forPair(sourcePath));
        return ExtractResult::Extracted;
    }
    if (opened.recognition.layout == ProjectorLayout::None)
        return ExtractResult::NotAProjector;
    WriteMovie(*opened.file, opened.recognition, targetPath, rules.forPair(sourcePath));
    return ExtractResult::Extracted;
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
