#include "cli/CliApp.h"

#include "cli/Options.h"

#include "CliInfo.h"
#include "CliTexts.h"
#include "CliVersion.h"
#include "jobs/BatchRuns.h"
#include "jobs/CommandLineRuns.h"
#include "jobs/TreeExtraction.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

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

template <typename... T>
UsageProblem problem(fmt::format_string<T...> text, T&&... fields)
{
    return {fmt::format(text, std::forward<T>(fields)...)};
}

// Writes one whole line of the program's.
template <typename... T>
void line(std::ostream& out, fmt::format_string<T...> text, T&&... fields)
{
    out << fmt::format(text, std::forward<T>(fields)...) << '\n';
}

// The usage text, its options from the table.
std::string usage()
{
    std::string text = texts::UsageHead;
    for (const CommandOption& option : OptionTable) {
        std::string names = option.shortName.empty() ? std::string(option.name)
                                                     : fmt::format("{}, {}", option.shortName, option.name);
        if (option.takesValue())
            names = fmt::format("{} {}", names, option.value);
        for (std::size_t i = 0; i < option.help.size(); ++i)
            text += fmt::format("  {:<{}}{}\n", i == 0 ? names : std::string(), texts::UsageHelpColumn - 2,
                                option.help[i]);
    }
    return text + texts::UsageTail;
}

// "--out=" names no folder, yet the parser would take the next word for it;
// "--json=yes" would be a conversion error in the parser's words.
void refuseEmptyOrUnwantedValues(const std::vector<std::string>& words)
{
    for (const auto& word : words) {
        const auto equals = word.find('=');
        if (!word.starts_with("--") || equals == std::string::npos)
            continue;
        const std::string_view name = std::string_view(word).substr(0, equals);
        if (const CommandOption* option = FindOption(name); option && !option->takesValue())
            throw problem(texts::TakesNoValue, fmt::arg("option", name));
        if (equals + 1 == word.size())
            throw problem(texts::NeedsValue, fmt::arg("option", name));
    }
}

// A word the parser did not take: an option that does not exist, or a
// command that does not.
UsageProblem unexpected(const std::string& word)
{
    if (word.starts_with("-"))
        return problem(texts::UnknownOption, fmt::arg("word", word));
    return problem(texts::UnknownCommand, fmt::arg("word", word));
}

// One value at most, and not an empty one. Each option takes at most one
// word, so that one given without its value is seen here, by its count,
// and not taken for a parse error.
std::optional<std::string> valueOf(const CLI::Option* given, const std::vector<std::string>& values)
{
    if (given->count() == 0)
        return std::nullopt;
    if (given->count() > 1)
        throw problem(texts::GivenTwice, fmt::arg("option", given->get_name()));
    if (values.empty() || values.front().empty())
        throw problem(texts::NeedsValue, fmt::arg("option", given->get_name()));
    return values.front();
}

// An option given to a command that has no use for it: "--scan belongs to
// extract and info".
void belongsTo(const CommandOption& option, const CLI::Option* given, const std::string& command)
{
    if (given->count() > 0 && !command.empty() && !option.commands.empty() && !option.belongsTo(command))
        throw problem(texts::BelongsTo, fmt::arg("option", given->get_name()),
                      fmt::arg("commands", fmt::join(option.commands, " and ")));
}

