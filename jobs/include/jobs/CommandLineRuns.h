#pragma once

// The command line's runs over the files it is given, one pair each, under
// the command line's rules (CommandLineRules): every layout, reads shared, no
// target written through a link nor twice in the run.

#include "jobs/BatchRuns.h"
#include "jobs/JobList.h"
#include "jobs/TreeExtraction.h"

#include <optional>
#include <string>
#include <vector>

namespace quendrel {

// What the folder that --out names is, as a place for targets: a folder,
// something else, or nothing.
enum class OutFolderState { Folder, NotAFolder, Missing };
OutFolderState OutFolderStateOf(const std::string& path);

// The pairs of extract: each file with its movie, NAME.swf, beside it or in
// outFolder.
JobList ExtractionJobs(const std::vector<std::string>& files, const std::optional<std::string>& outFolder);
// The pairs of pack: each movie with the projector it becomes on the player,
// named as the player's kind calls for (ProjectorExtensionFor).
JobList PackingJobs(const std::vector<std::string>& files, const std::string& playerPath,
                    const std::optional<std::string>& outFolder);

// RunExtraction over jobs, each source a projector of any layout, a Mac
// bundle included (ExtractAnyMovie).
void RunCommandLineExtraction(const JobList& jobs, RunReport& report);
// RunPacking over jobs onto the player, a Mac one included (PackOntoPlayer).
void RunCommandLinePacking(const JobList& jobs, const std::string& playerPath, RunReport& report);

// extract --scan without -r: every movie in each file, found by its
// signature, written in file order as NAME.swf, NAME-2.swf, ... beside the
// file or in outFolder (WriteEmbeddedMovies), each reported as extracted. A
// file with none, or one that is itself a single movie, is no projector. A
// file error is reported as its pair's failure and ends the run.
void RunFlatScan(const std::vector<std::string>& files, const std::optional<std::string>& outFolder,
                 TreeReport& report);

} // namespace quendrel
