#pragma once

#include "Desk.h"
#include "JobList.h"

#include <string>

namespace quendrel {

namespace texts {
inline constexpr const char* ExtractingStatus = " 正在转换中...";
inline constexpr const char* PackingStatus = " 正在转换...";
inline constexpr const char* DoneStatus = " 转换完成";
inline constexpr const char* NotAProjectorMessage = "文件类型错误!";
inline constexpr const char* NoPlayerMessage = "请先指定Flash player";
} // namespace texts

// Converts every pair of the extraction list, projector to movie, in order.
// A source that is no projector is reported and skipped; a FileError ends the
// run at its pair and reaches the caller unchanged.
void RunExtraction(const JobList& jobs, Desk& desk);

// Converts every pair of the packing list, movie to projector, with the
// player at playerPath. Refuses to start while no player is chosen.
void RunPacking(const JobList& jobs, const std::string& playerPath, Desk& desk);

} // namespace quendrel
