// Faults from outside the program: a full disk, a missing folder, files that
// vanish between choosing and converting, a process killed mid-copy. After
// each, every source and every existing target must be what it was, byte for
// byte, and no temporary may be left behind.

#include "jobs/BatchRuns.h"
#include "Errors.h"
#include "FakeDesk.h"
#include "files/FileError.h"
#include "FileSizeLimit.h"
#include "files/Folder.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "files/TemporaryName.h"
#include "InChild.h"
#include "projector/Projector.h"
#include "TestFiles.h"
#include "files/Utf8Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quendrel;
using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

// One mebibyte. It is the read buffer of digestOf and the unit the sizes in the disk-full and kill
// tests are built from.
constexpr std::size_t MiB = 1 << 20;

// Every entry of the folders with its size and a digest of its bytes, so that
// two snapshots are equal exactly when nothing was added, removed or changed.
using Snapshot = std::map<std::string, std::string>;

// Reads the file in blocks of one mebibyte, folds each byte into a 64-bit hash by xor and then
// multiply, and counts the bytes. Two equal texts mean equal lengths and, almost surely, equal
// bytes. A file that cannot be opened reads as zero bytes with the starting hash.
std::string digestOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::uint64_t hash = 14695981039346656037ull, size = 0;
    std::vector<char> buffer(MiB);
    // The gcount test keeps the last, short block. read fails when it meets the end before filling
    // the buffer, yet gcount still tells how much it read. For a file of one mebibyte plus 300
    // bytes, that is 300 on the second pass.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)])) * 1099511628211ull;
        size += static_cast<std::uint64_t>(in.gcount());
    }
    // 64 chars hold the longest text: at most 20 digits, " bytes, ", 16 hex digits and the
    // terminator, 45 in all.
    char text[64];
    std::snprintf(text, sizeof text, "%llu bytes, %016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    return text;
}

// Looks one level deep only: a subfolder is recorded as "folder", not by its contents. Keys are
// full paths, so entries of several folders never collide. The iterator throws if a folder cannot
// be listed.
Snapshot snapshot(std::initializer_list<std::string> folders)
{
    Snapshot all;
    for (const std::string& folder : folders)
        for (const auto& entry : fs::directory_iterator(PathFromUtf8(folder)))
            all[Utf8FromPath(entry.path())] = entry.is_directory() ? "folder" : digestOf(entry.path());
    return all;
}

