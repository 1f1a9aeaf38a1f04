#pragma once

// The command line's options, once: the parser, the check of which command
// an option belongs to and the usage text are made from this table, and the
// tests hold the man page and the bash completion against it.

#include <array>
#include <span>
#include <string_view>

namespace quendrel::cli {

inline constexpr std::array<std::string_view, 3> Commands = {"extract", "pack", "info"};

struct CommandOption {
    std::string_view name;      // "--recursive"
    std::string_view shortName; // "-r", or none
    std::string_view value;     // what it takes ("DIR"), or none: a flag
    // The commands it belongs to; none: it stands alone (--help, --version).
    std::span<const std::string_view> commands;
    // Its lines in the usage text, each at most 56 characters.
    std::span<const std::string_view> help;

    bool takesValue() const noexcept { return !value.empty(); }
    bool belongsTo(std::string_view command) const noexcept
    {
        for (std::string_view owner : commands)
            if (owner == command)
                return true;
        return false;
    }
};

namespace options {

inline constexpr std::string_view ExtractAndPack[] = {"extract", "pack"};
inline constexpr std::string_view Pack[] = {"pack"};
inline constexpr std::string_view Extract[] = {"extract"};
inline constexpr std::string_view Info[] = {"info"};
inline constexpr std::string_view ExtractAndInfo[] = {"extract", "info"};

inline constexpr std::string_view OutHelp[] = {"write every target into the folder DIR"};
inline constexpr std::string_view PlayerHelp[] = {"the player program that projectors are built on (pack)"};
inline constexpr std::string_view RecursiveHelp[] = {
    "walk every folder given, to any depth, and extract each",
    "projector in it; other files are passed over, a file",
    "error does not stop the walk, and with --out the",
    "targets mirror the folders under DIR (extract)",
};
inline constexpr std::string_view JsonHelp[] = {"one JSON object per file, one per line (info)"};
inline constexpr std::string_view ScanHelp[] = {
    "find every movie in each file by its signature, not by",
    "the projector's layout: tell each one's offset and size",
    "(info), or write each one, as NAME.swf, NAME-2.swf, ...",
    "in file order (extract)",
};
inline constexpr std::string_view VersionHelp[] = {"show the program's version"};
inline constexpr std::string_view HelpHelp[] = {"show this text"};

} // namespace options

inline constexpr std::array<CommandOption, 7> OptionTable = {{
    {"--out", {}, "DIR", options::ExtractAndPack, options::OutHelp},
    {"--player", {}, "PLAYER", options::Pack, options::PlayerHelp},
    {"--recursive", "-r", {}, options::Extract, options::RecursiveHelp},
    {"--json", {}, {}, options::Info, options::JsonHelp},
    {"--scan", {}, {}, options::ExtractAndInfo, options::ScanHelp},
    {"--version", {}, {}, {}, options::VersionHelp},
    {"--help", "-h", {}, {}, options::HelpHelp},
}};

// The option of that name, long or short; nullptr for none.
constexpr const CommandOption* FindOption(std::string_view name) noexcept
{
    for (const CommandOption& option : OptionTable)
        if (option.name == name || (!option.shortName.empty() && option.shortName == name))
            return &option;
    return nullptr;
}

} // namespace quendrel::cli
