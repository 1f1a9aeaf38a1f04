#include "jobs/PathRules.h"
#include "TestFiles.h"
#include "jobs/TreeExtraction.h"
#include "files/Utf8Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace quendrel;
using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

// Every event as a line, in the order the run told them; after each, what
// the test does to the tree meanwhile.
class RecordingReport final : public TreeReport {
public:
    std::vector<std::string> events;
    std::function<void(const std::string&)> meanwhile;

    void extracted(const std::string& source, const std::string& target) override
    {
        told("extracted " + source + " -> " + target);
    }
    void notAProjector(const std::string& source) override { told("not a projector " + source); }
    void failed(const std::string& source, const std::string& target, const FileError& error) override
    {
        told("failed " + source + " -> " + target + ": " + error.what());
    }

private:
    void told(const std::string& event)
    {
        events.push_back(event);
        if (meanwhile)
            meanwhile(event);
    }
};

// Every regular file under folder, by its path relative to it ("/" between
// the parts), with its bytes; folders that hold nothing as "name/".
std::map<std::string, Bytes> treeOf(const std::string& folder)
{
    std::map<std::string, Bytes> all;
    for (const auto& entry : fs::recursive_directory_iterator(PathFromUtf8(folder))) {
        const std::string relative = Utf8FromPath(fs::relative(entry.path(), PathFromUtf8(folder)).generic_u8string());
        if (entry.is_symlink())
            continue;
        if (entry.is_directory() && fs::is_empty(entry.path()))
            all[relative + "/"] = {};
        else if (entry.is_regular_file())
            all[relative] = readFile(Utf8FromPath(entry.path()));
    }
    return all;
}

class TreeExtractionTest : public ::testing::Test {
protected:
    TempDir dir;
    const Bytes movieB = bytesOf("movie b"), movieGame = patternBytes(5000, 2), movieDeep = patternBytes(70000, 3);
    const std::string root = dir.file("tree");

    std::string in(const std::string& relative) const { return dir.file("tree/" + relative); }

    void SetUp() override
    {
        fs::create_directories(PathFromUtf8(in("sub/z")));
        fs::create_directories(PathFromUtf8(in("empty")));
        writeFile(in("b.exe"), concat({patternBytes(3000, 1), movieB, trailer(7)}));
        writeFile(in("a.txt"), bytesOf("notes"));
        writeFile(in("bad.exe"), concat({bytesOf("abc"), trailer(4)})); // its length runs past the start
        const ElfPlayer elf32{32, 2000}, elf64{64, 3000};
        writeFile(in("sub/game.v2.exe"), concat({elf32.bytes(), linuxHeader(32, movieGame.size()), movieGame}));
        writeFile(in("sub/readme"), Bytes{});
        writeFile(in("sub/z/deep"), concat({elf64.bytes(), linuxHeader(64, movieDeep.size()), movieDeep}));
        // Symbolic links need a privilege on Windows, and Wine makes none.
        std::error_code noLinks;
        fs::create_directory_symlink(PathFromUtf8(in("sub")), PathFromUtf8(in("link-dir")), noLinks);
        if (!noLinks)
            fs::create_symlink(PathFromUtf8(in("b.exe")), PathFromUtf8(in("link.exe")));
    }

    std::vector<std::string> run(const std::vector<std::string>& roots, const std::optional<std::string>& out)
    {
        RecordingReport report;
        RunTreeExtraction(roots, out, report);
        return report.events;
    }
};

