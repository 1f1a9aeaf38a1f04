#pragma once

// Every text of quendrel-cli that a user reads, but the file layer's errors,
// which it passes on as they are.
#include <cstddef>

namespace quendrel::texts {

// The usage text: its head, the options (one line for each of Options, made
// from the table), and its tail.
inline constexpr const char* UsageHead =
    "Usage:\n"
    "  quendrel-cli extract [-r] [--scan] [--out DIR] PROJECTOR...\n"
    "  quendrel-cli pack --player PLAYER [--out DIR] MOVIE...\n"
    "  quendrel-cli info [--json] [--scan] FILE...\n"
    "  quendrel-cli --version\n"
    "\n"
    "extract  cuts the movie out of each projector, Windows (signed too),\n"
    "         Linux or Mac (NAME.app), and writes it as .swf\n"
    "pack     writes each movie as a projector on the given player: on an ELF\n"
    "         player a Linux projector, executable, named as the movie without\n"
    "         its extension; on a Mac player (PLAYER.app) a bundle, NAME.app;\n"
    "         on any other player a Windows one (.exe)\n"
    "info     tells what each file is: its layout, where its movie lies, the\n"
    "         movie's SWF header, frame size, rate and count, and whether it\n"
    "         is complete\n"
    "\n"
    "Each target lies beside its source, named as the source with its last\n"
    "extension replaced; with --out DIR it goes into DIR. An existing target is\n"
    "replaced, and only once it has been written in full.\n"
    "\n"
    "Options:\n";
// An option's line: its names and value, then its help from this column on.
inline constexpr std::size_t UsageHelpColumn = 19;
inline constexpr const char* UsageTail =
    "  --               end of options; every following word is a file\n"
    "\n"
    "Exit status: 0 every file converted; 1 some sources were not projectors;\n"
    "2 usage error; 3 a file error stopped the run. With -r, and for info,\n"
    "files that are no projectors are no failure, and 3 means that some file\n"
    "could not be read or written while the rest went on.\n";

inline constexpr const char* ProgramName = "quendrel-cli";

// The lines of the runs, each a whole line; {error} is the file error with
// the system's reason (FileError::withReason).
inline constexpr const char* VersionLine = "quendrel-cli {version}";
inline constexpr const char* PairLine = "{source} -> {target}";
inline constexpr const char* PairFailedLine = "{source} -> {target}: {error}";
inline constexpr const char* FailedLine = "{error}";
inline constexpr const char* NotAProjectorLine = "not a projector: {source}";
inline constexpr const char* NoPlayerLine = "quendrel-cli: no player given";
inline constexpr const char* WalkSummaryLine =
    "quendrel-cli: extracted: {extracted}, not projectors: {notProjectors}, file errors: {errors}";
inline constexpr const char* UsageProblemLine = "quendrel-cli: {problem}; see quendrel-cli --help";

// Usage problems, each the {problem} of UsageProblemLine.
inline constexpr const char* NoCommand = "no command given";
inline constexpr const char* UnknownCommand = "unknown command {word}";
inline constexpr const char* UnknownOption = "unknown option {word}";
inline constexpr const char* NeedsValue = "option {option} needs a value";
inline constexpr const char* TakesNoValue = "option {option} takes no value";
inline constexpr const char* GivenTwice = "option {option} given twice";
inline constexpr const char* BelongsTo = "{option} belongs to {commands}";
inline constexpr const char* PackNeedsPlayer = "pack needs --player PLAYER";
inline constexpr const char* NoFiles = "no files given";
inline constexpr const char* NoOutFolder = "output folder does not exist: {folder}";
inline constexpr const char* OutNotAFolder = "output folder is not a folder: {folder}";

// info: the layouts' names, in the plain lines and the JSON alike.
inline constexpr const char* LayoutNone = "none";
inline constexpr const char* LayoutWindows = "windows";
inline constexpr const char* LayoutLinux32 = "linux32";
inline constexpr const char* LayoutLinux64 = "linux64";
inline constexpr const char* LayoutMac = "mac";

// info --json: the fields of each line's object, and of its "swf" object.
inline constexpr const char* JsonPath = "path";
inline constexpr const char* JsonLayout = "layout";
inline constexpr const char* JsonPlayerSize = "player_size";
inline constexpr const char* JsonMovieOffset = "movie_offset";
inline constexpr const char* JsonMovieSize = "movie_size";
inline constexpr const char* JsonSigned = "signed";
inline constexpr const char* JsonSwf = "swf";
inline constexpr const char* JsonSignature = "signature";
inline constexpr const char* JsonVersion = "version";
inline constexpr const char* JsonDeclaredSize = "declared_size";
inline constexpr const char* JsonProblem = "problem";
inline constexpr const char* JsonError = "error";

// info's plain line, "PATH: LAYOUT" and what follows it in this order: the
// projector's regions, a Mac projector's movie, then the movie's header and
// what it holds, then its problem.
inline constexpr const char* InfoLine = "{path}: {layout}{details}";
inline constexpr const char* InfoSigned = ", signed";
inline constexpr const char* InfoProjector = ", player {player} bytes, movie {movie} bytes at {offset}";
inline constexpr const char* InfoMacMovie = ", movie {size} bytes";
inline constexpr const char* InfoSwf = ", {signature} version {version}, {declared} bytes declared, {compression}";
inline constexpr const char* InfoFrame = ", {width} x {height}, {rate} fps, {count} {frames}";
inline constexpr const char* InfoComplete = ", complete";
inline constexpr const char* InfoProblem = "; {problem}";
inline constexpr const char* Frame = "frame";
inline constexpr const char* Frames = "frames";

// info's problems.
inline constexpr const char* LengthPastStart = "the trailer's movie length runs past the start of the file";
inline constexpr const char* MovieNotSwf = "the movie does not begin with a SWF header";

// info: what a movie holds, in the JSON lines.
inline constexpr const char* CompressionNone = "none";
inline constexpr const char* CompressionZlib = "zlib";
inline constexpr const char* CompressionLzma = "lzma";
inline constexpr const char* Uncompressed = "uncompressed"; // the plain line's "none"
inline constexpr const char* JsonCompression = "compression";
inline constexpr const char* JsonWidth = "width";
inline constexpr const char* JsonHeight = "height";
inline constexpr const char* JsonFrameRate = "frame_rate";
inline constexpr const char* JsonFrameCount = "frame_count";
inline constexpr const char* JsonComplete = "complete";

// info --scan: a line for each movie, what it holds after it as in InfoLine.
inline constexpr const char* ScanLine = "{path}: movie at {offset}, {size} bytes{details}";
inline constexpr const char* NoMovieFoundLine = "{path}: no movie found";
inline constexpr const char* NoMovieFound = "no movie found";
// A file that could not be read.
inline constexpr const char* InfoErrorLine = "{error}";

// What is wrong with a movie. {holds} is one of the three after them.
inline constexpr const char* Truncated = "truncated: the SWF header declares {declared} bytes, {holds} {size}";
inline constexpr const char* LongerThanDeclared =
    "longer than declared: the SWF header declares {declared} bytes, {holds} {size}";
inline constexpr const char* MovieHolds = "the movie holds";
inline constexpr const char* FileHolds = "the file holds";
inline constexpr const char* UnpacksTo = "the movie unpacks to";
inline constexpr const char* UnpacksToMore =
    "longer than declared: the SWF header declares {declared} bytes, the movie unpacks to more";
inline constexpr const char* DataCutShort = "truncated: its compressed data is cut short";
inline constexpr const char* BytesFollowData = "longer than declared: {size} bytes follow its compressed data";
inline constexpr const char* TagPastEnd = "no End tag: the tag at byte {at} runs past the declared end";
inline constexpr const char* FrameHeaderPastEnd = "no End tag: the frame header runs past the declared end";
inline constexpr const char* TagsFillWithoutOne = "no End tag: the tags fill the declared length without one";
inline constexpr const char* EarlyEndTag =
    "no End tag at the end: the End tag ends at byte {at}, {before} bytes before the declared end";
inline constexpr const char* ZlibDamaged = "undecodable: its zlib data is damaged";
inline constexpr const char* LzmaDamaged = "undecodable: its LZMA data is damaged";
inline constexpr const char* LzmaUndecided = "undecided: its LZMA data refers back further than the {kept} MiB of it "
                                             "that are kept; its dictionary is {dictionary} bytes";

} // namespace quendrel::texts
