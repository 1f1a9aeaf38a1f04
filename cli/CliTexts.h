#pragma once

// Every text of quendrel-cli that a user reads, but the file layer's errors,
// which it passes on as they are.
namespace quendrel::texts {

inline constexpr const char* Usage =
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

inline constexpr const char* ProgramPrefix = "quendrel-cli: ";
inline constexpr const char* PairArrow = " -> ";
inline constexpr const char* NotAProjector = "not a projector: ";
inline constexpr const char* NoPlayer = "no player given";

} // namespace quendrel::texts
