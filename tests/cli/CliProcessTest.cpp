// The real quendrel-cli program, started as a child in a folder of its own:
// what a script sees of bad arguments is the exit status and stderr of
// main(), and that nothing in the folder has changed.

#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "projector/MacBundle.h"
#include "SwfMovies.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <set>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
        // Opened before prepare may drop rights: a user without them may
        // not reach the build folder, but may run the program.
        const int program = ::open(QUENDREL_CLI, O_PATH | O_CLOEXEC);
        if (prepare)
            if (const int status = prepare(); status != 0)
                ::_exit(status);
        std::vector<char*> argv{const_cast<char*>(QUENDREL_CLI)};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (program >= 0 && ::chdir(folder.c_str()) == 0)
            ::execveat(program, "", argv.data(), environ, AT_EMPTY_PATH);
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
        {"folder as a source", {"extract", "folder"}, 3, "folder -> folder.swf: Cannot open file folder: Is a directory"},
        {"folder as a movie", {"pack", "--player", "player.exe", "folder"}, 3,
         "folder -> folder.exe: Cannot open file folder: Is a directory"},
        {"folder as the player", {"pack", "--player", "folder", "a.swf"}, 3, "a.swf -> a.exe: Cannot open file folder: Is a directory"},
        {"an option's name after --", {"extract", "--", "--help"}, 3, "--help -> --help.swf: Cannot open file --help: No such file or directory"},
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
    EXPECT_EQ(ending.err, "Cannot open folder tree/locked: Permission denied\nquendrel-cli: extracted: 2, not projectors: 0, file errors: 1\n");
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

// A tree deeper than the open files allowed: the walk itself cannot open
// every folder on the way, and looks ahead meet the limit before the walk
// does. Each run must end as the others do, with every outcome a walk on one
// thread has there, and none may crash.
TEST_F(CliProcessTest, AWalkDeeperThanTheOpenFilesAllowedEndsAlikeEveryRun)
{
    std::string folder = dir.file("deep");
    for (int depth = 0; depth < 40; ++depth) {
        folder += "/l" + std::to_string(10 + depth);
        fs::create_directories(folder);
        writeFile(folder + "/p.exe", concat({patternBytes(300, 1), bytesOf("movie"), trailer(5)}));
    }
    for (int wide = 0; wide < 30; ++wide) {
        fs::create_directories(dir.file("deep/w" + std::to_string(10 + wide)));
        for (int i = 0; i < 20; ++i)
            writeFile(dir.file("deep/w" + std::to_string(10 + wide) + "/f" + std::to_string(i)), bytesOf("filler"));
    }
    const auto fewFiles = [] {
        const rlimit files{32, 32};
        return ::setrlimit(RLIMIT_NOFILE, &files) == 0 ? 0 : CannotPrepare;
    };
    const Ending first = runCli(dir.path(), {"extract", "-r", "deep"}, fewFiles);
    ASSERT_EQ(first.status, 3) << first.err.substr(0, 300);
    EXPECT_NE(first.err.find("Cannot open folder deep/l10/"), std::string::npos) << first.err.substr(0, 300);
    const auto tree = contentsOf(dir.file("deep"));
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        for (const auto& [path, bytes] : tree)
            if (path.ends_with(".swf"))
                fs::remove(path);
        const Ending again = runCli(dir.path(), {"extract", "-r", "deep"}, fewFiles);
        ASSERT_EQ(again.status, first.status) << again.err.substr(0, 300);
        EXPECT_EQ(again.out, first.out);
        EXPECT_EQ(again.err, first.err);
        EXPECT_EQ(contentsOf(dir.file("deep")), tree);
    }
}

