/*
 * Dialog-driven commands for the two job lists: they add the chosen files, each with a target
 * beside it under the other extension, choose the player, clear a list, and move every target into
 * a typed output folder.
 */
#include "jobs/JobCommands.h"

#include "jobs/JobTexts.h"
#include "jobs/PathRules.h"

namespace quendrel {

namespace {

void addPaths(JobList& jobs, const std::vector<std::string>& paths, std::string_view extension)
{
    // The target is the source path with its extension replaced by the given one.
    for (const auto& path : paths)
        jobs.append(path, NativePaths::ChangeFileExt(path, extension));
}

} // namespace

void AddProjectorPaths(JobList& extraction, const std::vector<std::string>& paths)
{
    addPaths(extraction, paths, MovieExtension);
}

void AddMoviePaths(JobList& packing, const std::vector<std::string>& paths)
{
    addPaths(packing, paths, ProjectorExtension);
}

void AddProjectors(JobList& extraction, Desk& desk)
{
    // A cancelled dialog gives no value and adds nothing.
    if (const auto chosen = desk.chooseFiles(texts::ProjectorFilter))
        AddProjectorPaths(extraction, *chosen);
}

void AddMovies(JobList& packing, Desk& desk)
{
    if (const auto chosen = desk.chooseFiles(texts::MovieFilter))
        AddMoviePaths(packing, *chosen);
}

bool ChoosePlayer(std::string& playerPath, Desk& desk)
{
    const auto chosen = desk.chooseFiles(texts::PlayerFilter);
    // A cancelled or empty choice leaves playerPath as it was; of several files chosen, only the
    // first is kept.
    if (!chosen || chosen->empty())
        return false;
    playerPath = chosen->front();
    return true;
}

void ClearExtractionJobs(JobList& extraction) { extraction.clear(); }

void ClearPackingJobs(JobList& packing) { packing.clear(); }

void RetargetJobs(JobList& jobs, Desk& desk)
{
    // The warning comes every time, before the folder text is read.
    desk.showMessage(texts::RetargetWarning);
    const std::string folder = desk.outputFolderText();
    // A text not accepted as a folder shows the example message and leaves every target unchanged.
    if (!NativePaths::IsOutputFolder(folder)) {
        desk.showMessage(NativePaths::FolderExampleMessage);
        return;
    }
    // Only targets move; sources stay as they were.
    for (auto& target : jobs.targets)
        target = InFolder<NativePaths>(folder, target);
}

} // namespace quendrel
