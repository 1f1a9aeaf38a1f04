#include "form/Drops.h"

#include "files/FileError.h"
#include "jobs/FileFilter.h"
#include "form/Layout.h"
#include "jobs/PathRules.h"
#include "files/Utf8Path.h"

#ifdef _WIN32
#include "files/WinApi.h"
#endif

#include <algorithm>
#include <filesystem>

namespace quendrel {

namespace fs = std::filesystem;

namespace {

// What the open dialog leaves out of a folder's listing: on Windows the
// files marked hidden, elsewhere the names that begin with a dot (a Mac's
// "._intro.swf" beside "intro.swf", say).
bool isHidden(const fs::directory_entry& entry, const std::string& name)
{
#ifdef _WIN32
    (void)name;
    const DWORD attributes = ::GetFileAttributesW(entry.path().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
    (void)entry;
    return name.starts_with('.');
#endif
}

std::vector<std::string> filesIn(const std::string& folder, const FileFilter& filter)
{
    std::error_code error;
    fs::directory_iterator entries(PathFromUtf8(folder), error);
    if (error)
        throw FileError::cannotOpenFolder(folder, error);
    std::vector<std::string> names;
    // A failing step ends the listing with error set.
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        std::error_code typeError;
        // Symlinks to files show in the dialog as the files they name.
        if (!entries->is_regular_file(typeError))
            continue;
        std::string name = Utf8FromPath(entries->path().filename());
        if (filter.matches(name) && !isHidden(*entries, name))
            names.push_back(std::move(name));
    }
    if (error)
        throw FileError::cannotOpenFolder(folder, error);
    std::sort(names.begin(), names.end());
    std::vector<std::string> files;
    files.reserve(names.size());
    for (const std::string& name : names)
        files.push_back(NativePaths::Join(folder, name));
    return files;
}

} // namespace

bool TakesDrops(std::string_view page) { return page == ExtractionPage || page == PackingPage; }

std::vector<std::string> DroppedFiles(const std::vector<std::string>& paths, std::string_view filterText)
{
    const FileFilter filter = FileFilter::parse(filterText);
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_directory(PathFromUtf8(path), error)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> inside = filesIn(path, filter);
        files.insert(files.end(), std::make_move_iterator(inside.begin()), std::make_move_iterator(inside.end()));
    }
    return files;
}

} // namespace quendrel