// As a user without rights over parts of a tree from an archive: a file that
// cannot be read, a folder that cannot be opened, one that can be entered but
// not listed. Each is a file error of its own, told once, in the walk's
// order, with and without --scan, and the rest of the tree is extracted.
TEST_F(CliProcessTest, AWalkAsAUserWithoutRightsReportsEachUnreadablePartAndGoesOn)
{
    const Bytes movie = swfMovie("FWS", sampleBody(200, 9));
    fs::create_directories(dir.file("tree/closed"));
    fs::create_directories(dir.file("tree/unlisted"));
    writeFile(dir.file("tree/a.exe"), concat({patternBytes(3000, 1), bytesOf("movie a"), trailer(7)}));
    writeFile(dir.file("tree/closed/b.exe"), concat({patternBytes(3000, 1), bytesOf("movie b"), trailer(7)}));
    writeFile(dir.file("tree/locked.exe"), concat({patternBytes(3000, 1), bytesOf("movie l"), trailer(7)}));
    writeFile(dir.file("tree/unlisted/c.exe"), concat({patternBytes(3000, 1), bytesOf("movie c"), trailer(7)}));
    writeFile(dir.file("tree/z.bin"), concat({patternBytes(100, 2), movie, patternBytes(50, 3)}));
    fs::permissions(dir.file("tree/closed"), fs::perms::none);
    fs::permissions(dir.file("tree/unlisted"), fs::perms::owner_write | fs::perms::owner_exec);
    fs::permissions(dir.file("tree/locked.exe"), fs::perms::none);
    for (const char* out : {"movies", "scanned"})
        fs::create_directory(dir.file(out));

    const Ending walked = runCli(dir.path(), {"extract", "-r", "--out", "movies", "tree"}, withoutRootsRights);
    const Ending scanned = runCli(dir.path(), {"extract", "-r", "--scan", "--out", "scanned", "tree"}, withoutRootsRights);
    fs::permissions(dir.file("tree/closed"), fs::perms::owner_all);
    fs::permissions(dir.file("tree/unlisted"), fs::perms::owner_all);
    if (walked.status == CannotPrepare)
        GTEST_SKIP() << "no user namespace to drop root's rights in";
    const std::string errors = "Cannot open folder tree/closed: Permission denied\n"
                               "tree/locked.exe -> $/locked.swf: Cannot open file tree/locked.exe: Permission denied\n"
                               "Cannot open folder tree/unlisted: Permission denied\n";
    const auto in = [&](const std::string& out) {
        std::string text = errors;
        for (std::size_t at; (at = text.find('$')) != std::string::npos;)
            text.replace(at, 1, out);
        return text;
    };
    EXPECT_EQ(walked.status, 3);
    EXPECT_EQ(walked.out, "tree/a.exe -> movies/a.swf\n");
    EXPECT_EQ(walked.err, in("movies") + "quendrel-cli: extracted: 1, not projectors: 1, file errors: 3\n");
    EXPECT_EQ(readFile(dir.file("movies/a.swf")), bytesOf("movie a"));
    EXPECT_EQ(scanned.status, 3);
    EXPECT_EQ(scanned.out, "tree/z.bin -> scanned/z.swf\n");
    EXPECT_EQ(scanned.err, in("scanned") + "quendrel-cli: extracted: 1, not projectors: 1, file errors: 3\n");
    EXPECT_EQ(readFile(dir.file("scanned/z.swf")), movie);
}

// ------------------------------------------------------------ Mac bundles

// An entry as these tests compare it: its kind, mode, and its bytes or the
// text of its link, never what a link names.
std::string entryOf(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISLNK(st.st_mode))
        return "link -> " + fs::read_symlink(path).string();
    if (S_ISDIR(st.st_mode))
        return std::string("folder") + mode;
    if (!S_ISREG(st.st_mode))
        return std::string(S_ISFIFO(st.st_mode) ? "fifo" : "device") + mode;
    // Short files by their text, long ones by their size and a digest, so
    // that a failure stays readable.
    const Bytes bytes = readFile(path);
    if (bytes.size() <= 64)
        return std::string("file") + mode + " " + std::string(bytes.begin(), bytes.end());
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    char digest[48];
    std::snprintf(digest, sizeof digest, " %zu bytes %016llx", bytes.size(), static_cast<unsigned long long>(hash));
    return std::string("file") + mode + digest;
}

// Every entry at and below root, links not followed: what a test compares a
// tree by, byte for byte and bit for bit.
std::map<std::string, std::string> treeOf(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree[entry.path().lexically_relative(root).string()] = entryOf(entry.path().string());
    return tree;
}

// Makes a folder of the given depth below top, one "d" inside the other,
// with a file at its bottom: deeper than any bound a walk of the stack or of
// one descriptor per folder could have.
void makeDeep(const std::string& top, int depth)
{
    std::string path = top;
    for (int i = 0; i < depth; ++i)
        path += "/d";
    fs::create_directories(path);
    writeFile(path + "/bottom", bytesOf("at the bottom"));
}

// Mac players and bundles beside the Windows player of CliProcessTest.
class CliBundleTest : public CliProcessTest {
protected:
    void SetUp() override
    {
        CliProcessTest::SetUp();
        makeBundle("Player.app", "the player's own movie");
        writeFile(dir.file("Player.app/Contents/MacOS/Flash Player"), patternBytes(200000, 2));
        writeFile(dir.file("Player.app/Contents/Info.plist"), bytesOf("<plist/>"));
    }

