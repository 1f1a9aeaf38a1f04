#pragma once

// Every text of the job lists and the batch runs that a user reads, in the
// window's own words (UTF-8).
namespace quendrel::texts {

// The status line during and after a run; each begins with a space.
inline constexpr const char* ExtractingStatus = " 正在转换中...";
inline constexpr const char* PackingStatus = " 正在转换...";
inline constexpr const char* DoneStatus = " 转换完成";

inline constexpr const char* NotAProjectorMessage = "文件类型错误!";
inline constexpr const char* NoPlayerMessage = "请先指定Flash player";

// Open dialog filters, "Description|*.Ext"; the pattern matches without
// regard to case on every platform.
inline constexpr const char* ProjectorFilter = "Exe格式Flash|*.Exe";
inline constexpr const char* MovieFilter = "Swf格式Flash|*.Swf";
inline constexpr const char* PlayerFilter = "Flash Player|*.exe";

inline constexpr const char* RetargetWarning = "在设置此路径之前，请确保此路径真的存在，否则可能会导致错误!";
// The example of a good output folder, in each platform's form; both end
// with a space.
inline constexpr const char* WindowsFolderExample = "请正确设置存放路径，如d:\\myflash\\ ";
inline constexpr const char* PosixFolderExample = "请正确设置存放路径，如/home/myflash/ ";

} // namespace quendrel::texts
