#pragma once

// How ExtractMovie has to end for a given source, worked out from the bytes
// alone, and a judge that runs it and compares. The sweep in the tests and
// the fuzz target share it, so both hold the code to the same three endings:
// not a projector and no target; extracted, the target holding exactly the M
// bytes before the trailer; or a file error and no target.

#include "Bytes.h"
#include "files/FileError.h"
#include "projector/Projector.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quendrel::test {

struct ExpectedExtraction {
    enum class Ending { NotAProjector, Extracted, LengthPastStart };
    Ending ending = Ending::NotAProjector;
    std::size_t movieOffset = 0;
    std::size_t movieLength = 0;
};

inline ExpectedExtraction expectedExtraction(std::span<const unsigned char> file)
{
    using Ending = ExpectedExtraction::Ending;
    if (file.size() < 8)
        return {Ending::NotAProjector};
    const unsigned char* t = file.data() + file.size() - 8;
    const auto le32 = [](const unsigned char* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    if (le32(t) != 0xFA123456u)
        return {Ending::NotAProjector};
    const std::size_t before = file.size() - 8;
    const std::uint64_t length = le32(t + 4);
    if (length > before)
        return {Ending::LengthPastStart};
    return {Ending::Extracted, before - static_cast<std::size_t>(length), static_cast<std::size_t>(length)};
}

inline const char* endingText(ExpectedExtraction::Ending ending)
{
    switch (ending) {
    case ExpectedExtraction::Ending::NotAProjector: return "not a projector";
    case ExpectedExtraction::Ending::Extracted: return "extracted";
    case ExpectedExtraction::Ending::LengthPastStart: return "error: Stream read error";
    }
    return "?";
}

// Writes `file` as folder/in.exe, extracts it to folder/out.swf and tells what
// went wrong: the empty text when the ending, the target, the source and the
// folder are all as the trailer calls for. The folder is left holding in.exe.
inline std::string judgeExtraction(const std::filesystem::path& folder, std::span<const unsigned char> file)
{
    const auto source = folder / "in.exe";
    const auto target = folder / "out.swf";
    if (!saveBytes(source, Bytes(file.begin(), file.end())))
        return "cannot write the source";
    std::error_code ec;
    std::filesystem::remove(target, ec);

    const ExpectedExtraction expected = expectedExtraction(file);
    std::string ending;
    try {
        ending = ExtractMovie(Utf8FromPath(source), Utf8FromPath(target)) == ExtractResult::Extracted
                     ? "extracted"
                     : "not a projector";
    } catch (const FileError& e) {
        ending = std::string("error: ") + e.what();
    }

    std::string problems;
    const auto problem = [&](const std::string& text) { problems += (problems.empty() ? "" : "; ") + text; };
    if (ending != endingText(expected.ending))
        problem("ended as \"" + ending + "\", not \"" + endingText(expected.ending) + "\"");

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    const bool extracted = expected.ending == ExpectedExtraction::Ending::Extracted;
    const std::vector<std::string> wanted = extracted ? std::vector<std::string>{"in.exe", "out.swf"}
                                                      : std::vector<std::string>{"in.exe"};
    if (names != wanted) {
        std::string listed;
        for (const auto& name : names)
            listed += " " + name;
        problem("folder holds" + listed);
    }

    if (extracted && std::filesystem::exists(target, ec)) {
        const auto movie = file.subspan(expected.movieOffset, expected.movieLength);
        const Bytes written = loadBytes(target).value_or(Bytes{});
        if (written.size() != movie.size())
            problem("target holds " + std::to_string(written.size()) + " bytes, not the " +
                    std::to_string(movie.size()) + " before the trailer");
        else if (!std::equal(written.begin(), written.end(), movie.begin()))
            problem("target's bytes are not the ones before the trailer");
    }
    const Bytes sourceAfter = loadBytes(source).value_or(Bytes{});
    if (!std::equal(sourceAfter.begin(), sourceAfter.end(), file.begin(), file.end()))
        problem("the source changed");

    std::filesystem::remove(target, ec);
    return problems;
}

} // namespace quendrel::test
