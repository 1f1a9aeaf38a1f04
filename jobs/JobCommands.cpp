#include "JobCommands.h"

#include "JobTexts.h"
#include "PathRules.h"

namespace quendrel {

namespace {

void addChosen(JobList& jobs, Desk& desk, const char* filter, std::string_view extension)
{
    const auto chosen = desk.chooseFiles(filter);
    if (!chosen)
        return;
    for (const auto& path : *chosen)
        jobs.append(path, NativePaths::ChangeFileExt(path, extension));
}

} // namespace

void AddProjectors(JobList& extraction, Desk& desk)
{
    addChosen(extraction, desk, texts::ProjectorFilter, MovieExtension);
}

void AddMovies(JobList& packing, Desk& desk) { addChosen(packing, desk, texts::MovieFilter, ProjectorExtension); }

bool ChoosePlayer(std::string& playerPath, Desk& desk)
{
    const auto chosen = desk.chooseFiles(texts::PlayerFilter);
    if (!chosen || chosen->empty())
        return false;
    playerPath = chosen->front();
    return true;
}

void ClearExtractionJobs(JobList& extraction) { extraction.clear(); }

void ClearPackingJobs(JobList& packing) { packing.clear(); }

void RetargetJobs(JobList& jobs, Desk& desk)
{
    desk.showMessage(texts::RetargetWarning);
    const std::string folder = desk.outputFolderText();
    if (!NativePaths::IsOutputFolder(folder)) {
        desk.showMessage(NativePaths::FolderExampleMessage);
        return;
    }
    for (auto& target : jobs.targets)
        target = InFolder<NativePaths>(folder, target);
}

} // namespace quendrel
