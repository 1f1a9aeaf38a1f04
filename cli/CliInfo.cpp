/*
 * Turns what is learned about each file into the info command's output, either plain lines or one
 * JSON object per line. runInfo takes the files in order: without scan it calls DescribeFile and
 * prints one line per file; with scan, ScanFile calls back for each movie found and each gets its
 * own line at once. problemOf and movieProblem pick a single problem text, which the plain and
 * JSON forms share. A file that cannot be read makes the status FileFailure, but the loop carries
 * on with the next file.
 */
#include "CliInfo.h"

#include "cli/CliApp.h"
#include "CliTexts.h"
#include "jobs/FileDescription.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>

namespace quendrel::cli {

namespace {

using Json = nlohmann::ordered_json;

const char* layoutName(ProjectorLayout layout)
{
    switch (layout) {
    case ProjectorLayout::Windows: return texts::LayoutWindows;
    case ProjectorLayout::Linux32: return texts::LayoutLinux32;
    case ProjectorLayout::Linux64: return texts::LayoutLinux64;
    // None, and any value the switch does not list, give LayoutNone.
    case ProjectorLayout::None: break;
    }
    return texts::LayoutNone;
}

const char* compressionName(Compression compression)
{
    switch (compression) {
    case Compression::Zlib: return texts::CompressionZlib;
    case Compression::Lzma: return texts::CompressionLzma;
    // As with layouts, None and any unlisted value fall through to CompressionNone.
    case Compression::None: break;
    }
    return texts::CompressionNone;
}

// What is wrong with a movie, in words; empty when nothing is. inFile: the
// movie is the file itself, not a projector's part of it.
std::string movieProblem(const MovieFacts& movie, bool inFile)
{
    const std::uint32_t declared = movie.header.declaredSize;
    const bool compressed = movie.header.compressed();
    // The words for the measured size: a compressed movie "unpacks to" it, an uncompressed one is
    // held by the file itself or by the projector's movie part.
    const char* holds = compressed ? texts::UnpacksTo : inFile ? texts::FileHolds : texts::MovieHolds;
    switch (movie.state) {
    case MovieState::Complete:
        return {};
    case MovieState::Truncated:
        // The size was reached but the data still ends early: with 300 declared and 300 unpacked,
        // no numbers would explain anything, so a plain text is used.
        if (movie.unpacked >= movie.header.declaredSize)
            return texts::DataCutShort;
        return fmt::format(texts::Truncated, fmt::arg("declared", declared), fmt::arg("holds", holds),
                           fmt::arg("size", movie.unpacked));
    case MovieState::LongerThanDeclared:
        // An uncompressed movie reports both sizes; a compressed one either unpacked past its
        // declared size or has bytes after its compressed data.
        if (!compressed)
            return fmt::format(texts::LongerThanDeclared, fmt::arg("declared", declared), fmt::arg("holds", holds),
                               fmt::arg("size", movie.unpacked));
        if (movie.unpackedMore)
            return fmt::format(texts::UnpacksToMore, fmt::arg("declared", declared));
        return fmt::format(texts::BytesFollowData, fmt::arg("size", movie.bytesAfterData));
    case MovieState::NoEndTag:
        switch (movie.tagsEnd) {
        case TagStreamEnd::EarlyEndTag:
            // before counts the bytes from the early end tag to the declared end: declared 300
            // with the tag at 250 gives 50.
            return fmt::format(texts::EarlyEndTag, fmt::arg("at", movie.tagsEndAt),
                               fmt::arg("before", movie.header.declaredSize - movie.tagsEndAt));
        case TagStreamEnd::TagPastEnd:
            // Without a frame header, the tag that ran past the end is the frame header itself.
            if (!movie.frame)
                return texts::FrameHeaderPastEnd;
            return fmt::format(texts::TagPastEnd, fmt::arg("at", movie.tagsEndAt));
        // Any other end state means the tags filled the movie and none was an end tag.
        default:
            return texts::TagsFillWithoutOne;
        }
    case MovieState::Undecodable:
        return movie.header.compression() == Compression::Lzma ? texts::LzmaDamaged : texts::ZlibDamaged;
    case MovieState::Undecided:
        // Shifting by 20 gives the kept window in units of 2^20 bytes, next to the dictionary size
        // the movie asks for.
        return fmt::format(texts::LzmaUndecided, fmt::arg("kept", MaxLzmaWindow >> 20),
                           fmt::arg("dictionary", movie.lzmaDictionary));
    }
    return {};
}

// What is wrong with the file, in words; empty when nothing is.
std::string problemOf(const FileDescription& d)
{
    // The order sets which problem wins: a length past the start first, then the movie's own
    // problem, then a movie that is not SWF.
    if (d.recognition.lengthPastStart)
        return texts::LengthPastStart;
    if (d.movie)
        return movieProblem(*d.movie, d.movieIsTheFile());
    if (d.movieNotSwf())
        return texts::MovieNotSwf;
    return {};
}

// A number as JSON has it: whole numbers without a fraction.
Json jsonNumber(double value)
{
    // Whole values below 9e15 are exact in a double and fit int64, so 550.0 is written as 550
    // while 27.55 stays a double.
    if (value == std::trunc(value) && std::abs(value) < 9e15)
        return static_cast<std::int64_t>(value);
    return value;
}

// The shortest text that reads back as the same number: 550, 27.55, 29.96875.
std::string plainNumber(double value)
{
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back to the same double, and 32
    // bytes holds any of them.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

Json swfObject(const SwfHeader& header)
{
    return {{texts::JsonSignature, header.signature},
            {texts::JsonVersion, header.version},
            {texts::JsonDeclaredSize, header.declaredSize}};
}

// The fields that follow today's: compression, the frame header's four
// when it was read, whether the movie is complete (null when that cannot
// be decided).
void addMovieFields(Json& line, const MovieFacts& movie)
{
    // Compression is always written, "none" included.
    line[texts::JsonCompression] = compressionName(movie.header.compression());
    if (movie.frame) {
        line[texts::JsonWidth] = jsonNumber(movie.frame->width());
        line[texts::JsonHeight] = jsonNumber(movie.frame->height());
        line[texts::JsonFrameRate] = jsonNumber(movie.frame->frameRate());
        line[texts::JsonFrameCount] = movie.frame->count;
    }
    // An undecided movie gets null; every other state gets true or false.
    if (movie.state == MovieState::Undecided)
        line[texts::JsonComplete] = nullptr;
    else
        line[texts::JsonComplete] = movie.complete();
}

// What a movie holds, and its problem, as its line ends: ", FWS version 10,
// 300 bytes declared, uncompressed, 550 x 400, 24 fps, 1 frame, complete",
// or the same ending in "; PROBLEM".
std::string movieDetails(const MovieFacts& movie, const std::string& problem)
{
    const SwfHeader& header = movie.header;
    std::string details = fmt::format(
        texts::InfoSwf, fmt::arg("signature", header.signature), fmt::arg("version", header.version),
        fmt::arg("declared", header.declaredSize),
        fmt::arg("compression", header.compressed() ? compressionName(header.compression()) : texts::Uncompressed));
    if (movie.frame)
        details += fmt::format(texts::InfoFrame, fmt::arg("width", plainNumber(movie.frame->width())),
                               fmt::arg("height", plainNumber(movie.frame->height())),
                               fmt::arg("rate", plainNumber(movie.frame->frameRate())),
                               fmt::arg("count", movie.frame->count),
                               fmt::arg("frames", movie.frame->count == 1 ? texts::Frame : texts::Frames));
    // InfoComplete and the problem are appended one after the other, and the problem goes last.
    if (movie.complete())
        details += texts::InfoComplete;
    if (!problem.empty())
        details += fmt::format(texts::InfoProblem, fmt::arg("problem", problem));
    return details;
}

// Paths are bytes to the system and need not be UTF-8; what is not comes out
// as U+FFFD, so that every line stays valid JSON.
void printJsonLine(const Json& line, std::ostream& out)
{
    // An indent of -1 keeps the object on one line; bytes that are not valid UTF-8 are replaced,
    // not thrown on.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

void printPlain(const FileDescription& info, std::ostream& out, std::ostream& err)
{
    // An unreadable file gets only its error line, on err, and nothing on out.
    if (info.error) {
        err << fmt::format(texts::InfoErrorLine, fmt::arg("error", info.error->withReason())) << '\n' << std::flush;
        return;
    }
    const std::string problem = problemOf(info);
    const Recognition& r = info.recognition;
    std::string details;
    if (r.isSigned)
        details += texts::InfoSigned;
    if (info.isProjector())
        details += fmt::format(texts::InfoProjector, fmt::arg("player", r.playerSize), fmt::arg("movie", r.movieSize),
                               fmt::arg("offset", r.movieOffset));
    if (info.macMovieSize)
        details += fmt::format(texts::InfoMacMovie, fmt::arg("size", *info.macMovieSize));
    if (info.movie)
        details += movieDetails(*info.movie, problem);
    else if (!problem.empty())
        details += fmt::format(texts::InfoProblem, fmt::arg("problem", problem));
    // A Mac file is labelled as Mac whatever layout recognition found.
    out << fmt::format(texts::InfoLine, fmt::arg("path", info.path),
                       fmt::arg("layout", info.isMac() ? texts::LayoutMac : layoutName(r.layout)),
                       fmt::arg("details", details))
        << '\n'
        << std::flush;
}

void printJson(const FileDescription& info, std::ostream& out)
{
    // In the order a person reads them.
    Json line;
    line[texts::JsonPath] = info.path;
    // In JSON the error is written on out as the file's own line, unlike the plain form, which
    // writes it on err.
    if (info.error) {
        line[texts::JsonError] = info.error->withReason();
    } else {
        const Recognition& r = info.recognition;
        const std::string problem = problemOf(info);
        line[texts::JsonLayout] = info.isMac() ? texts::LayoutMac : layoutName(r.layout);
        if (info.isProjector()) {
            line[texts::JsonPlayerSize] = r.playerSize;
            line[texts::JsonMovieOffset] = r.movieOffset;
            line[texts::JsonMovieSize] = r.movieSize;
        }
        // This shares its key with the projector's movie size; set later, it replaces that value
        // and keeps the key's place.
        if (info.macMovieSize)
            line[texts::JsonMovieSize] = *info.macMovieSize;
        if (r.isSigned)
            line[texts::JsonSigned] = true;
        if (info.movie)
            line[texts::JsonSwf] = swfObject(info.movie->header);
        if (!problem.empty())
            line[texts::JsonProblem] = problem;
        // The movie fields come after the problem, so they end the object.
        if (info.movie)
            addMovieFields(line, *info.movie);
    }
    printJsonLine(line, out);
}

// info --scan: a line for each movie as soon as it is found. False when the
// file could not be read to its end.
bool scanFile(const std::string& path, bool json, std::ostream& out, std::ostream& err)
{
    std::size_t found = 0;
    try {
        // Called for each movie as the scan finds it; its line is flushed before the scan goes on.
        ScanFile(path, [&](const FoundMovie& movie) {
            ++found;
            // false: a scanned movie is always part of the file, never the file itself.
            const std::string problem = movieProblem(movie.facts, false);
            if (json) {
                Json line;
                line[texts::JsonPath] = path;
                line[texts::JsonMovieOffset] = movie.offset;
                line[texts::JsonMovieSize] = movie.facts.extent;
                line[texts::JsonSwf] = swfObject(movie.facts.header);
                if (!problem.empty())
                    line[texts::JsonProblem] = problem;
                addMovieFields(line, movie.facts);
                printJsonLine(line, out);
            } else {
                out << fmt::format(texts::ScanLine, fmt::arg("path", path), fmt::arg("offset", movie.offset),
                                   fmt::arg("size", movie.facts.extent),
                                   fmt::arg("details", movieDetails(movie.facts, problem)))
                    << '\n'
                    << std::flush;
            }
        });
    } catch (const FileError& error) {
        // Lines for movies found before the error were already printed; the error line follows
        // them.
        if (json)
            printJsonLine(Json{{texts::JsonPath, path}, {texts::JsonError, error.withReason()}}, out);
        else
            err << fmt::format(texts::InfoErrorLine, fmt::arg("error", error.withReason())) << '\n' << std::flush;
        return false;
    }
    // A file read to its end without a movie still gets a line, on out, and is not counted as
    // unreadable.
    if (found == 0) {
        if (json)
            printJsonLine(Json{{texts::JsonPath, path}, {texts::JsonProblem, texts::NoMovieFound}}, out);
        else
            out << fmt::format(texts::NoMovieFoundLine, fmt::arg("path", path)) << '\n' << std::flush;
    }
    return true;
}

} // namespace

int runInfo(const std::vector<std::string>& files, InfoOptions options, std::ostream& out, std::ostream& err)
{
    bool unreadable = false;
    for (const auto& path : files) {
        if (options.scan) {
            // scanFile is called before the or, so every file is scanned even after an earlier one
            // failed.
            unreadable = !scanFile(path, options.json, out, err) || unreadable;
            continue;
        }
        const FileDescription info = DescribeFile(path);
        unreadable = unreadable || info.error;
        if (options.json)
            printJson(info, out);
        else
            printPlain(info, out, err);
    }
    // One unreadable file is enough for FileFailure; problems found inside movies do not change
    // the status.
    return unreadable ? FileFailure : AllConverted;
}

} // namespace quendrel::cli
