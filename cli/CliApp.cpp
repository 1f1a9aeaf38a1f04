#include "CliApp.h"

#include "BatchRuns.h"
#include "CliTexts.h"
#include "FileError.h"
#include "PathRules.h"
#include "Utf8Path.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

namespace quendrel::cli {

namespace {

struct Options {
    std::string command;
    std::optional<std::string> out;
    std::optional<std::string> player;
    std::vector<std::string> files;
    bool help = false;
};

struct UsageProblem {
    std::string text;
};

Options parse(const std::vector<std::string>& args)
{
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (options.command.empty() && !optionsEnded)
                options.command = arg;
            else
                options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        const auto takeValue = [&](std::string_view name, std::optional<std::string>& into) {
            std::string value;
            if (arg == name) {
                if (i + 1 >= args.size())
                    throw UsageProblem{"option " + std::string(name) + " needs a value"};
                value = args[++i];
            } else {
                value = arg.substr(name.size() + 1);
            }
            if (value.empty())
                throw UsageProblem{"option " + std::string(name) + " needs a value"};
            if (into)
                throw UsageProblem{"option " + std::string(name) + " given twice"};
            into = value;
        };
        if (arg == "--out" || arg.starts_with("--out="))
            takeValue("--out", options.out);
        else if (arg == "--player" || arg.starts_with("--player="))
            takeValue("--player", options.player);
        else
            throw UsageProblem{"unknown option " + arg};
    }
    return options;
}

// Each pair converted is a line on out, sent before the next pair starts, so
// that a long batch shows its progress and an interrupted one leaves a record
// of every pair that was done.
class ConsoleReport final : public RunReport {
public:
    ConsoleReport(const JobList& jobs, std::ostream& out, std::ostream& err) : m_jobs(jobs), m_out(out), m_err(err) {}

    void converted(std::size_t pair) override
    {
        m_out << m_jobs.sources[pair] << texts::PairArrow << m_jobs.targets[pair] << '\n' << std::flush;
        m_reported = pair + 1;
    }

    void notAProjector(std::size_t pair) override
    {
        m_err << texts::NotAProjector << m_jobs.sources[pair] << '\n' << std::flush;
        m_reported = pair + 1;
        ++m_skipped;
    }

    void noPlayer() override { m_err << texts::ProgramPrefix << texts::NoPlayer << '\n'; }
    void done() override {}

    // A file error names the pair it stopped at: the first one not reported.
    void stoppedBy(const FileError& error) const
    {
        if (m_reported < m_jobs.size())
            m_err << m_jobs.sources[m_reported] << texts::PairArrow << m_jobs.targets[m_reported] << ": ";
        m_err << error.what() << '\n';
    }

    std::size_t skipped() const { return m_skipped; }

private:
    const JobList& m_jobs;
    std::ostream& m_out;
    std::ostream& m_err;
    std::size_t m_reported = 0;
    std::size_t m_skipped = 0;
};

// The folder part stays as the user spelled it; only the name changes.
std::string targetFor(const std::string& source, std::string_view extension, const std::optional<std::string>& out)
{
    const std::size_t nameStart = NativePaths::NameStart(source);
    const std::string name = NativePaths::ChangeFileExt(std::string_view(source).substr(nameStart), extension);
    return out ? NativePaths::Join(*out, name) : source.substr(0, nameStart) + name;
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = parse(args);
        if (options.help) {
            out << texts::Usage;
            return AllConverted;
        }
        if (options.command.empty())
            throw UsageProblem{"no command given"};
        if (options.command != "extract" && options.command != "pack")
            throw UsageProblem{"unknown command " + options.command};
        if (options.command == "extract" && options.player)
            throw UsageProblem{"--player belongs to pack"};
        if (options.command == "pack" && !options.player)
            throw UsageProblem{"pack needs --player PLAYER"};
        if (options.files.empty())
            throw UsageProblem{"no files given"};
        std::error_code ec;
        if (options.out && !std::filesystem::is_directory(PathFromUtf8(*options.out), ec))
            throw UsageProblem{"output folder does not exist: " + *options.out};
    } catch (const UsageProblem& problem) {
        err << texts::ProgramPrefix << problem.text << "\n\n" << texts::Usage;
        return UsageError;
    }

    const bool extracting = options.command == "extract";
    JobList jobs;
    for (const auto& file : options.files)
        jobs.append(file, targetFor(file, extracting ? MovieExtension : ProjectorExtension, options.out));

    ConsoleReport report(jobs, out, err);
    try {
        if (extracting)
            RunExtraction(jobs, report);
        else
            RunPacking(jobs, *options.player, report);
    } catch (const FileError& error) {
        report.stoppedBy(error);
        return FileFailure;
    }
    return report.skipped() > 0 ? SomeNotProjectors : AllConverted;
}

} // namespace quendrel::cli
