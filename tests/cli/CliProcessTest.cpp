// The real quendrel-cli program, started as a child in a folder of its own:
// what a script sees of bad arguments is the exit status and stderr of
// main(), and that nothing in the folder has changed.

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

struct Ending {
    int status = -1;
    std::string out, err;
};

// Runs the program with args in folder; the status is the exit code, or 128
// plus the signal that ended it.
Ending runCli(const std::string& folder, const std::vector<std::string>& args)
{
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            ::close(fd);
        std::vector<char*> argv{const_cast<char*>(QUENDREL_CLI)};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (::chdir(folder.c_str()) == 0)
            ::execv(QUENDREL_CLI, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    Ending ending;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* into[2] = {&ending.out, &ending.err};
    for (int open = 2; open > 0;) {
        ::poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ending;
}

// Every entry under the folder with its bytes.
std::map<std::string, Bytes> contentsOf(const std::string& folder)
{
    std::map<std::string, Bytes> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        all[entry.path().string()] = entry.is_regular_file() ? readFile(entry.path().string()) : Bytes{};
    return all;
}

class CliProcessTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        writeFile(dir.file("player.exe"), patternBytes(3000, 1));
        writeFile(dir.file("a.swf"), bytesOf("movie a"));
        writeFile(dir.file("a.exe"), concat({patternBytes(3000, 1), bytesOf("movie a"), trailer(7)}));
        fs::create_directory(dir.file("folder"));
    }
};

TEST_F(CliProcessTest, BadArgumentsAreRefusedAndTouchNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string firstLine; // of stderr; a usage error goes on with the usage
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, 2, "quendrel-cli: no command given"},
        {"unknown option", {"extract", "--bogus", "a.exe"}, 2, "quendrel-cli: unknown option --bogus"},
        {"option without its value", {"extract", "a.exe", "--out"}, 2, "quendrel-cli: option --out needs a value"},
        {"no files", {"pack", "--player", "player.exe"}, 2, "quendrel-cli: no files given"},
        {"nonexistent --out folder", {"extract", "--out", "nowhere", "a.exe"}, 2,
         "quendrel-cli: output folder does not exist: nowhere"},
        {"folder as a source", {"extract", "folder"}, 3, "Cannot open file folder"},
        {"folder as a movie", {"pack", "--player", "player.exe", "folder"}, 3, "Cannot open file folder"},
        {"folder as the player", {"pack", "--player", "folder", "a.swf"}, 3, "Cannot open file folder"},
        {"an option's name after --", {"extract", "--", "--help"}, 3, "Cannot open file --help"},
    };
    const auto before = contentsOf(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ending ending = runCli(dir.path(), c.args);
        EXPECT_EQ(ending.status, c.status);
        EXPECT_EQ(ending.out, "");
        if (c.status == 2) {
            EXPECT_TRUE(ending.err.starts_with(c.firstLine + "\n\nUsage:\n")) << ending.err;
        } else {
            EXPECT_EQ(ending.err, c.firstLine + "\n");
        }
        EXPECT_EQ(contentsOf(dir.path()), before);
    }
}

TEST_F(CliProcessTest, FilesNamedLikeOptionsAfterDoubleDash)
{
    writeFile(dir.file("--out"), concat({bytesOf("xy"), trailer(2)}));
    Ending ending = runCli(dir.path(), {"extract", "--", "--out"});
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.out, "--out -> --out.swf\n");
    EXPECT_EQ(ending.err, "");
    EXPECT_EQ(readFile(dir.file("--out.swf")), bytesOf("xy"));

    writeFile(dir.file("-m.swf"), bytesOf("m"));
    ending = runCli(dir.path(), {"pack", "--player", "player.exe", "--", "-m.swf"});
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.out, "-m.swf -> -m.exe\n");
    EXPECT_EQ(readFile(dir.file("-m.exe")), concat({patternBytes(3000, 1), bytesOf("m"), trailer(1)}));
}

} // namespace
