// The real quendrel-cli program, started as a child in a folder of its own:
// what a script sees of bad arguments is the exit status and stderr of
// main(), and that nothing in the folder has changed.

#include "FileStream.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>

#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

struct Ending {
    int status = -1;
    std::string out, err;
};

// Runs in the child before the program starts; a status other than 0 ends
// the child with it instead.
using Prepare = std::function<int()>;

// The child's status when prepare could not make the world the test needs.
constexpr int CannotPrepare = 125;

struct Running {
    pid_t pid = -1;
    int out = -1, err = -1;
};

// Starts the program with args in folder, its stdout and stderr on pipes.
Running startCli(const std::string& folder, const std::vector<std::string>& args, const Prepare& prepare = {})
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
        if (prepare)
            if (const int status = prepare(); status != 0)
                ::_exit(status);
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
    return {pid, outPipe[0], errPipe[0]};
}

// Reads both pipes to their end and waits for the program; the status is
// the exit code, or 128 plus the signal that ended it.
Ending finish(const Running& running)
{
    Ending ending;
    pollfd fds[2] = {{running.out, POLLIN, 0}, {running.err, POLLIN, 0}};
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
    ::waitpid(running.pid, &status, 0);
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ending;
}

Ending runCli(const std::string& folder, const std::vector<std::string>& args, const Prepare& prepare = {})
{
    return finish(startCli(folder, args, prepare));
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
        std::string err; // a usage error's line ends with the pointer to --help
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, 2, "quendrel-cli: no command given"},
        {"unknown option", {"extract", "--bogus", "a.exe"}, 2, "quendrel-cli: unknown option --bogus"},
        {"option without its value", {"extract", "a.exe", "--out"}, 2, "quendrel-cli: option --out needs a value"},
        {"no files", {"pack", "--player", "player.exe"}, 2, "quendrel-cli: no files given"},
        {"nonexistent --out folder", {"extract", "--out", "nowhere", "a.exe"}, 2,
         "quendrel-cli: output folder does not exist: nowhere"},
        {"a file as the --out folder", {"pack", "--player", "player.exe", "--out", "a.swf", "a.swf"}, 2,
         "quendrel-cli: output folder is not a folder: a.swf"},
        {"folder as a source", {"extract", "folder"}, 3, "folder -> folder.swf: Cannot open file folder"},
        {"folder as a movie", {"pack", "--player", "player.exe", "folder"}, 3,
         "folder -> folder.exe: Cannot open file folder"},
        {"folder as the player", {"pack", "--player", "folder", "a.swf"}, 3, "a.swf -> a.exe: Cannot open file folder"},
        {"an option's name after --", {"extract", "--", "--help"}, 3, "--help -> --help.swf: Cannot open file --help"},
    };
    const auto before = contentsOf(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ending ending = runCli(dir.path(), c.args);
        EXPECT_EQ(ending.status, c.status);
        EXPECT_EQ(ending.out, "");
        EXPECT_EQ(ending.err, c.err + (c.status == 2 ? "; see quendrel-cli --help\n" : "\n"));
        EXPECT_EQ(contentsOf(dir.path()), before);
    }
}

TEST_F(CliProcessTest, VersionIsTheProjectsOwn)
{
    const Ending ending = runCli(dir.path(), {"--version"});
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.out, std::string("quendrel-cli ") + QUENDREL_VERSION + "\n");
    EXPECT_EQ(ending.err, "");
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

#ifdef __linux__
// Waits until a file named name is moved into the folder that watch
// watches, as a finished target is; false after timeoutMs.
bool awaitMovedIn(int watch, const std::string& name, int timeoutMs)
{
    alignas(inotify_event) char buffer[4096];
    pollfd ready{watch, POLLIN, 0};
    while (::poll(&ready, 1, timeoutMs) > 0) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && name == event->name)
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

TEST_F(CliProcessTest, AnInterruptedRunLeavesARecordOfEveryPairDone)
{
    // Enough pairs that the run is still going when it is killed.
    std::vector<std::string> args{"extract"};
    std::string report;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "p" + std::to_string(i);
        writeFile(dir.file(name + ".exe"), concat({patternBytes(1000, 3), patternBytes(65536, 4), trailer(65536)}));
        args.push_back(name + ".exe");
        report += name + ".exe -> " + name + ".swf\n";
    }
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO), 0);

    const Running running = startCli(dir.path(), args);
    // Once the second target is in place, the first pair's line is out.
    const bool secondDone = awaitMovedIn(watch, "p1.swf", 60000);
    ::kill(running.pid, SIGKILL);
    const Ending ending = finish(running);
    ::close(watch);
    ASSERT_TRUE(secondDone);
    EXPECT_TRUE(ending.out.starts_with("p0.exe -> p0.swf\n")) << ending.out;
    EXPECT_TRUE(report.starts_with(ending.out)) << ending.out; // whole lines, in order
}
#endif

