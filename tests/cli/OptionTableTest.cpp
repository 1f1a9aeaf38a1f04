// The man page and the bash completion, held against the command line's
// table of options: an option added, renamed or moved to another command in
// one place and not the other fails here.

#include "cli/Options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using quendrel::cli::Commands;
using quendrel::cli::CommandOption;
using quendrel::cli::OptionTable;

std::string readSource(const std::string& path)
{
    std::ifstream in(std::string(QUENDREL_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of a roff line that are options: "\-\-out" is --out.
std::vector<std::string> optionsIn(const std::string& line)
{
    std::vector<std::string> found;
    static const std::regex option(R"((\\-\\-[a-z]+|\\-[a-z]\b|\\-\\-(?=\s|$)))");
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
        found.push_back(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
    return found;
}

std::set<std::string> wordsOf(const std::string& text)
{
    std::istringstream in(text);
    std::set<std::string> words;
    for (std::string word; in >> word;)
        words.insert(word);
    return words;
}

std::set<std::string> commandsOf(const CommandOption& option)
{
    return {option.commands.begin(), option.commands.end()};
}

TEST(OptionTable, ManPageDescribesEachOptionWithItsValueAndCommands)
{
    const std::string page = readSource("packaging/quendrel-cli.1.in");
    const auto start = page.find(".SH OPTIONS\n");
    ASSERT_NE(start, std::string::npos);
    std::istringstream section(page.substr(start, page.find("\n.SH ", start + 1) - start));
    std::map<std::string, std::pair<std::string, std::string>> items; // name: its line and the one after it
    std::string previous, item;
    for (std::string line; std::getline(section, line); previous = line) {
        if (!item.empty()) {
            items[item].second = line;
            item.clear();
        }
        if (previous != ".TP")
            continue;
        const std::vector<std::string> names = optionsIn(line);
        ASSERT_FALSE(names.empty()) << line;
        item = names.front() == "-r" || names.front() == "-h" ? names.back() : names.front();
        items[item].first = line;
    }
    std::set<std::string> described;
    for (const auto& [name, lines] : items)
        if (name != "--") // the end of options, which is no option
            described.insert(name);
    std::set<std::string> tabled;
    for (const CommandOption& option : OptionTable)
        tabled.insert(std::string(option.name));
    EXPECT_EQ(described, tabled);

    for (const CommandOption& option : OptionTable) {
        SCOPED_TRACE(std::string(option.name));
        const auto& [head, next] = items[std::string(option.name)];
        const std::vector<std::string> names = optionsIn(head);
        std::set<std::string> expected{std::string(option.name)};
        if (!option.shortName.empty())
            expected.insert(std::string(option.shortName));
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << head;
        if (option.takesValue()) {
            std::string value(option.value);
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(head.find("\" " + value), std::string::npos) << head;
        }
        // "(extract, info)": where the page says which commands take it, they
        // are the table's.
        if (next.starts_with(".RB ( ")) {
            std::set<std::string> said;
            static const std::regex word(R"([a-z]+)");
            for (std::sregex_iterator it(next.begin(), next.end(), word), end; it != end; ++it)
                if (it->str() != "RB")
                    said.insert(it->str());
            EXPECT_EQ(said, commandsOf(option)) << next;
        }
    }
}

TEST(OptionTable, CompletionOffersEachCommandItsOptionsAndValuesTheirFiles)
{
    const std::string script = readSource("packaging/quendrel-cli.bash-completion");
    const auto listed = [&](const std::string& key) {
        const std::smatch match = [&] {
            std::smatch m;
            std::regex_search(script, m, std::regex("\\[" + key + "\\]=\"([^\"]*)\""));
            return m;
        }();
        return wordsOf(match.empty() ? std::string() : match[1].str());
    };
    std::smatch commands;
    ASSERT_TRUE(std::regex_search(script, commands, std::regex(R"re(local commands="([^"]*)")re")));
    EXPECT_EQ(wordsOf(commands[1].str()), std::set<std::string>(Commands.begin(), Commands.end()));

    // Each command: every option of its own by each of its names, --help
    // and the end of options. Before any command: every option, and the
    // short names of the commands' options.
    std::set<std::string> beforeCommand{"--"};
    for (std::string_view command : Commands) {
        SCOPED_TRACE(std::string(command));
        std::set<std::string> expected{"--help", "--"};
        for (const CommandOption& option : OptionTable) {
            beforeCommand.insert(std::string(option.name));
            if (!option.belongsTo(command))
                continue;
            expected.insert(std::string(option.name));
            if (!option.shortName.empty()) {
                expected.insert(std::string(option.shortName));
                beforeCommand.insert(std::string(option.shortName));
            }
        }
        EXPECT_EQ(listed(std::string(command)), expected);
    }
    EXPECT_EQ(listed("before-command"), beforeCommand);

    // The options that take a value: each completes its value, and the
    // search for the command steps over it.
    std::set<std::string> valued;
    for (const CommandOption& option : OptionTable)
        if (option.takesValue())
            valued.insert(std::string(option.name));
    std::set<std::string> completed;
    static const std::regex arm(R"(\n\s*(--[a-z]+)\)\n\s*_filedir)");
    for (std::sregex_iterator it(script.begin(), script.end(), arm), end; it != end; ++it)
        completed.insert((*it)[1].str());
    EXPECT_EQ(completed, valued);
    std::smatch skip;
    ASSERT_TRUE(std::regex_search(script, skip, std::regex(R"(\n\s*((?:--[a-z]+ \| )*--[a-z]+)\) \(\(i\+\+\)\) ;;)")));
    std::string names = skip[1].str();
    for (std::size_t at; (at = names.find(" | ")) != std::string::npos;)
        names.replace(at, 3, " ");
    EXPECT_EQ(wordsOf(names), valued);
}

} // namespace