// A folder on another filesystem than the test's folder, where the kernel
// cannot copy across and copies take the read/write loop instead; empty when
// the machine has no such filesystem to offer.
class ForeignFolder {
public:
    explicit ForeignFolder(const std::string& than)
    {
        // Compares device numbers. If either stat fails, or the test's folder already lies on the
        // filesystem of /dev/shm, m_path stays empty and the caller skips that placement.
        struct stat here{}, shm{};
        if (::stat(than.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
            return;
        // mkdtemp replaces the six X's in place, so the name must be a writable array and not a
        // pointer to a literal.
        char name[] = "/dev/shm/quendrel-test-XXXXXX";
        if (::mkdtemp(name))
            m_path = name;
    }
    // Uses the error-code overload so that a folder that cannot be removed never makes the
    // destructor throw.
    ~ForeignFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    // Copying is deleted because every copy would remove the same folder when it is destroyed.
    ForeignFolder(const ForeignFolder&) = delete;
    ForeignFolder& operator=(const ForeignFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

class FaultTest : public ::testing::Test {
protected:
    TempDir dir;
};

// ------------------------------------------------------------ full disk

struct CopyCase {
    const char* where;
    std::uint64_t limit;
};

// PackProjector writes the player, the movie and an 8-byte trailer into the target. Each case caps
// the size a file may grow to, so the write fails at that byte. The run must then report a write
// error and leave the target's folder and the sources' folder exactly as snapshotted, the old
// game.exe included.
TEST_F(FaultTest, DiskFullAtEachPointOfPacking)
{
    // Several chunks each, so that the limit falls in the first, a middle and
    // the last one of the player's and of the movie's copy.
    const std::uint64_t P = 2 * MiB + 4321, M = 3 * MiB + 777, T = P + M + 8;
    const Bytes player = patternBytes(P, 31), movie = patternBytes(M, 32);
    const std::vector<CopyCase> cases = {
        {"first byte of the player", 0},          {"middle of the player", P / 2},
        {"last byte of the player", P - 1},       {"first byte of the movie", P},
        {"first chunk of the movie", P + 1000},   {"middle chunk of the movie", P + M / 2},
        {"last chunk of the movie", P + M - 1000}, {"last byte of the movie", P + M - 1},
        {"the magic", P + M},                     {"last byte of the trailer", T - 1},
    };

    // Sources on another filesystem send the copy through the read/write loop, and that path has
    // to fail the same way as the other one.
    const ForeignFolder elsewhere(dir.path());
    std::vector<std::pair<std::string, std::string>> placements = {{"beside the target", dir.path()}};
    if (!elsewhere.path().empty())
        placements.push_back({"on another filesystem", elsewhere.path()});

    for (const auto& [placement, folder] : placements) {
        const std::string playerPath = folder + "/player.exe", moviePath = folder + "/movie.swf";
        writeFile(playerPath, player);
        writeFile(moviePath, movie);
        writeFile(dir.file("game.exe"), bytesOf("old projector"));
        // Taken once per placement, so every case must leave the folders as the first case found
        // them. A case cannot lean on what an earlier one left.
        const Snapshot before = snapshot({dir.path(), folder});

        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("sources ") + placement + ", disk full at " + c.where);
            std::string error;
            {
                // Scoped to the call alone, so the checks after it run without the limit.
                FileSizeLimit limit(c.limit);
                error = errorOf([&] { PackProjector(moviePath, dir.file("game.exe"), playerPath); });
            }
            EXPECT_EQ(error, "Stream write error");
            EXPECT_EQ(snapshot({dir.path(), folder}), before);
        }
        SCOPED_TRACE(std::string("sources ") + placement + ", room for exactly the projector");
        {
            FileSizeLimit limit(T);
            EXPECT_EQ(errorOf([&] { PackProjector(moviePath, dir.file("game.exe"), playerPath); }), "(no error)");
        }
        // On success the target is the player, then the movie, then a trailer recording M.
        EXPECT_EQ(readFile(dir.file("game.exe")), concat({player, movie, trailer(static_cast<std::uint32_t>(M))}));
        // The sources are removed so the test's folder holds only game.exe when the next placement
        // writes its own sources.
        fs::remove(playerPath);
        fs::remove(moviePath);
    }
}

// ExtractMovie writes only the M movie bytes. Limits from 0 to M - 1 must each fail with a write
// error and keep the old game.swf. A limit of exactly M must succeed and leave the movie.
TEST_F(FaultTest, DiskFullAtEachPointOfExtraction)
{
    const std::uint64_t M = 3 * MiB + 777;
    const Bytes movie = patternBytes(M, 33);
    writeFile(dir.file("game.exe"), concat({patternBytes(5000, 34), movie, trailer(static_cast<std::uint32_t>(M))}));
    writeFile(dir.file("game.swf"), bytesOf("old movie"));
    const Snapshot before = snapshot({dir.path()});

    const std::vector<CopyCase> cases = {
        {"first byte", 0}, {"first chunk", 1000}, {"middle chunk", M / 2}, {"last chunk", M - 1000},
        {"last byte", M - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("disk full at the ") + c.where);
        std::string error;
        {
            FileSizeLimit limit(c.limit);
            error = errorOf([&] { ExtractMovie(dir.file("game.exe"), dir.file("game.swf")); });
        }
        EXPECT_EQ(error, "Stream write error");
        EXPECT_EQ(snapshot({dir.path()}), before);
    }
    {
        FileSizeLimit limit(M);
        EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("game.exe"), dir.file("game.swf")); }), "(no error)");
    }
    EXPECT_EQ(readFile(dir.file("game.swf")), movie);
}

// ------------------------------------------------------- target's folder

