#pragma once

#include "jobs/Desk.h"
#include "jobs/JobList.h"
#include "projector/Projector.h"

#include <cstddef>
#include <functional>
#include <string>

namespace quendrel {

// What a batch run tells as it goes. Pairs are reported in the list's order,
// each once; a FileError that leaves a run stopped it at the first pair not
// yet reported.
class RunReport {
public:
    virtual ~RunReport() = default;

    // The pair's target is written.
    virtual void converted(std::size_t pair) = 0;
    // The pair's source is no projector; it was skipped and the run goes on.
    virtual void notAProjector(std::size_t pair) = 0;
    // Packing did not start: no player is chosen.
    virtual void noPlayer() = 0;
    // The run's end: for packing always, for extraction when the list held
    // at least one pair.
    virtual void done() = 0;
};

// How one pair is converted: ExtractMovie and PackProjector for the window,
// the layout-choosing ones for the command line.
using MovieExtractor = std::function<ExtractResult(const std::string& source, const std::string& target)>;
using ProjectorPacker =
    std::function<void(const std::string& movie, const std::string& target, const std::string& player)>;

// Converts every pair of the extraction list, projector to movie, in order.
// A source that is no projector is reported and skipped; a FileError ends the
// run at its pair and reaches the caller unchanged.
void RunExtraction(const JobList& jobs, RunReport& report, const MovieExtractor& extract = ExtractMovie);

// Converts every pair of the packing list, movie to projector, with the
// player at playerPath. Refuses to start while no player is chosen.
void RunPacking(const JobList& jobs, const std::string& playerPath, RunReport& report,
                const ProjectorPacker& pack = PackProjector);

// What the window makes of a run: its status texts in the status line, and
// the message box for each pair skipped and for a missing player.
class StatusReport final : public RunReport {
public:
    enum class Run { Extraction, Packing };

    StatusReport(Run run, Desk& desk, std::function<void(const std::string&)> setStatus);

    void converted(std::size_t pair) override;
    void notAProjector(std::size_t pair) override;
    void noPlayer() override;
    void done() override;

private:
    const char* m_progressText;
    Desk& m_desk;
    std::function<void(const std::string&)> m_setStatus;
};

} // namespace quendrel