TEST_F(TreeExtractionTest, MirrorsTheTreeUnderTheOutputFolderInNameOrder)
{
    fs::create_directory(PathFromUtf8(dir.file("out")));
    const std::string out = dir.file("out");
    const auto inOut = [&](const std::string& relative) {
        return NativePaths::Join(out, Utf8FromPath(PathFromUtf8(relative).make_preferred()));
    };
    const auto before = treeOf(root);

    EXPECT_EQ(run({root}, out), (std::vector<std::string>{
                                    "not a projector " + in("a.txt"),
                                    "extracted " + in("b.exe") + " -> " + inOut("b.swf"),
                                    "failed " + in("bad.exe") + " -> " + inOut("bad.swf") + ": Stream read error",
                                    "extracted " + in("sub/game.v2.exe") + " -> " + inOut("sub/game.v2.swf"),
                                    "not a projector " + in("sub/readme"),
                                    "extracted " + in("sub/z/deep") + " -> " + inOut("sub/z/deep.swf"),
                                }));
    EXPECT_EQ(treeOf(out), (std::map<std::string, Bytes>{
                               {"b.swf", movieB}, {"sub/game.v2.swf", movieGame}, {"sub/z/deep.swf", movieDeep}}));
    EXPECT_EQ(treeOf(root), before);
}

TEST_F(TreeExtractionTest, WithoutOutputFolderEachMovieLiesBesideItsProjector)
{
    run({root}, std::nullopt);
    const auto after = treeOf(root);
    EXPECT_EQ(after.at("b.swf"), movieB);
    EXPECT_EQ(after.at("sub/game.v2.swf"), movieGame);
    EXPECT_EQ(after.at("sub/z/deep.swf"), movieDeep);
    EXPECT_FALSE(after.contains("bad.swf"));
    EXPECT_FALSE(after.contains("link-dir.swf"));
    EXPECT_FALSE(after.contains("link.swf"));
}

TEST_F(TreeExtractionTest, FilesGivenThemselvesAndAnOutputFolderInsideTheTree)
{
    // A projector already in the output folder is a target of an earlier
    // run, not a source of this one.
    fs::create_directory(PathFromUtf8(in("out")));
    writeFile(in("out/old.exe"), concat({bytesOf("x"), trailer(0)}));
    const std::string out = in("out");
    const auto events = run({in("sub/z/deep"), in("missing.exe"), root}, out);
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0], "extracted " + in("sub/z/deep") + " -> " + NativePaths::Join(out, "deep.swf"));
    EXPECT_EQ(events[1], "failed " + in("missing.exe") + " -> " + NativePaths::Join(out, "missing.swf") +
                             ": Cannot open file " + in("missing.exe"));
    for (const auto& event : events)
        EXPECT_EQ(event.find("old"), std::string::npos) << event;
    const auto written = treeOf(out);
    EXPECT_EQ(written.at("deep.swf"), movieDeep);
    EXPECT_EQ(written.at("sub/z/deep.swf"), movieDeep);
    EXPECT_FALSE(written.contains("out/old.swf"));
}

TEST_F(TreeExtractionTest, AMirrorFolderThatCannotBeMadeStopsOnlyItsFiles)
{
    fs::create_directory(PathFromUtf8(dir.file("out")));
    writeFile(dir.file("out/sub"), bytesOf("a file where a folder would go"));
    const auto events = run({root}, dir.file("out"));
    ASSERT_EQ(events.size(), 6u);
    EXPECT_TRUE(events[3].starts_with("failed " + in("sub/game.v2.exe"))) << events[3];
    EXPECT_TRUE(events[3].ends_with(": Cannot create file " + dir.file("out/sub"))) << events[3];
    EXPECT_TRUE(events[5].starts_with("failed " + in("sub/z/deep"))) << events[5];
    EXPECT_EQ(treeOf(dir.file("out")).size(), 2u); // b.swf and the file named sub
}