TEST_F(FaultTest, TargetFolderMissingOrAFile)
{
    writeFile(dir.file("player.exe"), patternBytes(4000, 35));
    writeFile(dir.file("movie.swf"), patternBytes(3000, 36));
    writeFile(dir.file("game.exe"), concat({patternBytes(4000, 35), patternBytes(3000, 36), trailer(3000)}));
    writeFile(dir.file("notes.txt"), bytesOf("a file, not a folder"));
    const Snapshot before = snapshot({dir.path()});

    // "missing" names no folder and "notes.txt" names a file. Either way, creating a target inside
    // it must fail with that target's path in the message, and nothing in the folder may change.
    for (const char* folder : {"missing", "notes.txt"}) {
        const std::string exe = dir.file(std::string(folder) + "/game.exe");
        const std::string swf = dir.file(std::string(folder) + "/game.swf");
        SCOPED_TRACE(folder);
        EXPECT_EQ(errorOf([&] { PackProjector(dir.file("movie.swf"), exe, dir.file("player.exe")); }),
                  "Cannot create file " + exe);
        EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("game.exe"), swf); }), "Cannot create file " + swf);
        EXPECT_EQ(snapshot({dir.path()}), before);
    }
}

// --------------------------------------------------------------- batches

struct RunKind {
    const char* name;
    const char* sourceExt;
    const char* targetExt;
};
// Each kind of batch, with the extension of its sources and of its targets. Every batch test runs
// once per kind.
const RunKind Runs[] = {{"extraction", ".exe", ".swf"}, {"packing", ".swf", ".exe"}};

class BatchFaultTest : public FaultTest {
protected:
    // Every projector, as source or expected output, holds these same player bytes. The bytes each
    // file should hold therefore follow from its name alone.
    const Bytes player = patternBytes(4000, 41);
    FakeDesk desk;

    void SetUp() override { writeFile(dir.file("player.exe"), player); }

    // A distinct movie per name, such as "movie a", so an output shows which source it came from.
    static Bytes movieOf(const std::string& name) { return bytesOf("movie " + name); }

    // The source file for `name`, a projector or a movie as the run needs.
    std::string source(const RunKind& run, const std::string& name)
    {
        const Bytes movie = movieOf(name);
        const std::string path = dir.file(name + run.sourceExt);
        // A projector source is the 4000 player bytes, the movie and a trailer with the movie's
        // length. For "a" that is a 7-byte movie and an 8-byte trailer.
        writeFile(path, run.sourceExt == std::string(".exe")
                            ? concat({player, movie, trailer(static_cast<std::uint32_t>(movie.size()))})
                            : movie);
        return path;
    }

    Bytes output(const RunKind& run, const std::string& name) const
    {
        const Bytes movie = movieOf(name);
        return run.targetExt == std::string(".swf")
                   ? movie
                   : concat({player, movie, trailer(static_cast<std::uint32_t>(movie.size()))});
    }

    // Uses the error-code overload so a source the test already deleted does not throw. It clears
    // the folder between iterations of the run loop.
    static void removeAll(const JobList& jobs)
    {
        std::error_code ec;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            fs::remove(PathFromUtf8(jobs.sources[i]), ec);
            fs::remove(PathFromUtf8(jobs.targets[i]), ec);
        }
    }

    // Picks extraction or packing by the target extension. The lambda forwards the report's status
    // text to the fake desk.
    void go(const RunKind& run, const JobList& jobs)
    {
        const auto status = [this](const std::string& text) { desk.status(text); };
        if (run.targetExt == std::string(".swf")) {
            StatusReport report(StatusReport::Run::Extraction, desk, status);
            RunExtraction(jobs, report);
        } else {
            StatusReport report(StatusReport::Run::Packing, desk, status);
            RunPacking(jobs, dir.file("player.exe"), report);
        }
    }
};

// Job b's source is deleted before the run. The run must write a's target, fail on b's source, and
// leave the old targets of b and c as they were.
TEST_F(BatchFaultTest, SecondSourceGoneStopsTheRunAndTouchesNothingAfterIt)
{
    for (const auto& run : Runs) {
        SCOPED_TRACE(run.name);
        JobList jobs;
        for (const char* name : {"a", "b", "c"})
            jobs.append(source(run, name), dir.file(std::string(name) + run.targetExt));
        writeFile(jobs.targets[1], bytesOf("old b"));
        writeFile(jobs.targets[2], bytesOf("old c"));
        fs::remove(jobs.sources[1]);
        Snapshot expected = snapshot({dir.path()});

        EXPECT_EQ(errorOf([&] { go(run, jobs); }), "Cannot open file " + jobs.sources[1]);
        // The snapshot was taken before a's target existed, so its entry is added from what was
        // written. Its bytes are checked on the next line.
        expected[jobs.targets[0]] = digestOf(PathFromUtf8(jobs.targets[0]));
        EXPECT_EQ(readFile(jobs.targets[0]), output(run, "a"));
        EXPECT_EQ(snapshot({dir.path()}), expected);
        removeAll(jobs);
    }
}

