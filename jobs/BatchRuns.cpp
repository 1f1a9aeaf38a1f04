#include "BatchRuns.h"

#include "Projector.h"

namespace quendrel {

void RunExtraction(const JobList& jobs, Desk& desk)
{
    const std::size_t n = jobs.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (ExtractMovie(jobs.sources[i], jobs.targets[i]) == ExtractResult::Extracted)
            desk.setStatus(texts::ExtractingStatus);
        else
            desk.showMessage(texts::NotAProjectorMessage);
    }
    if (n > 0)
        desk.setStatus(texts::DoneStatus);
}

void RunPacking(const JobList& jobs, const std::string& playerPath, Desk& desk)
{
    if (playerPath.empty()) {
        desk.showMessage(texts::NoPlayerMessage);
        return;
    }
    const std::size_t n = jobs.size();
    for (std::size_t i = 0; i < n; ++i) {
        PackProjector(jobs.sources[i], jobs.targets[i], playerPath);
        desk.setStatus(texts::PackingStatus);
    }
    desk.setStatus(texts::DoneStatus);
}

} // namespace quendrel
