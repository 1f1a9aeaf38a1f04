#include "CliApp.h"

#include "BatchRuns.h"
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

constexpr const char* Usage =
    "Usage:\n"
    "  quendrel-cli extract [--out DIR] PROJECTOR...\n"
    "  quendrel-cli pack --player PLAYER [--out DIR] MOVIE...\n"
    "\n"
    "extract  cuts the movie out of each projector and writes it as .swf\n"
    "pack     writes each movie as a projector (.exe) on the given player\n"
    "\n"
    "Each target lies beside its source, named as the source with its last\n"
    "extension replaced; with --out DIR it goes into DIR. An existing target is\n"
    "replaced, and only once it has been written in full.\n"
    "\n"
    "Options:\n"
    "  --out DIR        write every target into the folder DIR\n"
    "  --player PLAYER  the player program that projectors are built on (pack)\n"
    "  --help           show this text\n"
    "  --               end of options; every following word is a file\n"
    "\n"
    "Exit status: 0 every file converted; 1 some sources were not projectors;\n"
    "2 usage error; 3 a file error stopped the run.\n";

// Windows takes "/" as well as "\\", and scripts pass either; the drive's ":"
// ends a folder too (c:intro.exe).
#ifdef _WIN32
constexpr std::string_view Separators = "\\/";
constexpr std::string_view NameDelimiters = "\\/:";
constexpr char Separator = '\\';
#else
constexpr std::string_view Separators = "/";
constexpr std::string_view NameDelimiters = "/";
constexpr char Separator = '/';
#endif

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

// Reports each pair as the run moves on: the run sets the in-progress status
// after each converted pair and shows the message for each skipped one, in
// the order of the list, so counting them tells which pair it was.
class ConsoleDesk final : public Desk {
public:
    ConsoleDesk(const JobList& jobs, std::ostream& out, std::ostream& err)
        : m_jobs(jobs), m_out(out), m_err(err)
    {
    }

    void showMessage(const std::string& text) override
    {
        if (text == texts::NotAProjectorMessage && m_next < m_jobs.size()) {
            m_err << "not a projector: " << m_jobs.sources[m_next++] << '\n';
            ++m_skipped;
        } else {
            m_err << text << '\n';
        }
    }

    void setStatus(const std::string& text) override
    {
        if ((text == texts::ExtractingStatus || text == texts::PackingStatus) && m_next < m_jobs.size()) {
            m_out << m_jobs.sources[m_next] << " -> " << m_jobs.targets[m_next] << '\n';
            ++m_next;
        }
    }

    std::optional<std::vector<std::string>> chooseFiles(const std::string&) override { return std::nullopt; }
    std::string outputFolderText() override { return {}; }
    bool extractionPageShowing() override { return true; }

    std::size_t skipped() const { return m_skipped; }

private:
    const JobList& m_jobs;
    std::ostream& m_out;
    std::ostream& m_err;
    std::size_t m_next = 0;
    std::size_t m_skipped = 0;
};

// The folder part stays as the user spelled it; only the name changes.
std::string targetFor(const std::string& source, std::string_view extension, const std::optional<std::string>& out)
{
    const std::size_t nameStart = source.find_last_of(NameDelimiters) + 1; // npos + 1 == 0
    const std::string name = NativePaths::ChangeFileExt(std::string_view(source).substr(nameStart), extension);
    if (!out)
        return source.substr(0, nameStart) + name;
    std::string folder = *out;
    if (Separators.find(folder.back()) == std::string_view::npos)
        folder += Separator;
    return folder + name;
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = parse(args);
        if (options.help) {
            out << Usage;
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
        err << "quendrel-cli: " << problem.text << "\n\n" << Usage;
        return UsageError;
    }

    const bool extracting = options.command == "extract";
    JobList jobs;
    for (const auto& file : options.files)
        jobs.append(file, targetFor(file, extracting ? MovieExtension : ProjectorExtension, options.out));

    ConsoleDesk desk(jobs, out, err);
    try {
        if (extracting)
            RunExtraction(jobs, desk);
        else
            RunPacking(jobs, *options.player, desk);
    } catch (const FileError& error) {
        err << error.what() << '\n';
        return FileFailure;
    }
    return desk.skipped() > 0 ? SomeNotProjectors : AllConverted;
}

} // namespace quendrel::cli
