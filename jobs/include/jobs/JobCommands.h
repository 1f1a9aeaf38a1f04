#pragma once

#include "jobs/Desk.h"
#include "jobs/JobList.h"

#include <string>
#include <vector>

namespace quendrel {

// Appends the projectors the user chooses to the extraction list, each with
// its movie beside it as target.
void AddProjectors(JobList& extraction, Desk& desk);

// Appends the movies the user chooses to the packing list, each with its
// projector beside it as target.
void AddMovies(JobList& packing, Desk& desk);

// What AddProjectors and AddMovies do with the paths chosen in the dialog,
// for paths chosen another way (files dropped on the window): each is
// appended in its order, with its target beside it.
void AddProjectorPaths(JobList& extraction, const std::vector<std::string>& paths);
void AddMoviePaths(JobList& packing, const std::vector<std::string>& paths);

// Lets the user choose the player; true when one was chosen, so that the
// window can enable packing. A cancelled dialog keeps the old player.
bool ChoosePlayer(std::string& playerPath, Desk& desk);

void ClearExtractionJobs(JobList& extraction);
// The player stays chosen.
void ClearPackingJobs(JobList& packing);

// Moves every target of jobs into the output folder, after a warning, once
// the folder's text passes the platform's test. The window hands in the list
// of the page showing ("Exe --> Swf": the extraction list; otherwise the
// packing list).
void RetargetJobs(JobList& jobs, Desk& desk);

} // namespace quendrel
