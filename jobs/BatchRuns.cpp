/*
 * Runs the two batch conversions over a JobList's source and target pairs by index, telling a
 * RunReport about each pair and the end. StatusReport turns those reports into status captions
 * through its callback and into messages through the Desk.
 */
#include "jobs/BatchRuns.h"

#include "jobs/JobTexts.h"
#include "projector/Projector.h"

#include <utility>

namespace quendrel {

void RunExtraction(const JobList& jobs, RunReport& report, const MovieExtractor& extract)
{
    const std::size_t n = jobs.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Any result other than Extracted is reported as not a projector, and the run goes on to
        // the next pair.
        if (extract(jobs.sources[i], jobs.targets[i]) == ExtractResult::Extracted)
            report.converted(i);
        else
            report.notAProjector(i);
    }
    // An empty list reports nothing, so the status line keeps its previous text.
    if (n > 0)
        report.done();
}

void RunPacking(const JobList& jobs, const std::string& playerPath, RunReport& report,
                const ProjectorPacker& pack)
{
    // Without a player no pair is touched and done is not reported.
    if (playerPath.empty()) {
        report.noPlayer();
        return;
    }
    const std::size_t n = jobs.size();
    for (std::size_t i = 0; i < n; ++i) {
        pack(jobs.sources[i], jobs.targets[i], playerPath);
        report.converted(i);
    }
    // Unlike extraction, done is reported even for an empty list.
    report.done();
}

// The progress text is chosen once, by the kind of run.
StatusReport::StatusReport(Run run, Desk& desk, std::function<void(const std::string&)> setStatus)
    : m_progressText(run == Run::Extraction ? texts::ExtractingStatus : texts::PackingStatus)
    , m_desk(desk)
    , m_setStatus(std::move(setStatus))
{
}

// The pair's index is ignored: every pair sets the same progress text.
void StatusReport::converted(std::size_t) { m_setStatus(m_progressText); }

void StatusReport::notAProjector(std::size_t) { m_desk.showMessage(texts::NotAProjectorMessage); }

void StatusReport::noPlayer() { m_desk.showMessage(texts::NoPlayerMessage); }

void StatusReport::done() { m_setStatus(texts::DoneStatus); }

} // namespace quendrel