// The walk looks into files on other threads, ahead of it, yet tells and
// writes exactly what a walk on one thread would, in its order: each folder's names sorted as
// bytes, a folder's files and subfolders in that order, depth first.
TEST(TreeExtractionOrder, ManyFilesLookedIntoAheadComeOutInTheWalksOrder)
{
    // Wine makes files slowly: there a few more than the look-ahead holds.
#ifdef _WIN32
    constexpr int FilesPerFolder = 50;
#else
    constexpr int FilesPerFolder = 150;
#endif
    TempDir dir;
    const std::string root = dir.file("big");
    std::vector<std::string> expected;
    std::map<std::string, Bytes> movies;
    std::uint32_t n = 0;
    // Deep enough and wide enough that many more files wait than any look
    // ahead holds; projectors, files that are none, and files whose
    // trailer's length runs past their start, mixed.
    const std::function<void(const std::string&, int)> make = [&](const std::string& folder, int depth) {
        fs::create_directories(PathFromUtf8(folder));
        std::vector<std::string> names;
        for (int i = 0; i < FilesPerFolder; ++i)
            names.push_back("f" + std::to_string(i * 7919 % 1000) + (i % 3 ? ".dat" : ".exe"));
        if (depth < 2)
            for (const char* sub : {"B", "a", "Z0"})
                names.push_back(sub);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = NativePaths::Join(folder, name);
            if (name.find('.') == std::string::npos) {
                make(path, depth + 1);
                continue;
            }
            ++n;
            const std::string target = path.substr(0, path.size() - 4) + ".swf";
            if (n % 10 == 0) {
                const Bytes movie = patternBytes(100 + n % 50, n);
                writeFile(path, concat({patternBytes(300, 1), movie, trailer(static_cast<std::uint32_t>(movie.size()))}));
                expected.push_back("extracted " + path + " -> " + target);
                movies[target] = movie;
            } else if (n % 97 == 0) {
                writeFile(path, concat({bytesOf("abc"), trailer(4)}));
                expected.push_back("failed " + path + " -> " + target + ": Stream read error");
            } else {
                writeFile(path, patternBytes(50 + n % 300, n));
                expected.push_back("not a projector " + path);
            }
        }
    };
    make(root, 0);
    ASSERT_GT(expected.size(), 600u);

    RecordingReport report;
    RunTreeExtraction({root}, std::nullopt, report);
    ASSERT_EQ(report.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(report.events[i], expected[i]) << "event " << i;
    for (const auto& [target, movie] : movies)
        EXPECT_EQ(readFile(target), movie) << target;
}

// The tree changes under the walk, as a tree another program is unpacking
// does: whatever the walk saw of a file ahead of its turn or at it, the movie
// written is the one of the file it looked into, byte for byte, and nothing
// is ever written through a link put in place of a folder, in the tree or in
// the output folder.
#ifndef _WIN32
TEST(TreeExtractionUnderAttack, TheTreeChangingMidWalkNeverMixesFilesNorLeadsThroughALink)
{
    const Bytes movieWindows = patternBytes(700, 4), movieLinux = patternBytes(1900, 5);
    const ElfPlayer elf{64, 2000};
    for (const TreeRules& rules : {TreeRules{.lookAhead = 0}, TreeRules{}, TreeRules{.lookAhead = 512, .helpers = 4}}) {
        SCOPED_TRACE(rules.lookAhead);
        TempDir dir;
        const auto in = [&](const std::string& relative) { return dir.file(relative); };
        fs::create_directories(PathFromUtf8(in("tree/sub")));
        fs::create_directories(PathFromUtf8(in("elsewhere")));
        fs::create_directories(PathFromUtf8(in("out")));
        writeFile(in("tree/a.txt"), bytesOf("notes"));
        writeFile(in("tree/b.exe"), concat({patternBytes(3000, 1), movieWindows, trailer(700)}));
        writeFile(in("tree/other"), concat({elf.bytes(), linuxHeader(64, movieLinux.size()), movieLinux}));
        writeFile(in("tree/sub/p.exe"), concat({patternBytes(300, 1), bytesOf("movie p"), trailer(7)}));
        writeFile(in("tree/sub/q.exe"), concat({patternBytes(300, 1), bytesOf("movie q"), trailer(7)}));

        // Once a.txt has had its turn, b.exe is another projector of another
        // layout, and sub a link to elsewhere; once out/sub is made, it too.
        RecordingReport report;
        report.meanwhile = [&](const std::string& event) {
            if (event == "not a projector " + in("tree/a.txt")) {
                fs::rename(PathFromUtf8(in("tree/other")), PathFromUtf8(in("tree/b.exe")));
                fs::rename(PathFromUtf8(in("tree/sub")), PathFromUtf8(in("tree/sub-moved")));
                fs::create_directory_symlink(PathFromUtf8(in("elsewhere")), PathFromUtf8(in("tree/sub")));
            } else if (event.starts_with("extracted " + in("tree/sub-moved/p.exe")) ||
                       event.starts_with("extracted " + in("tree/sub/p.exe"))) {
                fs::rename(PathFromUtf8(in("out/sub")), PathFromUtf8(in("out/sub-old")));
                fs::create_directory_symlink(PathFromUtf8(in("elsewhere")), PathFromUtf8(in("out/sub")));
            }
        };
        RunTreeExtraction({in("tree")}, in("out"), report, rules);

        EXPECT_TRUE(fs::is_empty(PathFromUtf8(in("elsewhere"))));
        const Bytes b = readFile(in("out/b.swf"));
        EXPECT_TRUE(b == movieWindows || b == movieLinux) << b.size();
        if (rules.lookAhead == 0) {
            // The walk on one thread looks at b.exe and sub after the change.
            EXPECT_EQ(b, movieLinux);
            EXPECT_EQ(report.events.back(), "failed " + in("tree/sub") + " -> : Cannot open folder " + in("tree/sub"));
        }
        for (const std::string& event : report.events)
            EXPECT_EQ(event.find("elsewhere"), std::string::npos) << event;
    }
}
#endif

