// quendrel-cli.exe as Windows runs it: arguments in UTF-16 from the command
// line, "\" paths, output bytes on a pipe.

#include "cli/CliApp.h"
#include "Errors.h"
#include "TestFiles.h"
#include "files/Utf8Path.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "files/WinApi.h"

using namespace quendrel;
using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

// One word of a command line, quoted so that CommandLineToArgvW gives it
// back unchanged (backslashes before a quote are doubled).
std::wstring quoted(const std::wstring& word)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled plus one to escape the quote; before any other
        // character they stay as they are, so a\"b becomes a\\\"b.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::string readAll(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // The loop ends when ReadFile fails or reads nothing, which happens after every write handle
    // of the pipe is closed; that is why the parent closes its own copies right after starting the
    // child.
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

struct Finished {
    // All bits set, so a run that never started cannot look like exit status 0.
    DWORD status = ~DWORD{0};
    std::string out, err;
};

// Runs the real program, which lies beside this test program.
Finished runCli(const std::vector<std::string>& args)
{
    wchar_t self[MAX_PATH];
    // n is the length written, so the path is built from exactly n characters and the program is
    // looked for in the same folder.
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path exe = fs::path(std::wstring(self, n)).parent_path() / L"quendrel-cli.exe";
    // The program's own path is the first word of the command line, as argv[0] is for any process.
    std::wstring line = quoted(exe.wstring());
    for (const auto& arg : args)
        line += L" " + quoted(PathFromUtf8(arg).wstring());

    // The handles are inheritable so the child gets the write ends; the read ends are then made
    // non-inheritable, so only the parent holds them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    ::CreatePipe(&outRead, &outWrite, &inherit, 0);
    ::CreatePipe(&errRead, &errWrite, &inherit, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The child is given no standard input.
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    Finished run;
    // line.data() is passed because CreateProcessW may write into the command line buffer; TRUE
    // lets the child inherit the pipe write ends.
    const BOOL started = ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (!started) {
        ADD_FAILURE() << "cannot start " << exe.string() << ": " << ::GetLastError();
    } else {
        // The outputs are small; stderr is read after stdout has ended.
        run.out = readAll(outRead);
        run.err = readAll(errRead);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &run.status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return run;
}

// A 2000-byte player, the size the info test expects to see reported.
const Bytes Player = patternBytes(2000, 1);

Bytes projectorOf(const std::string& movie)
{
    // A projector is the player, then the movie, then a trailer holding the movie's length;
    // extraction must give back exactly the movie bytes.
    return concat({Player, bytesOf(movie), trailer(static_cast<std::uint32_t>(movie.size()))});
}

TEST(WindowsCli, ExtractsOnADriveThroughTheRealProgram)
{
    TempDir dir;
    const std::string source = dir.file("intro.EXE");
    // Checks for "X:\" at positions 1 and 2, so the test really runs on a drive path.
    ASSERT_EQ(source.substr(1, 2), ":\\") << "a drive path: " << source;
    writeFile(source, projectorOf("intro movie"));

    const Finished run = runCli({"extract", source});
    EXPECT_EQ(run.status, 0u) << run.err;
    // Without --out the target goes beside the source, with .swf in place of the .EXE extension.
    EXPECT_EQ(run.out, source + " -> " + dir.file("intro.swf") + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("intro.swf")), bytesOf("intro movie"));
}

TEST(WindowsCli, ChineseNamesPassThroughTheRealProgram)
{
    TempDir dir;
    fs::create_directory(PathFromUtf8(dir.file("输出")));
    writeFile(dir.file("播放器.exe"), Player);
    writeFile(dir.file("片头.swf"), bytesOf("movie"));

    // The UTF-8 names reach the program as UTF-16 through PathFromUtf8 and are compared as UTF-8
    // in its output.
    Finished run = runCli({"pack", "--player", dir.file("播放器.exe"), dir.file("片头.swf")});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, dir.file("片头.swf") + " -> " + dir.file("片头.exe") + "\n");
    EXPECT_EQ(readFile(dir.file("片头.exe")), projectorOf("movie"));

    // A folder given with its trailing "\" (which the quoting must keep).
    run = runCli({"extract", "--out", dir.file("输出") + "\\", dir.file("片头.exe")});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, dir.file("片头.exe") + " -> " + dir.file("输出\\片头.swf") + "\n");
    EXPECT_EQ(readFile(dir.file("输出\\片头.swf")), bytesOf("movie"));

    run = runCli({"extract", dir.file("无.exe")});
    // A missing input ends with status 3, and the error line on stderr names both the source and
    // the target it would have written.
    EXPECT_EQ(run.status, 3u);
    EXPECT_EQ(run.err, dir.file("无.exe") + " -> " + dir.file("无.swf") + ": Cannot open file " + dir.file("无.exe") + NoSuchFileWords + "\n");
}