// Two jobs write one target, with or without the second source present. The shared target must end
// as exactly one whole output.
TEST_F(BatchFaultTest, PairsSharingATarget)
{
    for (const auto& run : Runs) {
        for (const bool secondGone : {false, true}) {
            SCOPED_TRACE(std::string(run.name) + (secondGone ? ", second source gone" : ""));
            const std::string shared = dir.file(std::string("same") + run.targetExt);
            // An earlier target for the first pair to replace.
            writeFile(shared, bytesOf("old"));
            JobList jobs;
            jobs.append(source(run, "a"), shared);
            jobs.append(source(run, "b"), shared);
            if (secondGone)
                fs::remove(jobs.sources[1]);
            Snapshot expected = snapshot({dir.path()});

            const std::string error = errorOf([&] { go(run, jobs); });
            // The later pair replaces the earlier one's output whole, or,
            // when it fails, leaves that output whole.
            EXPECT_EQ(error, secondGone ? "Cannot open file " + jobs.sources[1] : "(no error)");
            EXPECT_EQ(readFile(shared), output(run, secondGone ? "a" : "b"));
            expected[shared] = digestOf(PathFromUtf8(shared));
            EXPECT_EQ(snapshot({dir.path()}), expected);
            removeAll(jobs);
        }
    }
}

// ------------------------------------------------------------ a kill

// The size of the temporary that process pid is writing into folder, once it
// has one open; nullopt while it has none.
std::optional<std::uint64_t> temporarySizeOf(pid_t pid, const std::string& folder,
                                              const std::vector<std::string>& known)
{
    // Lists the child's open descriptors through /proc. It gives nullopt if that folder cannot be
    // opened, as once the child has been reaped.
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds)
        return std::nullopt;
    std::optional<std::uint64_t> size;
    while (const dirent* entry = ::readdir(fds)) {
        const std::string fdPath = fdDir + "/" + entry->d_name;
        char link[4096];
        // readlink adds no terminator, so it may fill one byte less than the buffer, and the
        // string is built from the count n.
        const ssize_t n = ::readlink(fdPath.c_str(), link, sizeof link - 1);
        if (n <= 0)
            continue;
        const std::string target(link, static_cast<std::size_t>(n));
        // Only files in folder that are not among known count here, which skips the player, the
        // movie and the target. If several qualify, the last one read wins.
        if (!target.starts_with(folder + "/") || std::find(known.begin(), known.end(), target) != known.end())
            continue;
        struct stat st{};
        // stat on the /proc entry follows the link to the open file, so the size is that of the
        // file the child is writing.
        if (::stat(fdPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            size = static_cast<std::uint64_t>(st.st_size);
    }
    ::closedir(fds);
    return size;
}

// Checks only the prefix and the suffix the program gives its temporaries, not what lies between
// them.
bool isTemporaryName(const std::string& name)
{
    return name.starts_with(TemporaryPrefix) && name.ends_with(TemporarySuffix);
}

// A child packs a large sparse movie while this process watches its temporary grow through /proc.
// The child is killed mid-movie, after which the folder may differ only by a temporary. A later
// pack must succeed and leave only the three files, so the leftover is removed.
TEST_F(FaultTest, KilledWhilePackingLeavesNoPartialTarget)
{
    if (::access("/proc/self/fd", R_OK) != 0)
        GTEST_SKIP() << "no /proc to watch the copy through";
    const Bytes player = patternBytes(64 * 1024, 51);
    const Bytes old = bytesOf("old projector");
    const std::string playerPath = dir.file("player.exe"), moviePath = dir.file("movie.swf");
    const std::string target = dir.file("game.exe");
    writeFile(playerPath, player);
    writeFile(target, old);

    bool killedMidCopy = false;
    // A movie large enough that its copy takes a while; doubled when the copy
    // outran the watcher (a filesystem that shares blocks copies at once).
    for (std::uint64_t M = 256 * MiB; !killedMidCopy && M <= 1024 * MiB; M *= 2) {
        writeFile(moviePath, {});
        fs::resize_file(PathFromUtf8(moviePath), M); // sparse: costs no disk
        writeFile(target, old);
        const Snapshot before = snapshot({dir.path()});

        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                PackProjector(moviePath, target, playerPath);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        for (;;) {
            // With M = 256 MiB, the kill fires once the temporary holds more than 64 KiB and less
            // than 64 KiB plus 128 MiB.
            const auto size = temporarySizeOf(pid, dir.path(), {playerPath, moviePath, target});
            // Past the player, well short of the end: the movie is being copied.
            if (size && *size > player.size() && *size < player.size() + M / 2) {
                ::kill(pid, SIGKILL);
                killedMidCopy = true;
                break;
            }
            // Watching stops when the child ended by itself or a minute has passed.
            if (::waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline)
                break;
        }
        // The copy was not caught. The child is ended and reaped, and the loop retries with M
        // doubled, up to 1024 MiB.
        if (!killedMidCopy) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            continue;
        }
        ::waitpid(pid, &status, 0);
        // The child must have died by the kill, not by finishing or failing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // The old target is whole; at most a recognised temporary is left,
        // for the next run into this folder to remove.
        Snapshot after = snapshot({dir.path()});
        // Drops every temporary whatever lies between its prefix and suffix, so the old entries
        // must match exactly.
        std::erase_if(after, [](const auto& entry) {
            return isTemporaryName(Utf8FromPath(PathFromUtf8(entry.first).filename()));
        });
        EXPECT_EQ(after, before);
        EXPECT_EQ(readFile(target), old);
    }
    if (!killedMidCopy)
        GTEST_SKIP() << "every copy ended before it could be caught in the middle";

    writeFile(moviePath, bytesOf("a later movie"));
    PackProjector(moviePath, target, playerPath);
    EXPECT_EQ(readFile(target), concat({player, bytesOf("a later movie"), trailer(13)}));
    // The later pack's clean-up removed the temporary the killed child left.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.exe", "movie.swf", "player.exe"}));
}

