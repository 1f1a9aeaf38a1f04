#include "CliInfo.h"

#include "CliApp.h"
#include "CliTexts.h"
#include "FileError.h"
#include "FileStream.h"
#include "ProjectorLayout.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>

namespace quendrel::cli {

namespace {

// What info finds in one file.
struct FileInfo {
    std::string path;
    Recognition recognition;
    std::optional<SwfHeader> swf;
    std::string problem;
    std::string error; // the file could not be read; nothing else is known
};

const char* layoutName(ProjectorLayout layout)
{
    switch (layout) {
    case ProjectorLayout::Windows: return texts::LayoutWindows;
    case ProjectorLayout::Linux32: return texts::LayoutLinux32;
    case ProjectorLayout::Linux64: return texts::LayoutLinux64;
    case ProjectorLayout::None: break;
    }
    return texts::LayoutNone;
}

bool isProjector(const FileInfo& info)
{
    return info.recognition.layout != ProjectorLayout::None && !info.recognition.lengthPastStart;
}

FileInfo inspect(const std::string& path)
{
    FileInfo info;
    info.path = path;
    try {
        const InputFile file(path, InputSharing::ShareRead);
        info.recognition = RecogniseProjector(file);
        const Recognition& r = info.recognition;
        if (r.lengthPastStart) {
            info.problem = texts::LengthPastStart;
            return info;
        }
        // A file that is no projector may be a movie itself.
        const bool projector = r.layout != ProjectorLayout::None;
        const std::uint64_t offset = projector ? r.movieOffset : 0;
        const std::uint64_t size = projector ? r.movieSize : file.size();
        info.swf = ReadSwfHeader(file, offset, size);
        if (!info.swf && projector)
            info.problem = texts::MovieNotSwf;
        // Only an uncompressed movie's size can be held against the length
        // its header declares, which counts the movie unpacked.
        if (info.swf && !info.swf->compressed() && info.swf->declaredSize != size)
            info.problem = texts::DamagedDeclares + std::to_string(info.swf->declaredSize)
                           + (projector ? texts::DamagedMovieHolds : texts::DamagedFileHolds) + std::to_string(size);
    } catch (const FileError& error) {
        info.error = error.what();
    }
    return info;
}

void printPlain(const FileInfo& info, std::ostream& out, std::ostream& err)
{
    if (!info.error.empty()) {
        err << info.error << '\n' << std::flush;
        return;
    }
    const Recognition& r = info.recognition;
    out << info.path << texts::PathColon << layoutName(r.layout);
    if (isProjector(info))
        out << texts::InfoPlayer << r.playerSize << texts::InfoMovie << r.movieSize << texts::InfoAt << r.movieOffset;
    if (info.swf)
        out << texts::Comma << info.swf->signature << texts::InfoVersion << info.swf->version << texts::Comma
            << info.swf->declaredSize << texts::InfoDeclared;
    if (!info.problem.empty())
        out << texts::InfoProblem << info.problem;
    out << '\n' << std::flush;
}

void printJson(const FileInfo& info, std::ostream& out)
{
    // In the order a person reads them.
    nlohmann::ordered_json line;
    line[texts::JsonPath] = info.path;
    if (!info.error.empty()) {
        line[texts::JsonError] = info.error;
    } else {
        const Recognition& r = info.recognition;
        line[texts::JsonLayout] = layoutName(r.layout);
        if (isProjector(info)) {
            line[texts::JsonPlayerSize] = r.playerSize;
            line[texts::JsonMovieOffset] = r.movieOffset;
            line[texts::JsonMovieSize] = r.movieSize;
        }
        if (info.swf)
            line[texts::JsonSwf] = {{texts::JsonSignature, info.swf->signature},
                           {texts::JsonVersion, info.swf->version},
                           {texts::JsonDeclaredSize, info.swf->declaredSize}};
        if (!info.problem.empty())
            line[texts::JsonProblem] = info.problem;
    }
    // Paths are bytes to the system and need not be UTF-8; what is not comes
    // out as U+FFFD, so that every line stays valid JSON.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

} // namespace

int runInfo(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& err)
{
    bool unreadable = false;
    for (const auto& path : files) {
        const FileInfo info = inspect(path);
        unreadable = unreadable || !info.error.empty();
        if (json)
            printJson(info, out);
        else
            printPlain(info, out, err);
    }
    return unreadable ? FileFailure : AllConverted;
}

} // namespace quendrel::cli
