#pragma once

// Every text of quendrel-cli that a user reads, but the file layer's errors,
// which it passes on as they are.
namespace quendrel::texts {

inline constexpr const char* Usage =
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
    "Options:\n"
    "  --out DIR        write every target into the folder DIR\n"
    "  --player PLAYER  the player program that projectors are built on (pack)\n"
    "  -r, --recursive  walk every folder given, to any depth, and extract each\n"
    "                   projector in it; other files are passed over, a file\n"
    "                   error does not stop the walk, and with --out the\n"
    "                   targets mirror the folders under DIR (extract)\n"
    "  --json           one JSON object per file, one per line (info)\n"
    "  --scan           find every movie in each file by its signature, not by\n"
    "                   the projector's layout: tell each one's offset and size\n"
    "                   (info), or write each one, as NAME.swf, NAME-2.swf, ...\n"
    "                   in file order (extract)\n"
    "  --version        show the program's version\n"
    "  -h, --help       show this text\n"
    "  --               end of options; every following word is a file\n"
    "\n"
    "Exit status: 0 every file converted; 1 some sources were not projectors;\n"
    "2 usage error; 3 a file error stopped the run. With -r, and for info,\n"
    "files that are no projectors are no failure, and 3 means that some file\n"
    "could not be read or written while the rest went on.\n";

inline constexpr const char* ProgramName = "quendrel-cli";
inline constexpr const char* ProgramPrefix = "quendrel-cli: ";
inline constexpr const char* VersionPrefix = "quendrel-cli ";
inline constexpr const char* SeeHelp = "; see quendrel-cli --help";
inline constexpr const char* PairArrow = " -> ";
inline constexpr const char* PathColon = ": ";
inline constexpr const char* Comma = ", ";
inline constexpr const char* NotAProjector = "not a projector: ";
inline constexpr const char* NoPlayer = "no player given";

// Usage problems; the option's or the command's word follows or precedes.
inline constexpr const char* NoCommand = "no command given";
inline constexpr const char* UnknownCommand = "unknown command ";
inline constexpr const char* UnknownOption = "unknown option ";
inline constexpr const char* OptionPrefix = "option ";
inline constexpr const char* NeedsValue = " needs a value";
inline constexpr const char* TakesNoValue = " takes no value";
inline constexpr const char* GivenTwice = " given twice";
inline constexpr const char* BelongsTo = " belongs to ";
inline constexpr const char* ExtractAndPack = "extract and pack";
inline constexpr const char* ExtractAndInfo = "extract and info";
inline constexpr const char* PackNeedsPlayer = "pack needs --player PLAYER";
inline constexpr const char* NoFiles = "no files given";
inline constexpr const char* NoOutFolder = "output folder does not exist: ";
inline constexpr const char* OutNotAFolder = "output folder is not a folder: ";

// The end of a walk: "extracted: 2, not projectors: 17, file errors: 0".
inline constexpr const char* ExtractedCount = "extracted: ";
inline constexpr const char* NotProjectorsCount = ", not projectors: ";
inline constexpr const char* FileErrorsCount = ", file errors: ";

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

// info's plain line: "PATH: LAYOUT, player N bytes, movie N bytes at N,
// SIG version N, N bytes declared; PROBLEM".
inline constexpr const char* InfoPlayer = ", player ";
inline constexpr const char* InfoSigned = ", signed";
inline constexpr const char* InfoBundleMovie = ", movie ";
inline constexpr const char* InfoBytes = " bytes";
inline constexpr const char* InfoMovie = " bytes, movie ";
inline constexpr const char* InfoAt = " bytes at ";
inline constexpr const char* InfoVersion = " version ";
inline constexpr const char* InfoDeclared = " bytes declared";
inline constexpr const char* InfoProblem = "; ";

// info's problems.
inline constexpr const char* LengthPastStart = "the trailer's movie length runs past the start of the file";
inline constexpr const char* MovieNotSwf = "the movie does not begin with a SWF header";

// info: what a movie holds. Plain: ", zlib, 550 x 400, 24 fps, 120 frames,
// complete"; JSON: the fields after the "swf" object.
inline constexpr const char* CompressionNone = "none";
inline constexpr const char* CompressionZlib = "zlib";
inline constexpr const char* CompressionLzma = "lzma";
inline constexpr const char* Uncompressed = "uncompressed"; // the plain line's "none"
inline constexpr const char* InfoBy = " x ";
inline constexpr const char* InfoFps = " fps, ";
inline constexpr const char* InfoFrames = " frames";
inline constexpr const char* InfoFrame = " frame";
inline constexpr const char* InfoComplete = "complete";
inline constexpr const char* JsonCompression = "compression";
inline constexpr const char* JsonWidth = "width";
inline constexpr const char* JsonHeight = "height";
inline constexpr const char* JsonFrameRate = "frame_rate";
inline constexpr const char* JsonFrameCount = "frame_count";
inline constexpr const char* JsonComplete = "complete";

// info --scan: "PATH: movie at N, N bytes, SIG version N, ...".
inline constexpr const char* ScanMovieAt = "movie at ";
inline constexpr const char* ScanBytes = " bytes";
inline constexpr const char* NoMovieFound = "no movie found";

// What is wrong with a movie. "the SWF header declares D bytes, the movie
// holds N" (or "the file holds N", "the movie unpacks to N") follows the
// first three.
inline constexpr const char* Truncated = "truncated: ";
inline constexpr const char* LongerThanDeclared = "longer than declared: ";
inline constexpr const char* Declares = "the SWF header declares ";
inline constexpr const char* MovieHolds = " bytes, the movie holds ";
inline constexpr const char* FileHolds = " bytes, the file holds ";
inline constexpr const char* UnpacksTo = " bytes, the movie unpacks to ";
inline constexpr const char* UnpacksToMore = " bytes, the movie unpacks to more";
inline constexpr const char* DataCutShort = "truncated: its compressed data is cut short";
inline constexpr const char* BytesFollowData = " bytes follow its compressed data";
inline constexpr const char* NoEndTagPrefix = "no End tag: ";
inline constexpr const char* TagAtByte = "the tag at byte ";
inline constexpr const char* RunsPastEnd = " runs past the declared end";
inline constexpr const char* FrameHeaderPastEnd = "the frame header runs past the declared end";
inline constexpr const char* TagsFillWithoutOne = "the tags fill the declared length without one";
inline constexpr const char* EndTagEndsAt = "no End tag at the end: the End tag ends at byte ";
inline constexpr const char* BytesBeforeEnd = " bytes before the declared end";
inline constexpr const char* ZlibDamaged = "undecodable: its zlib data is damaged";
inline constexpr const char* LzmaDamaged = "undecodable: its LZMA data is damaged";
inline constexpr const char* LzmaUndecided = "undecided: its LZMA data refers back further than the ";
inline constexpr const char* LzmaWindowKept = " MiB of it that are kept; its dictionary is ";

} // namespace quendrel::texts