// A temporary that another process holds locked is kept. The first pack runs while this process
// holds an exclusive flock on it and must leave its bytes untouched. Once close releases the lock,
// the next pack removes it.
TEST_F(FaultTest, TemporaryIsRemovedOnlyOnceItsWriterIsGone)
{
    writeFile(dir.file("player.exe"), patternBytes(3000, 52));
    writeFile(dir.file("movie.swf"), bytesOf("movie"));
    const std::string temporary = dir.file(std::string(TemporaryPrefix) + "00000000000000aa" + TemporarySuffix);
    writeFile(temporary, bytesOf("being written"));
    const auto pack = [&] { PackProjector(dir.file("movie.swf"), dir.file("game.exe"), dir.file("player.exe")); };

    // Each pack runs in a fresh process: a process cleans a folder once.
    const int held = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes flock fail at once rather than wait. Here it must succeed, since no one else
    // holds the file.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(inChild(pack), 0);
    EXPECT_EQ(readFile(temporary), bytesOf("being written"));

    ::close(held);
    EXPECT_EQ(inChild(pack), 0);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.exe", "movie.swf", "player.exe"}));
}

TEST_F(FaultTest, CleanUpInAnotherRunCannotTakeANamedTemporaryFromItsWriter)
{
    const Bytes movie = patternBytes(100000, 53);
    writeFile(dir.file("movie.swf"), movie);
    const InputFile source(dir.file("movie.swf"));

    // A named temporary, as where the system gives no anonymous one, and
    // another run's clean-up of the folder at the worst moment: after the
    // temporary exists, before its writer holds it.
    int made = 0;
    // The first value, false, turns off anonymous temporaries as at 943. The second is a hook the
    // output file calls, which this test counts.
    TargetRules rules;
    // Only the first call runs another process's clean-up and checks what the folder lists. The
    // test then expects two calls in all and the whole movie committed.
    rules.temporary = {false, [&] {
                           if (++made > 1)
                               return;
                           EXPECT_EQ(inChild([&] { RemoveStaleTemporaries(dir.path()); }), 0);
                           EXPECT_EQ(dir.entries(), std::vector<std::string>{"movie.swf"})
                               << "the clean-up took the temporary";
                       }};
    OutputFile target(dir.file("game.swf"), rules);
    target.copyFrom(source, 0, movie.size());
    target.commit();

    EXPECT_EQ(made, 2);
    EXPECT_EQ(readFile(dir.file("game.swf")), movie);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.swf", "movie.swf"}));
}