TEST(WindowsCli, InfoAndAWalkThroughTheRealProgram)
{
    TempDir dir;
    fs::create_directories(PathFromUtf8(dir.file("档案\\子")));
    fs::create_directory(PathFromUtf8(dir.file("输出")));
    const Bytes elf = ElfPlayer{64, 2000}.bytes();
    const Bytes movie = concat({swfHeader("FWS", 10, 20), patternBytes(12, 4)});
    writeFile(dir.file("档案\\子\\片头"), concat({elf, linuxHeader(64, movie.size()), movie}));
    writeFile(dir.file("档案\\a.EXE"), projectorOf("movie a"));
    writeFile(dir.file("档案\\readme.txt"), bytesOf("notes"));

    // The file has no extension, so info has to tell its linux64 layout from its content alone.
    Finished run = runCli({"info", "--json", dir.file("档案\\子\\片头")});
    EXPECT_EQ(run.status, 0u) << run.err;
    const auto line = nlohmann::json::parse(run.out);
    EXPECT_EQ(line["path"], dir.file("档案\\子\\片头"));
    EXPECT_EQ(line["layout"], "linux64");
    EXPECT_EQ(line["movie_offset"], 2016);
    EXPECT_EQ(line["swf"]["declared_size"], 20);

    // With -r and --out the walk mirrors the subfolder 子 under 输出, and readme.txt counts as not a
    // projector.
    run = runCli({"extract", "-r", "--out", dir.file("输出"), dir.file("档案")});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.out, dir.file("档案\\a.EXE") + " -> " + dir.file("输出\\a.swf") + "\n" + dir.file("档案\\子\\片头") +
                           " -> " + dir.file("输出\\子\\片头.swf") + "\n");
    EXPECT_EQ(run.err, "quendrel-cli: extracted: 2, not projectors: 1, file errors: 0\n");
    EXPECT_EQ(readFile(dir.file("输出\\子\\片头.swf")), movie);
    EXPECT_EQ(readFile(dir.file("输出\\a.swf")), bytesOf("movie a"));
}

TEST(WindowsCli, OutputFolderIsJoinedWithBackslashWhateverTheSourceSpelling)
{
    TempDir dir;
    fs::create_directory(PathFromUtf8(dir.file("out")));
    writeFile(dir.file("a.exe"), projectorOf("movie a"));
    std::string forward = dir.file("a.exe");
    for (auto& c : forward)
        if (c == '\\')
            c = '/';

    std::ostringstream out, err;
    // This run is in-process through cli::run: the source is spelled with "/", and the target
    // still joins the output folder with "\".
    EXPECT_EQ(cli::run({"extract", "--out", dir.file("out"), forward}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), forward + " -> " + dir.file("out\\a.swf") + "\n");
    EXPECT_EQ(readFile(dir.file("out\\a.swf")), bytesOf("movie a"));

    // Without --out the target keeps the source's own spelling.
    out.str("");
    EXPECT_EQ(cli::run({"extract", forward}, out, err), 0) << err.str();
    // substr drops ".exe" (4 characters), keeping the forward slashes of the source.
    EXPECT_EQ(out.str(), forward + " -> " + forward.substr(0, forward.size() - 4) + ".swf\n");
}

// A running player, an indexer or a virus scanner holds a file open for
// reading: the command line reads it all the same, as every reader does.
TEST(WindowsCli, FilesThatAnotherProgramReadsAreReadToo)
{
    TempDir dir;
    fs::create_directories(PathFromUtf8(dir.file("tree")));
    fs::create_directories(PathFromUtf8(dir.file("out")));
    writeFile(dir.file("player.exe"), Player);
    writeFile(dir.file("movie.swf"), bytesOf("movie"));
    writeFile(dir.file("tree\\game.exe"), projectorOf("game movie"));
    std::vector<HANDLE> held;
    for (const char* name : {"player.exe", "movie.swf", "tree\\game.exe"}) {
        held.push_back(::CreateFileW(PathFromUtf8(dir.file(name)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE) << name;
    }

    Finished run = runCli({"pack", "--player", dir.file("player.exe"), dir.file("movie.swf")});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(readFile(dir.file("movie.exe")), projectorOf("movie"));
    run = runCli({"info", dir.file("tree\\game.exe")});
    EXPECT_EQ(run.status, 0u) << run.err;
    // The output starts with the path, then the windows layout and the 2000-byte player of Player.
    EXPECT_TRUE(run.out.starts_with(dir.file("tree\\game.exe") + ": windows, player 2000 bytes")) << run.out;
    run = runCli({"extract", dir.file("tree\\game.exe")});
    EXPECT_EQ(run.status, 0u) << run.err;
    run = runCli({"extract", "-r", "--out", dir.file("out"), dir.file("tree")});
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(run.err, "quendrel-cli: extracted: 1, not projectors: 1, file errors: 0\n"); // and game.swf
    EXPECT_EQ(readFile(dir.file("out\\game.swf")), bytesOf("game movie"));
    for (const HANDLE h : held)
        ::CloseHandle(h);
}

} // namespace
