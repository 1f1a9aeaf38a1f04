#include "cli/CliApp.h"

#include "CliInfo.h"
#include "CliTexts.h"
#include "CliVersion.h"
#include "jobs/BatchRuns.h"
#include "jobs/CommandLineRuns.h"
#include "jobs/TreeExtraction.h"

#include <CLI/CLI.hpp>

#include <algorithm>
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
    bool recursive = false;
    bool json = false;
    bool scan = false;
    bool help = false;
    bool version = false;
};

struct UsageProblem {
    std::string text;
};

std::string option(std::string_view name, const char* what)
{
    return texts::OptionPrefix + std::string(name) + what;
}

// The options that take no value.
constexpr std::string_view Flags[] = {"--help", "--version", "--recursive", "--json", "--scan"};

// "--out=" names no folder, yet the parser would take the next word for it;
// "--json=yes" would be a conversion error in the parser's words.
void refuseEmptyOrUnwantedValues(const std::vector<std::string>& words)
{
    for (const auto& word : words) {
        const auto equals = word.find('=');
        if (!word.starts_with("--") || equals == std::string::npos)
            continue;
        const std::string_view name = std::string_view(word).substr(0, equals);
        if (std::find(std::begin(Flags), std::end(Flags), name) != std::end(Flags))
            throw UsageProblem{option(name, texts::TakesNoValue)};
        if (equals + 1 == word.size())
            throw UsageProblem{option(name, texts::NeedsValue)};
    }
}

// A word the parser did not take: an option that does not exist, or a
// command that does not.
UsageProblem unexpected(const std::string& word)
{
    return {(word.starts_with("-") ? texts::UnknownOption : texts::UnknownCommand) + word};
}

// One value at most, and not an empty one. Each option takes at most one
// word, so that one given without its value is seen here, by its count,
// and not taken for a parse error.
std::optional<std::string> valueOf(const CLI::Option* given, const std::vector<std::string>& values)
{
    if (given->count() == 0)
        return std::nullopt;
    if (given->count() > 1)
        throw UsageProblem{option(given->get_name(), texts::GivenTwice)};
    if (values.empty() || values.front().empty())
        throw UsageProblem{option(given->get_name(), texts::NeedsValue)};
    return values.front();
}

// An option given to a command that has no use for it.
void belongsTo(const CLI::Option* given, const std::string& command, std::initializer_list<std::string_view> owners,
               const char* ownersText)
{
    if (given->count() > 0 && !command.empty()
        && std::find(owners.begin(), owners.end(), command) == owners.end())
        throw UsageProblem{given->get_name() + texts::BelongsTo + ownersText};
}