    void makeBundle(const std::string& name, const std::string& movie)
    {
        fs::create_directories(dir.file(name + "/Contents/Resources"));
        fs::create_directories(dir.file(name + "/Contents/MacOS"));
        writeFile(dir.file(name + "/Contents/Resources/movie.swf"), bytesOf(movie));
    }

    // The tree a pack onto the player makes with the movie of the given text.
    std::map<std::string, std::string> bundleOf(const std::string& movie) const
    {
        auto tree = treeOf(dir.file("Player.app"));
        tree["Contents/Resources/movie.swf"] = "file 0644 " + movie;
        return tree;
    }

    std::vector<std::string> temporariesIn(const std::string& folder) const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".quendrel-"))
                found.push_back(entry.path().filename().string());
        return found;
    }
};

TEST_F(CliBundleTest, PackReplacesAnExistingTargetOnlyWhenItIsWhatPackWrites)
{
    writeFile(dir.file("elf-player"), ElfPlayer{64, 3000}.bytes());
    writeFile(dir.file("secret"), bytesOf("not for a movie"));
    makeBundle("elsewhere.app", "another bundle's movie");
    const auto folderOfPhotos = [](const std::string& at) {
        fs::create_directories(at + "/2001");
        writeFile(at + "/2001/img.jpg", bytesOf("irreplaceable"));
    };
    struct Case {
        const char* what;
        std::string player, target;
        std::function<void(const std::string&)> make;
        std::string err;
    };
    const auto notAMac = [](const std::string& t) { return "a.swf -> " + t + ": Not a Mac projector, left as it is: " + t; };
    const std::vector<Case> cases = {
        {"a folder for a Windows projector", "player.exe", "a.exe", folderOfPhotos, "a.swf -> a.exe: Cannot create file a.exe: Is a directory"},
        {"a folder for a Linux projector", "elf-player", "a", folderOfPhotos, "a.swf -> a: Cannot create file a: Is a directory"},
        {"a folder of photos", "Player.app", "a.app", folderOfPhotos, notAMac("a.app")},
        {"an application of another kind", "Player.app", "a.app",
         [](const std::string& at) {
             fs::create_directories(at + "/Contents/MacOS");
             fs::create_directories(at + "/Contents/Resources");
             writeFile(at + "/Contents/MacOS/Mail", bytesOf("a program"));
             writeFile(at + "/Contents/Resources/icon.icns", bytesOf("icon"));
         },
         notAMac("a.app")},
        {"a file", "Player.app", "a.app", [](const std::string& at) { writeFile(at, bytesOf("a file")); }, notAMac("a.app")},
        {"movie.swf a folder", "Player.app", "a.app",
         [&](const std::string& at) { folderOfPhotos(at + "/Contents/Resources/movie.swf"); }, notAMac("a.app")},
        {"movie.swf a FIFO", "Player.app", "a.app",
         [](const std::string& at) {
             fs::create_directories(at + "/Contents/Resources");
             ::mkfifo((at + "/Contents/Resources/movie.swf").c_str(), 0644);
         },
         notAMac("a.app")},
        {"movie.swf a link to a file of the system", "Player.app", "a.app",
         [&](const std::string& at) {
             fs::create_directories(at + "/Contents/Resources");
             fs::create_symlink(dir.file("secret"), at + "/Contents/Resources/movie.swf");
         },
         notAMac("a.app")},
        {"Contents a link to another bundle's", "Player.app", "a.app",
         [&](const std::string& at) {
             fs::create_directories(at);
             fs::create_symlink(dir.file("elsewhere.app/Contents"), at + "/Contents");
         },
         notAMac("a.app")},
        {"a link to another bundle", "Player.app", "a.app",
         [&](const std::string& at) { fs::create_directory_symlink(dir.file("elsewhere.app"), at); },
         "a.swf -> a.app: Not written through the symbolic link a.app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file(c.target));
        c.make(dir.file(c.target));
        const auto before = treeOf(dir.path());
        const Ending ending = runCli(dir.path(), {"pack", "--player", c.player, "a.swf"});
        EXPECT_EQ(ending.status, 3);
        EXPECT_EQ(ending.out, "");
        EXPECT_EQ(ending.err, c.err + "\n");
        EXPECT_EQ(treeOf(dir.path()), before);
        fs::remove_all(dir.file(c.target));
    }

    // What pack writes is replaced, and nothing of the old one stays.
    makeBundle("a.app", "an old movie");
    writeFile(dir.file("a.app/Contents/only-in-the-old"), bytesOf("old"));
    const Ending ending = runCli(dir.path(), {"pack", "--player", "Player.app", "a.swf"});
    EXPECT_EQ(ending.status, 0) << ending.err;
    EXPECT_EQ(ending.out, "a.swf -> a.app\n");
    EXPECT_EQ(treeOf(dir.file("a.app")), bundleOf("movie a"));
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

// A FIFO opened for reading blocks until a writer comes, and opening a device
// may already do something (a tape rewinds): a clean-up that only looks for
// its own temporaries opens neither. Watched through inotify, which sees
// every open of what it watches.
TEST_F(CliBundleTest, CleanUpOpensNothingButItsOwnTemporaries)
{
    fs::create_directory(dir.file("out"));
    writeFile(dir.file("precious"), bytesOf("the user's"));
    writeFile(dir.file("also-precious"), bytesOf("the user's too"));
    fs::create_directories(dir.file("photos"));
    writeFile(dir.file("photos/img.jpg"), bytesOf("irreplaceable"));
    const std::string out = dir.file("out/");
    ASSERT_EQ(::mkfifo((out + ".quendrel-0123456789abcdef.tmp").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((out + ".quendrel-0123456789abcdef.app.tmp").c_str(), 0644), 0);
    fs::create_symlink("../precious", out + ".quendrel-00000000000000bb.tmp");
    fs::create_symlink("../photos", out + ".quendrel-00000000000000bb.app.tmp");
    // A device node needs root; the test runs without it elsewhere.
    const bool devices = ::mknod((out + ".quendrel-00000000000000aa.tmp").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                         && ::mknod((out + ".quendrel-00000000000000aa.app.tmp").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // A second name of the user's file: the name is a temporary's, and goes;
    // the file keeps its own.
    fs::create_hard_link(dir.file("also-precious"), out + ".quendrel-00000000000000cc.tmp");
    auto expected = treeOf(dir.file("out"));
    expected.erase(".quendrel-00000000000000cc.tmp");

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    std::map<int, std::string> watched;
    for (const std::string& name : {std::string("out/.quendrel-0123456789abcdef.tmp"),
                                    std::string("out/.quendrel-0123456789abcdef.app.tmp"), std::string("precious"),
                                    std::string("photos"), std::string("out/.quendrel-00000000000000aa.tmp"),
                                    std::string("out/.quendrel-00000000000000aa.app.tmp")}) {
        if (!devices && name.find("aa") != std::string::npos)
            continue;
        const int wd = ::inotify_add_watch(watch, dir.file(name).c_str(), IN_OPEN);
        ASSERT_GE(wd, 0) << name;
        watched[wd] = name;
    }

    // Every kind of run that cleans a folder before it writes there.
    const std::vector<std::vector<std::string>> runs = {
        {"pack", "--player", "player.exe", "--out", "out", "a.swf"},
        {"pack", "--player", "Player.app", "--out", "out", "a.swf"},
        {"extract", "--out", "out", "a.exe"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Ending ending = runCli(dir.path(), args);
        EXPECT_EQ(ending.status, 0) << ending.err;
    }
    std::set<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opened.insert(watched[event->wd]);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    EXPECT_EQ(opened, std::set<std::string>{});

    auto after = treeOf(dir.file("out"));
    for (const char* made : {"a.exe", "a.swf"})
        after.erase(made);
    std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("a.app"); });
    EXPECT_EQ(after, expected);
    EXPECT_EQ(readFile(dir.file("also-precious")), bytesOf("the user's too"));
    EXPECT_EQ(readFile(dir.file("photos/img.jpg")), bytesOf("irreplaceable"));
    if (!devices)
        GTEST_SKIP() << "no device node could be made here: the FIFOs and links were looked at";
}

TEST_F(CliBundleTest, WhatARunPutsAsideGoesAtAnyDepthWithFewFilesOpen)
{
    writeFile(dir.file("m.swf"), bytesOf("movie m"));
    const auto fewFiles = [] {
        const rlimit files{32, 32};
        return ::setrlimit(RLIMIT_NOFILE, &files) == 0 ? 0 : CannotPrepare;
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        bool asOwner = false; // without root's rights, as the owner of the tree
    };
    const std::vector<Case> cases = {
        {"an old bundle 600 folders deep, put aside", [&] {
             makeBundle("m.app", "an old movie");
             makeDeep(dir.file("m.app/Contents/Deep"), 600);
         }},
        {"a temporary left 600 folders deep by a killed run",
         [&] { makeDeep(dir.file(".quendrel-0123456789abcdef.app.tmp"), 600); }},
        {"an old bundle with folders its owner took read permission from",
         [&] {
             makeBundle("m.app", "an old movie");
             makeDeep(dir.file("m.app/Contents/Private"), 3);
             for (const char* folder : {"m.app/Contents/Private/d/d", "m.app/Contents/Private"})
                 fs::permissions(dir.file(folder), fs::perms::owner_write | fs::perms::owner_exec);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const Ending ending = runCli(dir.path(), {"pack", "--player", "Player.app", "m.swf"}, [&] {
            const int status = c.asOwner ? withoutRootsRights() : 0;
            return status != 0 ? status : fewFiles();
        });
        if (ending.status == CannotPrepare)
            GTEST_SKIP() << "no user namespace to drop root's rights in";
        EXPECT_EQ(ending.status, 0) << ending.err;
        EXPECT_EQ(ending.out, "m.swf -> m.app\n");
        EXPECT_EQ(treeOf(dir.file("m.app")), bundleOf("movie m"));
        EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
        fs::remove_all(dir.file("m.app"));
    }

    // The copy keeps its bound: a player deeper than any bundle is refused,
    // and nothing is left of it, the old bundle least of all. (It holds the
    // folders on its way open, two for each.)
    makeBundle("m.app", "an old movie");
    makeDeep(dir.file("Deep.app/Contents"), quendrel::MaxBundleDepth + 2);
    std::string tooDeep = "Deep.app/Contents";
    for (int i = 0; i < quendrel::MaxBundleDepth; ++i)
        tooDeep += "/d";
    const auto before = treeOf(dir.path());
    const Ending ending = runCli(dir.path(), {"pack", "--player", "Deep.app", "m.swf"});
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.err, "m.swf -> m.app: Cannot open folder " + tooDeep + ": Too many levels of symbolic links\n");
    EXPECT_EQ(treeOf(dir.path()), before);
}

// As xargs -P starts them: each run ends with its line and status 0, and the
// bundle is whole after each round, one of the runs' whole.
TEST_F(CliBundleTest, PacksSideBySideOntoOneBundleAllSucceed)
{
    constexpr int Runs = 6, Rounds = 10;
    fs::create_directory(dir.file("out"));
    for (int i = 0; i < Runs; ++i) {
        fs::create_directory(dir.file("m" + std::to_string(i)));
        writeFile(dir.file("m" + std::to_string(i) + "/m.swf"), bytesOf("movie " + std::to_string(i)));
    }
    int failed = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<Running> running;
        for (int i = 0; i < Runs; ++i)
            running.push_back(startCli(dir.path(), {"pack", "--player", "Player.app", "--out", "out",
                                                    "m" + std::to_string(i) + "/m.swf"}));
        for (int i = 0; i < Runs; ++i) {
            const Ending ending = finish(running[static_cast<std::size_t>(i)]);
            failed += ending.status != 0;
            EXPECT_EQ(ending.status, 0) << ending.err;
            EXPECT_EQ(ending.out, "m" + std::to_string(i) + "/m.swf -> out/m.app\n");
        }
        EXPECT_EQ(temporariesIn(dir.file("out")), std::vector<std::string>{});
        const auto made = treeOf(dir.file("out/m.app"));
        const std::string movie = made.count("Contents/Resources/movie.swf") ? made.at("Contents/Resources/movie.swf") : "";
        ASSERT_TRUE(movie.starts_with("file 0644 movie ")) << movie;
        EXPECT_EQ(made, bundleOf(movie.substr(std::string("file 0644 ").size())));
    }
    EXPECT_EQ(failed, 0) << "of " << Runs * Rounds << " runs";
}

// Where the system refuses the last step, the line tells what it said:
// here a folder anyone may write to, sticky as /tmp is, where no one but its
// owner may move the old bundle away.
TEST_F(CliBundleTest, APackThatCannotPutItsBundleInPlaceSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a bundle of another owner";
    fs::create_directory(dir.file("shared"));
    fs::permissions(dir.file("shared"), fs::perms::all | fs::perms::sticky_bit);
    makeBundle("shared/m.app", "root's movie");
    writeFile(dir.file("m.swf"), bytesOf("movie m"));
    const auto before = treeOf(dir.path());
    const auto asNobody = [] {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0
                       && ::setresuid(65534, 65534, 65534) == 0
                   ? 0
                   : CannotPrepare;
    };
    const Ending ending = runCli(dir.path(), {"pack", "--player", "Player.app", "--out", "shared", "m.swf"}, asNobody);
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.err, "m.swf -> shared/m.app: Cannot create file shared/m.app: Operation not permitted\n");
    EXPECT_EQ(treeOf(dir.path()), before);
}

} // namespace

namespace {

// ------------------------------------------------- promises under attack

// Run as a user without rights over what it cannot read or write: each run
// fails at its pair with the file error a user can act on, and leaves every
// source and existing target as it was, with no temporary behind.
TEST_F(CliBundleTest, UnprivilegedRunsOverUnreadableTrees)
{
    writeFile(dir.file("locked.exe"), concat({patternBytes(3000, 1), bytesOf("movie l"), trailer(7)}));
    writeFile(dir.file("locked.swf"), bytesOf("movie l"));
    writeFile(dir.file("locked-player.exe"), patternBytes(3000, 1));
    makeBundle("Locked.app", "a movie");
    makeBundle("Unreadable.app", "a movie");
    writeFile(dir.file("Unreadable.app/Contents/MacOS/Flash Player"), bytesOf("a player"));
    makeBundle("old.app", "an old movie");
    fs::create_directory(dir.file("ro"));
    writeFile(dir.file("ro/a.exe"), bytesOf("an old projector"));
    makeBundle("ro/a.app", "an old movie");
    writeFile(dir.file("old.swf"), bytesOf("movie old"));
    for (const char* path : {"locked.exe", "locked.swf", "locked-player.exe", "Unreadable.app/Contents/MacOS/Flash Player"})
        fs::permissions(dir.file(path), fs::perms::none);
    fs::permissions(dir.file("Locked.app/Contents/MacOS"), fs::perms::none);
    fs::permissions(dir.file("old.app/Contents"), fs::perms::none);
    fs::permissions(dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {{"extract", "locked.exe"}, 3, "", "locked.exe -> locked.swf: Cannot open file locked.exe: Permission denied\n"},
        {{"extract", "--scan", "locked.exe"}, 3, "", "locked.exe -> locked.swf: Cannot open file locked.exe: Permission denied\n"},
        {{"info", "locked.exe", "a.exe"}, 3,
         "a.exe: windows, player 3000 bytes, movie 7 bytes at 3000; the movie does not begin with a SWF header\n",
         "Cannot open file locked.exe: Permission denied\n"},
        {{"info", "--scan", "locked.exe", "a.exe"}, 3, "a.exe: no movie found\n", "Cannot open file locked.exe: Permission denied\n"},
        {{"info", "old.app"}, 3, "", "Cannot open folder old.app/Contents: Permission denied\n"},
        {{"pack", "--player", "player.exe", "locked.swf"}, 3, "", "locked.swf -> locked.exe: Cannot open file locked.swf: Permission denied\n"},
        {{"pack", "--player", "locked-player.exe", "a.swf"}, 3, "",
         "a.swf -> a.exe: Cannot open file locked-player.exe: Permission denied\n"},
        {{"pack", "--player", "Locked.app", "a.swf"}, 3, "", "a.swf -> a.app: Cannot open folder Locked.app/Contents/MacOS: Permission denied\n"},
        {{"pack", "--player", "Unreadable.app", "a.swf"}, 3, "",
         "a.swf -> a.app: Cannot open file Unreadable.app/Contents/MacOS/Flash Player: Permission denied\n"},
        {{"pack", "--player", "Player.app", "old.swf"}, 3, "", "old.swf -> old.app: Cannot open folder old.app/Contents: Permission denied\n"},
        {{"pack", "--player", "player.exe", "--out", "ro", "a.swf"}, 3, "", "a.swf -> ro/a.exe: Cannot create file ro/a.exe: Permission denied\n"},
        {{"pack", "--player", "Player.app", "--out", "ro", "a.swf"}, 3, "", "a.swf -> ro/a.app: Cannot create file ro/a.app: Permission denied\n"},
        {{"extract", "--out", "ro", "a.exe"}, 3, "", "a.exe -> ro/a.swf: Cannot create file ro/a.swf: Permission denied\n"},
    };
    const auto before = treeOf(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Ending ending = runCli(dir.path(), c.args, withoutRootsRights);
        if (ending.status == CannotPrepare)
            GTEST_SKIP() << "no user namespace to drop root's rights in";
        EXPECT_EQ(ending.status, c.status);
        EXPECT_EQ(ending.out, c.out);
        EXPECT_EQ(ending.err, c.err);
        EXPECT_EQ(treeOf(dir.path()), before);
    }
}

// Another program at work in the tree while the runs go on: f again and
// again in a child of its own, until the meddler goes.
class Meddler {
public:
    explicit Meddler(const std::function<void()>& f) : m_pid(::fork())
    {
        if (m_pid == 0)
            for (;;)
                f();
    }
    ~Meddler()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    Meddler(const Meddler&) = delete;
    Meddler& operator=(const Meddler&) = delete;

private:
    pid_t m_pid;
};

// Where two names change places in one step, as a meddler may do.
void exchangeNames(const std::string& a, const std::string& b)
{
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return;
#endif
    ::rename(a.c_str(), b.c_str());
}

// Links swapped in for a target, or for a folder on the way to a bundle's
// movie, while runs go on: whatever a run meets, no byte is written through a
// link, and no bundle hands over a movie or a file that is not its own.
TEST_F(CliBundleTest, LinksSwappedInWhileRunsGoOnAreNeverFollowed)
{
    fs::create_directories(dir.file("home"));
    writeFile(dir.file("home/.bashrc"), bytesOf("the user's own"));
    fs::create_directories(dir.file("home/Real.app/Contents/Resources"));
    writeFile(dir.file("home/Real.app/Contents/Resources/movie.swf"), bytesOf("the real bundle's"));
    makeBundle("x.app", "x's own movie");
    makeBundle("secret.app", "not x's movie");
    writeFile(dir.file("secret.app/Contents/MacOS/secret-only"), bytesOf("not x's file"));
    const auto home = treeOf(dir.file("home"));
    const auto secret = treeOf(dir.file("secret.app"));
    writeFile(dir.file("b.swf"), bytesOf("movie b"));

    // Each name turns into a link and back, over and over; the link for
    // x.app/Contents waits outside the bundle, its text as it reads there.
    const Meddler meddler([&] {
        static_cast<void>(::symlink("home/.bashrc", dir.file("a.swf-swap").c_str()) == 0);
        exchangeNames(dir.file("a.swf-swap"), dir.file("a.swf"));
        static_cast<void>(::symlink("home/Real.app", dir.file("b.app-swap").c_str()) == 0);
        exchangeNames(dir.file("b.app-swap"), dir.file("b.app"));
        static_cast<void>(::symlink("../secret.app/Contents", dir.file("x-Contents-swap").c_str()) == 0);
        exchangeNames(dir.file("x-Contents-swap"), dir.file("x.app/Contents"));
    });
    struct Case {
        std::vector<std::string> args;
        std::string done;                 // the line of a run that wrote
        std::vector<std::string> refused; // those of one that met a link
    };
    // A name that is a folder when looked at and a link when opened, and a
    // folder again when looked at once more, is refused as no folder.
    const std::vector<Case> cases = {
        {{"extract", "a.exe"}, "a.exe -> a.swf\n", {"a.exe -> a.swf: Not written through the symbolic link a.swf\n"}},
        {{"pack", "--player", "Player.app", "b.swf"}, "b.swf -> b.app\n",
         {"b.swf -> b.app: Not written through the symbolic link b.app\n"}},
        {{"extract", "--out", "home", "x.app"}, "x.app -> home/x.swf\n",
         {"x.app -> home/x.swf: Not read through the symbolic link x.app/Contents\n",
          "x.app -> home/x.swf: Cannot open folder x.app/Contents: Not a directory\n"}},
        {{"pack", "--player", "x.app", "--out", "home", "b.swf"}, "b.swf -> home/b.app\n",
         {"b.swf -> home/b.app: Not read through the symbolic link x.app/Contents\n",
          "b.swf -> home/b.app: Cannot open folder x.app/Contents: Not a directory\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        int done = 0;
        for (int i = 0; i < 30; ++i) {
            const Ending ending = runCli(dir.path(), c.args);
            if (ending.status == 0) {
                ++done;
                EXPECT_EQ(ending.out, c.done);
                // What x.app gave was its own, each time.
                if (exists(dir.file("home/x.swf"))) {
                    EXPECT_EQ(readFile(dir.file("home/x.swf")), bytesOf("x's own movie"));
                }
                EXPECT_FALSE(exists(dir.file("home/b.app/Contents/MacOS/secret-only")));
            } else {
                EXPECT_EQ(ending.status, 3);
                EXPECT_NE(std::find(c.refused.begin(), c.refused.end(), ending.err), c.refused.end()) << ending.err;
            }
        }
        std::cout << "[          ] " << done << " of 30 runs wrote\n";
    }
    // Nothing of the user's changed.
    auto homeNow = treeOf(dir.file("home"));
    std::erase_if(homeNow, [](const auto& entry) { return entry.first == "x.swf" || entry.first.starts_with("b.app"); });
    EXPECT_EQ(homeNow, home);
    EXPECT_EQ(treeOf(dir.file("secret.app")), secret);
}

// A second name of a user's file where a target goes: a run that wrote in
// place would change the user's file through it. Every run puts a new file
// under the name instead.
TEST_F(CliBundleTest, NoRunWritesAFileInPlace)
{
    writeFile(dir.file("precious"), bytesOf("the user's"));
    writeFile(dir.file("elf-player"), ElfPlayer{64, 3000}.bytes());
    const Bytes movie = swfMovie("FWS", sampleBody(300));
    writeFile(dir.file("s.bin"), concat({patternBytes(100, 5), movie}));
    makeBundle("m.app", "an old movie");
    writeFile(dir.file("m.swf"), bytesOf("movie m"));
    struct Case {
        std::vector<std::string> args;
        std::string target; // a second name of the user's file, before the run
        std::string written;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {{"extract", "a.exe"}, "a.swf", "a.swf", bytesOf("movie a")},
        {{"extract", "--scan", "s.bin"}, "s.swf", "s.swf", movie},
        {{"pack", "--player", "player.exe", "m.swf"}, "m.exe", "m.exe",
         concat({patternBytes(3000, 1), bytesOf("movie m"), trailer(7)})},
        {{"pack", "--player", "elf-player", "m.swf"}, "m", "m",
         concat({ElfPlayer{64, 3000}.bytes(), linuxHeader(64, 7), bytesOf("movie m")})},
        {{"pack", "--player", "Player.app", "m.swf"}, "m.app/Contents/Resources/movie.swf",
         "m.app/Contents/Resources/movie.swf", bytesOf("movie m")},
        {{"extract", "--out", "folder", "m.app"}, "folder/m.swf", "folder/m.swf", bytesOf("movie m")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        fs::remove(dir.file(c.target));
        fs::create_hard_link(dir.file("precious"), dir.file(c.target));
        const Ending ending = runCli(dir.path(), c.args);
        EXPECT_EQ(ending.status, 0) << ending.err;
        EXPECT_EQ(readFile(dir.file(c.written)), c.bytes);
        EXPECT_EQ(readFile(dir.file("precious")), bytesOf("the user's"));
    }
}

// The same target under another spelling, or through a link to its folder,
// is the same file: written once in a run, the first movie kept.
TEST_F(CliBundleTest, NoTargetIsWrittenTwiceUnderAnySpelling)
{
    fs::create_directories(dir.file("real"));
    fs::create_directory_symlink("real", dir.file("alias"));
    writeFile(dir.file("real/x.exe"), concat({patternBytes(3000, 1), bytesOf("movie x"), trailer(7)}));
    writeFile(dir.file("real/m.swf"), bytesOf("movie m"));
    writeFile(dir.file("real/s.bin"), concat({patternBytes(100, 5), swfMovie("FWS", sampleBody(300))}));
    makeBundle("real/b.app", "movie b");
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        std::string first; // the target, as the first pair wrote it
        Bytes bytes;
    };
    const std::string again = ": Already written in this run from ";
    const std::vector<Case> cases = {
        {{"extract", "a.exe", "./a.exe"}, "a.exe -> a.swf\n", "./a.exe -> ./a.swf" + again + "a.exe\n", "a.swf",
         bytesOf("movie a")},
        {{"extract", "real/x.exe", "alias/x.exe"}, "real/x.exe -> real/x.swf\n",
         "alias/x.exe -> alias/x.swf" + again + "real/x.exe\n", "real/x.swf", bytesOf("movie x")},
        {{"extract", "--scan", "real/s.bin", "alias/s.bin"}, "real/s.bin -> real/s.swf\n",
         "alias/s.bin -> alias/s.swf" + again + "real/s.bin\n", "real/s.swf", swfMovie("FWS", sampleBody(300))},
        {{"extract", "real/b.app", "alias/b.app"}, "real/b.app -> real/b.swf\n",
         "alias/b.app -> alias/b.swf" + again + "real/b.app\n", "real/b.swf", bytesOf("movie b")},
        {{"pack", "--player", "player.exe", "real/m.swf", "alias/m.swf"}, "real/m.swf -> real/m.exe\n",
         "alias/m.swf -> alias/m.exe" + again + "real/m.swf\n", "real/m.exe",
         concat({patternBytes(3000, 1), bytesOf("movie m"), trailer(7)})},
        {{"pack", "--player", "Player.app", "real/m.swf", "alias/m.swf"}, "real/m.swf -> real/m.app\n",
         "alias/m.swf -> alias/m.app" + again + "real/m.swf\n", "real/m.app/Contents/Resources/movie.swf",
         bytesOf("movie m")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Ending ending = runCli(dir.path(), c.args);
        EXPECT_EQ(ending.status, 3);
        EXPECT_EQ(ending.out, c.out);
        EXPECT_EQ(ending.err, c.err);
        EXPECT_EQ(readFile(dir.file(c.first)), c.bytes);
    }
}

} // namespace