// The names CLI11 takes for an option: "-r,--recursive".
std::string namesOf(const CommandOption& option)
{
    return option.shortName.empty() ? std::string(option.name) : fmt::format("{},{}", option.shortName, option.name);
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
    std::vector<std::string> files;

    // Options may stand before the command or after it, so all of them are
    // the program's, and each command hands on what it does not know. The
    // texts are all ours: the parser's help is off, and what it leaves over
    // is judged below.
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    app.require_subcommand(0, 1);
    std::array<const CLI::Option*, OptionTable.size()> given{};
    std::array<std::vector<std::string>, OptionTable.size()> values;
    std::array<bool, OptionTable.size()> set{};
    for (std::size_t i = 0; i < OptionTable.size(); ++i) {
        const CommandOption& option = OptionTable[i];
        if (option.takesValue())
            given[i] = app.add_option(namesOf(option), values[i])
                           ->expected(0, 1)
                           ->allow_extra_args(false)
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        else
            given[i] = app.add_flag(namesOf(option), set[i]);
    }
    for (std::string_view name : Commands) {
        CLI::App* command = app.add_subcommand(std::string(name));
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
    const auto flag = [&](std::string_view name) {
        return set[static_cast<std::size_t>(FindOption(name) - OptionTable.data())];
    };
    const auto value = [&](std::string_view name) {
        const auto i = static_cast<std::size_t>(FindOption(name) - OptionTable.data());
        return valueOf(given[i], values[i]);
    };

    for (const CLI::App* command : app.get_subcommands()) {
        options.command = command->get_name();
        if (!command->remaining().empty())
            throw unexpected(command->remaining().front());
    }
    options.help = flag("--help");
    options.version = flag("--version");
    if (options.help || options.version)
        return options;
    if (!app.remaining().empty())
        throw unexpected(app.remaining().front());
    for (std::size_t i = 0; i < OptionTable.size(); ++i)
        belongsTo(OptionTable[i], given[i], options.command);

    options.recursive = flag("--recursive");
    options.json = flag("--json");
    options.scan = flag("--scan");
    options.out = value("--out");
    options.player = value("--player");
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
            throw problem(texts::OutNotAFolder, fmt::arg("folder", *options.out));
        case OutFolderState::Missing:
            throw problem(texts::NoOutFolder, fmt::arg("folder", *options.out));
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
        line(m_out, texts::PairLine, fmt::arg("source", m_jobs.sources[pair]),
             fmt::arg("target", m_jobs.targets[pair]));
        m_out << std::flush;
        m_reported = pair + 1;
    }

    void notAProjector(std::size_t pair) override
    {
        line(m_err, texts::NotAProjectorLine, fmt::arg("source", m_jobs.sources[pair]));
        m_err << std::flush;
        m_reported = pair + 1;
        ++m_skipped;
    }

    void noPlayer() override { line(m_err, texts::NoPlayerLine); }
    void done() override {}

    // A file error names the pair it stopped at: the first one not reported.
    void stoppedBy(const FileError& error) const
    {
        if (m_reported < m_jobs.size())
            line(m_err, texts::PairFailedLine, fmt::arg("source", m_jobs.sources[m_reported]),
                 fmt::arg("target", m_jobs.targets[m_reported]), fmt::arg("error", error.withReason()));
        else
            line(m_err, texts::FailedLine, fmt::arg("error", error.withReason()));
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
        line(m_out, texts::PairLine, fmt::arg("source", source), fmt::arg("target", target));
        m_out << std::flush;
        ++m_extracted;
    }

    void notAProjector(const std::string&) override { ++m_notProjectors; }

    void failed(const std::string& source, const std::string& target, const FileError& error) override
    {
        if (!target.empty())
            line(m_err, texts::PairFailedLine, fmt::arg("source", source), fmt::arg("target", target),
                 fmt::arg("error", error.withReason()));
        else
            line(m_err, texts::FailedLine, fmt::arg("error", error.withReason()));
        m_err << std::flush;
        ++m_errors;
    }

    void summary() const
    {
        line(m_err, texts::WalkSummaryLine, fmt::arg("extracted", m_extracted),
             fmt::arg("notProjectors", m_notProjectors), fmt::arg("errors", m_errors));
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
        line(m_out, texts::PairLine, fmt::arg("source", source), fmt::arg("target", target));
        m_out << std::flush;
    }

    void notAProjector(const std::string& source) override
    {
        line(m_err, texts::NotAProjectorLine, fmt::arg("source", source));
        m_err << std::flush;
        m_anyWithout = true;
    }

    void failed(const std::string& source, const std::string& target, const FileError& error) override
    {
        line(m_err, texts::PairFailedLine, fmt::arg("source", source), fmt::arg("target", target),
             fmt::arg("error", error.withReason()));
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
            out << usage();
            return AllConverted;
        }
        if (options.version) {
            line(out, texts::VersionLine, fmt::arg("version", Version));
            return AllConverted;
        }
        check(options);
    } catch (const UsageProblem& problem) {
        line(err, texts::UsageProblemLine, fmt::arg("problem", problem.text));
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