Options parse(const std::vector<std::string>& args)
{
    // Every word after "--" is a file. They are kept from the parser, which
    // hands the words after a "--" that follows a file back to the program
    // level, where no command takes them.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    const std::vector<std::string> words(args.begin(), dashes);
    refuseEmptyOrUnwantedValues(words);

    Options options;
    std::vector<std::string> out, player;
    std::vector<std::string> files;

    // Options may stand before the command or after it, so all of them are
    // the program's, and each command hands on what it does not know. The
    // texts are all ours: the parser's help is off, and what it leaves over
    // is judged below.
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    app.require_subcommand(0, 1);
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    const auto valueOption = [&app](const char* name, std::vector<std::string>& values) {
        return app.add_option(name, values)
            ->expected(0, 1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    const CLI::Option* outGiven = valueOption("--out", out);
    const CLI::Option* playerGiven = valueOption("--player", player);
    const CLI::Option* recursiveGiven = app.add_flag("-r,--recursive", options.recursive);
    const CLI::Option* jsonGiven = app.add_flag("--json", options.json);
    const CLI::Option* scanGiven = app.add_flag("--scan", options.scan);
    for (const char* name : {"extract", "pack", "info"}) {
        CLI::App* command = app.add_subcommand(name);
        command->fallthrough();
        command->allow_extras();
        command->set_help_flag();
        command->add_option("files", files);
    }

    std::vector<const char*> argv{texts::ProgramName};
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        throw UsageProblem{error.what()};
    }

    for (const CLI::App* command : app.get_subcommands()) {
        options.command = command->get_name();
        if (!command->remaining().empty())
            throw unexpected(command->remaining().front());
    }
    if (options.help || options.version)
        return options;
    if (!app.remaining().empty())
        throw unexpected(app.remaining().front());
    belongsTo(playerGiven, options.command, {"pack"}, "pack");
    belongsTo(outGiven, options.command, {"extract", "pack"}, texts::ExtractAndPack);
    belongsTo(recursiveGiven, options.command, {"extract"}, "extract");
    belongsTo(jsonGiven, options.command, {"info"}, "info");
    belongsTo(scanGiven, options.command, {"extract", "info"}, texts::ExtractAndInfo);

    options.out = valueOf(outGiven, out);
    options.player = valueOf(playerGiven, player);
    options.files = std::move(files);
    if (dashes != args.end())
        options.files.insert(options.files.end(), dashes + 1, args.end());
    return options;
}

void check(const Options& options)
{
    if (options.command.empty())
        throw UsageProblem{texts::NoCommand};
    if (options.command == "pack" && !options.player)
        throw UsageProblem{texts::PackNeedsPlayer};
    if (options.files.empty())
        throw UsageProblem{texts::NoFiles};
    if (options.out) {
        switch (OutFolderStateOf(*options.out)) {
        case OutFolderState::Folder:
            break;
        case OutFolderState::NotAFolder:
            throw UsageProblem{texts::OutNotAFolder + *options.out};
        case OutFolderState::Missing:
            throw UsageProblem{texts::NoOutFolder + *options.out};
        }
    }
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
            m_err << m_jobs.sources[m_reported] << texts::PairArrow << m_jobs.targets[m_reported] << texts::PathColon;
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

// A walk's lines: each movie written on out, as the flat run has them; each
// file error on err with its pair, or a folder's with the folder in its text.
class WalkReport final : public TreeReport {
public:
    WalkReport(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    void extracted(const std::string& source, const std::string& target) override
    {
        m_out << source << texts::PairArrow << target << '\n' << std::flush;
        ++m_extracted;
    }

    void notAProjector(const std::string&) override { ++m_notProjectors; }

    void failed(const std::string& source, const std::string& target, const FileError& error) override
    {
        if (!target.empty())
            m_err << source << texts::PairArrow << target << texts::PathColon;
        m_err << error.what() << '\n' << std::flush;
        ++m_errors;
    }

    void summary() const
    {
        m_err << texts::ProgramPrefix << texts::ExtractedCount << m_extracted << texts::NotProjectorsCount
              << m_notProjectors << texts::FileErrorsCount << m_errors << '\n';
    }

    bool anyError() const { return m_errors > 0; }

private:
    std::ostream& m_out;
    std::ostream& m_err;
    std::size_t m_extracted = 0, m_notProjectors = 0, m_errors = 0;
};

int runFlat(const Options& options, std::ostream& out, std::ostream& err)
{
    const bool extracting = options.command == "extract";
    const JobList jobs = extracting ? ExtractionJobs(options.files, options.out)
                                    : PackingJobs(options.files, *options.player, options.out);
    ConsoleReport report(jobs, out, err);
    try {
        if (extracting)
            RunCommandLineExtraction(jobs, report);
        else
            RunCommandLinePacking(jobs, *options.player, report);
    } catch (const FileError& error) {
        report.stoppedBy(error);
        return FileFailure;
    }
    return report.skipped() > 0 ? SomeNotProjectors : AllConverted;
}

// extract --scan without -r: each movie written on out; a file with none on
// err; a file error stops the run at its pair.
class FlatScanReport final : public TreeReport {
public:
    FlatScanReport(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    void extracted(const std::string& source, const std::string& target) override
    {
        m_out << source << texts::PairArrow << target << '\n' << std::flush;
    }

    void notAProjector(const std::string& source) override
    {
        m_err << texts::NotAProjector << source << '\n' << std::flush;
        m_anyWithout = true;
    }

    void failed(const std::string& source, const std::string& target, const FileError& error) override
    {
        m_err << source << texts::PairArrow << target << texts::PathColon << error.what() << '\n';
        m_failed = true;
    }

    int status() const { return m_failed ? FileFailure : m_anyWithout ? SomeNotProjectors : AllConverted; }

private:
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_anyWithout = false, m_failed = false;
};

int runFlatScan(const Options& options, std::ostream& out, std::ostream& err)
{
    FlatScanReport report(out, err);
    RunFlatScan(options.files, options.out, report);
    return report.status();
}

int runWalk(const Options& options, std::ostream& out, std::ostream& err)
{
    WalkReport report(out, err);
    RunTreeExtraction(options.files, options.out, report, TreeRules{.scan = options.scan});
    report.summary();
    return report.anyError() ? FileFailure : AllConverted;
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
        if (options.version) {
            out << texts::VersionPrefix << Version << '\n';
            return AllConverted;
        }
        check(options);
    } catch (const UsageProblem& problem) {
        err << texts::ProgramPrefix << problem.text << texts::SeeHelp << '\n';
        return UsageError;
    }

    if (options.command == "info")
        return runInfo(options.files, {options.json, options.scan}, out, err);
    if (options.recursive)
        return runWalk(options, out, err);
    if (options.scan)
        return runFlatScan(options, out, err);
    return runFlat(options, out, err);
}

} // namespace quendrel::cli
