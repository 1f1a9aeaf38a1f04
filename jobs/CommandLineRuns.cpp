/*
 * Builds source-to-target job lists for command-line use and runs extraction, packing and a flat
 * signature scan over them. Each run function makes its own TargetLedger and hands it to
 * CommandLineRules, so the rules of one run share one ledger that lives only for that call.
 * Targets come from TargetFor, given the extension and the optional output folder.
 */
#include "jobs/CommandLineRuns.h"

#include "jobs/EmbeddedMovies.h"
#include "jobs/PathRules.h"
#include "files/FileError.h"
#include "files/InputFile.h"
#include "files/TargetLedger.h"
#include "files/Utf8Path.h"
#include "projector/AnyProjector.h"

#include <filesystem>
#include <system_error>

namespace quendrel {

namespace {

JobList jobsOf(const std::vector<std::string>& files, std::string_view extension,
               const std::optional<std::string>& outFolder)
{
    JobList jobs;
    for (const auto& file : files)
        jobs.append(file, TargetFor<NativePaths>(file, extension, outFolder));
    return jobs;
}

} // namespace

OutFolderState OutFolderStateOf(const std::string& path)
{
    std::error_code ec;
    // With an error_code, a failed status yields a type that is neither a directory nor existing,
    // so an unreadable path reports Missing instead of throwing.
    const std::filesystem::file_status out = std::filesystem::status(PathFromUtf8(path), ec);
    if (std::filesystem::is_directory(out))
        return OutFolderState::Folder;
    return std::filesystem::exists(out) ? OutFolderState::NotAFolder : OutFolderState::Missing;
}

JobList ExtractionJobs(const std::vector<std::string>& files, const std::optional<std::string>& outFolder)
{
    return jobsOf(files, MovieExtension, outFolder);
}

JobList PackingJobs(const std::vector<std::string>& files, const std::string& playerPath,
                    const std::optional<std::string>& outFolder)
{
    // The projector's extension follows the kind of player the path names.
    return jobsOf(files, ProjectorExtensionFor(PlayerKindOf(playerPath)), outFolder);
}

void RunCommandLineExtraction(const JobList& jobs, RunReport& report)
{
    TargetLedger written;
    // The rules keep a pointer to the ledger; the lambda below borrows the rules and runs only
    // inside RunExtraction, so both locals outlive every use.
    const ConversionRules rules = CommandLineRules(&written);
    RunExtraction(jobs, report, [&rules](const std::string& source, const std::string& target) {
        return ExtractAnyMovie(source, target, rules);
    });
}

void RunCommandLinePacking(const JobList& jobs, const std::string& playerPath, RunReport& report)
{
    TargetLedger written;
    const ConversionRules rules = CommandLineRules(&written);
    RunPacking(jobs, playerPath, report,
               [&rules](const std::string& movie, const std::string& target, const std::string& player) {
                   PackOntoPlayer(movie, target, player, rules);
               });
}

void RunFlatScan(const std::vector<std::string>& files, const std::optional<std::string>& outFolder,
                 TreeReport& report)
{
    TargetLedger written;
    const ConversionRules rules = CommandLineRules(&written);
    for (const std::string& source : files) {
        // Set before the file is opened, so an error before any movie is found still reports a
        // target.
        std::string target = TargetFor<NativePaths>(source, MovieExtension, outFolder);
        std::size_t movies = 0;
        try {
            const InputFile input(source, rules.sharing);
            // No movies found beforehand, and a scan of the whole file from offset 0; each movie's
            // numbered extension gives it its own target.
            movies = WriteEmbeddedMovies(input, {}, 0, [&](const FoundMovie& movie, const std::string& extension) {
                target = TargetFor<NativePaths>(source, extension, outFolder);
                WriteRegion(input, movie.offset, movie.facts.extent, target, rules.forPair(source));
                report.extracted(source, target);
            });
        } catch (const FileError& error) {
            report.failed(source, target, error);
            // The report gets the error with the last target tried, and the function returns, so
            // later files in the list are not scanned.
            return;
        }
        if (movies == 0)
            report.notAProjector(source);
    }
}

} // namespace quendrel