#ifndef _WIN32
// A user at the limit of the processes and threads they may have: the walk
// starts no helper, and walks, tells and writes as it does on one thread.
TEST_F(TreeExtractionTest, WithoutThreadsToLookAheadTheWalkIsTheOneOnOneThread)
{
    const std::string out = dir.file("out");
    const auto freshOut = [&] {
        fs::remove_all(PathFromUtf8(out));
        fs::create_directory(PathFromUtf8(out));
        fs::permissions(PathFromUtf8(out), fs::perms::all);
    };
    freshOut();
    RecordingReport alone;
    RunTreeExtraction({root}, out, alone, TreeRules{.lookAhead = 0});
    const auto written = treeOf(out);
    freshOut();

    // The limit holds for a user other than root only.
    fs::permissions(PathFromUtf8(dir.path()), fs::perms::all);
    const std::string told = dir.file("told");
    const int status = ::fork();
    if (status == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(7);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_NPROC, &none);
        RecordingReport report;
        try {
            RunTreeExtraction({root}, out, report);
        } catch (...) {
            ::_exit(4);
        }
        std::string text;
        for (const std::string& event : report.events)
            text += event + "\n";
        writeFile(told, Bytes(text.begin(), text.end()));
        ::_exit(0);
    }
    int ended = 0;
    ::waitpid(status, &ended, 0);
    if (WIFEXITED(ended) && WEXITSTATUS(ended) == 7)
        GTEST_SKIP() << "no other user to become";
    ASSERT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << "wait status " << ended;
    std::string expected;
    for (const std::string& event : alone.events)
        expected += event + "\n";
    const Bytes text = readFile(told);
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
    EXPECT_EQ(treeOf(out), written);
}
#endif

// --out spelled through a link into the tree is still the folder the run
// writes into: it is not walked.
TEST_F(TreeExtractionTest, AnOutputFolderNamedThroughALinkIsNotWalked)
{
    fs::create_directory(PathFromUtf8(in("out")));
    writeFile(in("out/old.exe"), concat({bytesOf("x"), trailer(0)}));
    std::error_code noLinks;
    fs::create_directory_symlink(PathFromUtf8(in("out")), PathFromUtf8(dir.file("to-out")), noLinks);
    if (noLinks)
        GTEST_SKIP() << "no symbolic links here";
    for (const auto& event : run({root}, dir.file("to-out")))
        EXPECT_EQ(event.find("old"), std::string::npos) << event;
    EXPECT_EQ(treeOf(in("out")).at("b.swf"), movieB);
}

} // namespace
