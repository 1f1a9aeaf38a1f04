// The man page and the bash completion, held against the command line's
// table of options: an option added, renamed or moved to another command in
// one place and not the other fails here.

#include "cli/Options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

// The words of a roff line that are options: "\-\-out" is --out, "\-r"
// is -r, and "\-\-" alone the end of options.
std::vector<std::string> optionsIn(const std::string& line)
{
    std::vector<std::string> found;
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
        std::string option = "-";
        at += 2;
        if (line.compare(at, 2, "\\-") == 0) {
            option += '-';
            at += 2;
        }
        const std::size_t start = at;
        while (at < line.size() && lower(line[at]))
            ++at;
        option += line.substr(start, at - start);
        // A short option is one letter; "\-\-" stands alone.
        if ((option.size() == 2 && option != "--") || (option.size() > 2 && option[1] == '-')
            || (option == "--" && (at == line.size() || line[at] == ' ')))
            found.push_back(option);
    }
    return found;
}

// The lower-case words of a line.
std::vector<std::string> lowerWordsOf(const std::string& line)
{
    std::vector<std::string> words(1);
    for (char c : line) {
        if (c >= 'a' && c <= 'z')
            words.back() += c;
        else if (!words.back().empty())
            words.emplace_back();
    }
    if (words.back().empty())
        words.pop_back();
    return words;
}

// The text between the first `open` after `from` and the `close` after it.
std::string between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t from = 0)
{
    const std::size_t start = text.find(open, from);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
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
            for (const std::string& word : lowerWordsOf(next.substr(4)))
                said.insert(word);
            EXPECT_EQ(said, commandsOf(option)) << next;
        }
    }
}

TEST(OptionTable, CompletionOffersEachCommandItsOptionsAndValuesTheirFiles)
{
    const std::string script = readSource("packaging/quendrel-cli.bash-completion");
    const auto listed = [&](const std::string& key) { return wordsOf(between(script, "[" + key + "]=\"", "\"")); };
    EXPECT_EQ(wordsOf(between(script, "local commands=\"", "\"")),
              std::set<std::string>(Commands.begin(), Commands.end()));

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
    // The arms of "case $prev in": "--out)" and the lines up to ";;".
    std::set<std::string> completed;
    const std::string arms = between(script, "case $prev in", "esac");
    std::istringstream armLines(arms);
    for (std::string line; std::getline(armLines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 2, "--") == 0 && line.back() == ')')
            completed.insert(line.substr(start, line.size() - 1 - start));
    }
    EXPECT_EQ(completed, valued);
    // The loop that finds the command: "--out | --player) ((i++)) ;;".
    const std::string loop = between(script, "for ((i = 1;", "done");
    std::istringstream loopLines(loop);
    std::set<std::string> skipped;
    for (std::string line; std::getline(loopLines, line);)
        if (line.find("((i++))") != std::string::npos) {
            std::istringstream words(line.substr(0, line.find(')')));
            for (std::string word; words >> word;)
                if (word != "|")
                    skipped.insert(word);
        }
    EXPECT_EQ(skipped, valued);
}

} // namespace