TEST_F(CliProcessTest, RunsSideBySideShareTheirInputs)
{
    std::vector<std::string> movies;
    for (int i = 0; i < 20; ++i) {
        movies.push_back("m" + std::to_string(i) + ".swf");
        writeFile(dir.file(movies.back()), patternBytes(5000 + i, 10 + i));
    }
    fs::create_directory(dir.file("one"));
    fs::create_directory(dir.file("two"));
    const auto packInto = [&](const std::string& out) {
        std::vector<std::string> args{"pack", "--player", "player.exe", "--out", out};
        args.insert(args.end(), movies.begin(), movies.end());
        return runCli(dir.path(), args);
    };
    {
        // Another run reading the player all the while.
        const quendrel::InputFile reading(dir.file("player.exe"));
        const Ending ending = packInto("one");
        EXPECT_EQ(ending.status, 0) << ending.err;
    }
    // Two at once, as xargs -P or parallel start them.
    auto first = std::async(std::launch::async, packInto, "one");
    auto second = std::async(std::launch::async, packInto, "two");
    for (auto* run : {&first, &second}) {
        const Ending ending = run->get();
        EXPECT_EQ(ending.status, 0) << ending.err;
    }
    for (int i = 0; i < 20; ++i)
        for (const char* out : {"one", "two"})
            EXPECT_EQ(readFile(dir.file(std::string(out) + "/m" + std::to_string(i) + ".exe")),
                      concat({patternBytes(3000, 1), patternBytes(5000 + i, 10 + i),
                              trailer(static_cast<std::uint32_t>(5000 + i))}));
}

// A mount namespace of the child's own with an empty /proc over the real
// one, as in a chroot or a small container. Root makes one directly; anyone
// else through a user namespace, where the system allows it.
int hideProc()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return CannotPrepare;
        const auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return CannotPrepare;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || ::access("/proc/self/fd", F_OK) == 0)
        return CannotPrepare;
    return 0;
}

TEST_F(CliProcessTest, ConvertsWhereThereIsNoProc)
{
#ifdef QUENDREL_SANITIZED
    GTEST_SKIP() << "the sanitizers read their options and threads from /proc";
#endif
    Ending ending = runCli(dir.path(), {"pack", "--player", "player.exe", "a.swf"}, hideProc);
    if (ending.status == CannotPrepare)
        GTEST_SKIP() << "no mount namespace to hide /proc in";
    EXPECT_EQ(ending.status, 0) << ending.err;
    EXPECT_EQ(ending.out, "a.swf -> a.exe\n");
    EXPECT_EQ(readFile(dir.file("a.exe")), concat({patternBytes(3000, 1), bytesOf("movie a"), trailer(7)}));

    fs::remove(dir.file("a.swf"));
    ending = runCli(dir.path(), {"extract", "a.exe"}, hideProc);
    EXPECT_EQ(ending.status, 0) << ending.err;
    EXPECT_EQ(readFile(dir.file("a.swf")), bytesOf("movie a"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.exe", "a.swf", "folder", "player.exe"}));
}

// As a user without rights over the files the test made: root's rights
// let it through every permission, so root drops them in a user namespace
// of its own, where it is nobody and owns nothing.
int withoutRootsRights()
{
    if (::getuid() != 0)
        return 0;
    return ::unshare(CLONE_NEWUSER) == 0 && ::geteuid() != 0 ? 0 : CannotPrepare;
}

TEST_F(CliProcessTest, AFolderTheWalkCannotOpenIsReportedAndTheWalkGoesOn)
{
    fs::create_directories(dir.file("tree/locked"));
    fs::create_directory(dir.file("movies"));
    writeFile(dir.file("tree/a.exe"), concat({patternBytes(3000, 1), bytesOf("movie a"), trailer(7)}));
    writeFile(dir.file("tree/locked/b.exe"), concat({patternBytes(3000, 1), bytesOf("movie b"), trailer(7)}));
    writeFile(dir.file("tree/z.exe"), concat({patternBytes(3000, 1), bytesOf("movie z"), trailer(7)}));
    fs::permissions(dir.file("tree/locked"), fs::perms::none);
    fs::permissions(dir.file("movies"), fs::perms::all);

    const Ending ending = runCli(dir.path(), {"extract", "-r", "--out", "movies", "tree"}, withoutRootsRights);
    fs::permissions(dir.file("tree/locked"), fs::perms::owner_all);
    if (ending.status == CannotPrepare)
        GTEST_SKIP() << "no user namespace to drop root's rights in";
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.out, "tree/a.exe -> movies/a.swf\ntree/z.exe -> movies/z.swf\n");
    EXPECT_EQ(ending.err, "Cannot open folder tree/locked\nquendrel-cli: extracted: 2, not projectors: 0, file errors: 1\n");
    EXPECT_FALSE(exists(dir.file("movies/locked")));
}

// Projectors wait for their copy with their files open: a walk stays within
// the open files the process may have, however many projectors a folder holds.
TEST_F(CliProcessTest, AWalkOfManyProjectorsKeepsWithinTheOpenFilesAllowed)
{
    fs::create_directories(dir.file("tree"));
    fs::create_directories(dir.file("movies"));
    for (int i = 0; i < 300; ++i) {
        const Bytes movie = bytesOf("movie " + std::to_string(i));
        writeFile(dir.file("tree/p" + std::to_string(1000 + i) + ".exe"),
                  concat({patternBytes(300, 1), movie, trailer(static_cast<std::uint32_t>(movie.size()))}));
    }
    const auto fewFiles = [] {
        const rlimit files{48, 48};
        return ::setrlimit(RLIMIT_NOFILE, &files) == 0 ? 0 : CannotPrepare;
    };
    const Ending ending = runCli(dir.path(), {"extract", "-r", "--out", "movies", "tree"}, fewFiles);
    EXPECT_EQ(ending.status, 0) << ending.err.substr(0, 500);
    EXPECT_EQ(ending.err, "quendrel-cli: extracted: 300, not projectors: 0, file errors: 0\n");
    EXPECT_EQ(readFile(dir.file("movies/p1299.swf")), bytesOf("movie 299"));
}

} // namespace
