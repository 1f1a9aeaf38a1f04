#pragma once

#include "Desk.h"
#include "JobList.h"

#include <string>

namespace quendrel {

namespace texts {
// Open dialog filters, "Description|*.Ext"; the pattern matches without
// regard to case on every platform.
inline constexpr const char* ProjectorFilter = "Exe格式Flash|*.Exe";
inline constexpr const char* MovieFilter = "Swf格式Flash|*.Swf";
inline constexpr const char* PlayerFilter = "Flash Player|*.exe";
inline constexpr const char* RetargetWarning = "在设置此路径之前，请确保此路径真的存在，否则可能会导致错误!";
} // namespace texts

// Appends the projectors the user chooses to the extraction list, each with
// its movie beside it as target.
void AddProjectors(JobList& extraction, Desk& desk);

// Appends the movies the user chooses to the packing list, each with its
// projector beside it as target.
void AddMovies(JobList& packing, Desk& desk);

// Lets the user choose the player; true when one was chosen, so that the
// window can enable packing. A cancelled dialog keeps the old player.
bool ChoosePlayer(std::string& playerPath, Desk& desk);

void ClearExtractionJobs(JobList& extraction);
// The player stays chosen.
void ClearPackingJobs(JobList& packing);

// Moves every target of the list of the page showing ("Exe --> Swf": the
// extraction list; otherwise the packing list) into the output folder.
void RetargetJobs(JobList& extraction, JobList& packing, Desk& desk);

} // namespace quendrel