// A clean-up in a child, run after the named temporary is opened and before the copy, must leave
// it. Otherwise the copy and commit could not produce the movie.
TEST_F(FaultTest, NamedTemporaryOfALiveWriterOutlivesEveryCleanUp)
{
    writeFile(dir.file("movie.swf"), bytesOf("movie"));
    const InputFile source(dir.file("movie.swf"));
    TargetRules rules;
    rules.temporary.anonymousWherePossible = false;
    OutputFile target(dir.file("game.swf"), rules);
    EXPECT_EQ(inChild([&] { RemoveStaleTemporaries(dir.path()); }), 0);
    target.copyFrom(source, 0, 5);
    target.commit();
    EXPECT_EQ(readFile(dir.file("game.swf")), bytesOf("movie"));
}

} // namespace

namespace {

// Takes every descriptor the process may still open but spare: what opens
// next meets the limit of open files.
class DescriptorsTaken {
public:
    // 64 is both the soft and the hard limit. An unprivileged process cannot raise its hard limit
    // back, so the test uses this only inside a child. Descriptors on /dev/null are opened until
    // open fails, then up to spare of them are closed.
    explicit DescriptorsTaken(int spare)
    {
        const rlimit few{64, 64}; // quick to fill
        ::setrlimit(RLIMIT_NOFILE, &few);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_held.push_back(fd);
        for (int i = 0; i < spare && !m_held.empty(); ++i) {
            ::close(m_held.back());
            m_held.pop_back();
        }
    }
    ~DescriptorsTaken() { giveBack(); }
    // Closes every held descriptor so files can be opened again, though the limit stays at 64.
    void giveBack()
    {
        for (const int fd : m_held)
            ::close(fd);
        m_held.clear();
    }

private:
    std::vector<int> m_held;
};

} // namespace

// For each spare count from 0 to 6 and both ways of naming the target, a child exits with 10 if a
// write succeeded but left the temporary, 11 on any other error, 12 if the second write left it,
// and 0 otherwise.
TEST_F(FaultTest, StaleTemporaryIsRemovedWhateverTheDescriptorsLeft)
{
    // A write whose clean-up of the folder meets the limit of open files
    // either fails with that limit or removes the temporary; the next write
    // into the folder, with descriptors to spare, removes it in any case.
    writeFile(dir.file("movie.swf"), bytesOf("movie"));
    const std::string stale = dir.file(std::string(TemporaryPrefix) + "00000000000000bb" + TemporarySuffix);
    // Named by its path, or in the folder held open, as a walk writes.
    for (const bool inFolder : {false, true})
    for (int spare = 0; spare <= 6; ++spare) {
        SCOPED_TRACE(std::string(inFolder ? "in the folder" : "by path") + ", descriptors to spare: " +
                     std::to_string(spare));
        writeFile(stale, bytesOf("left by a killed run"));
        const int status = inChild([&] {
            const InputFile source(dir.file("movie.swf"));
            // Opened before the descriptors are taken, so the in-folder write reuses this folder's
            // descriptor.
            const Folder folder(dir.path());
            const auto write = [&](const InputFile& source) {
                // Either the open folder, the name within it and the full path, or the path alone.
                OutputFile target = inFolder ? OutputFile({folder, "game.swf", dir.file("game.swf")})
                                             : OutputFile(dir.file("game.swf"));
                target.copyFrom(source, 0, 5);
                target.commit();
            };
            DescriptorsTaken taken(spare);
            try {
                write(source);
                if (exists(stale))
                    ::_exit(10); // written, the temporary left
            } catch (const FileError& error) {
                // Only the open-file limit is an accepted failure for the first write.
                if (error.reason() != std::errc::too_many_files_open)
                    ::_exit(11);
            }
            taken.giveBack();
            // With descriptors given back, this write must succeed and remove the stale temporary.
            write(source);
            ::_exit(exists(stale) ? 12 : 0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // game.swf is what the child wrote. The stale temporary is written again at the start of
        // every iteration.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.swf", "movie.swf"}));
    }
}
