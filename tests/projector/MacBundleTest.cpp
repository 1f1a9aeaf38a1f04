// Mac projectors: application bundles whose movie is
// Contents/Resources/movie.swf. Recognised without following a link inside,
// extracted and packed under the command line's rules, the bundle written
// under a temporary folder and put in place only once complete.

#include "Errors.h"
#include "files/FileError.h"
#include "FileSizeLimit.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "files/Folder.h"
#include "InChild.h"
#include "projector/MacBundle.h"
#include "files/FolderTemporary.h"
#include "files/TargetLedger.h"
#include "TestFiles.h"
#include "files/Utf8Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#ifdef _WIN32
#include "files/WinApi.h"
#else
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace quendrel;
using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MiB = 1 << 20;

// What the command line converts with.
struct CliRules {
    explicit CliRules(FolderSeam seam = {}) { rules.bundleSeam = std::move(seam); }
    TargetLedger ledger;
    ConversionRules rules = CommandLineRules(&ledger);
};

// ---------------------------------------------------------------- fixtures

// One entry of a tree made for a test: a folder, a file with its bytes, or
// a symbolic link with its target text; each with its own permission bits
// and, on POSIX, a modification time of its own.
struct Node {
    std::string path;
    char kind; // 'd', 'f', 'l'
    std::string text;
    unsigned mode = 0;
};

bool canMakeLinks(const std::string& in)
{
    std::error_code ec;
    const fs::path probe = PathFromUtf8(in) / "link-probe";
    fs::create_symlink("nowhere", probe, ec);
    fs::remove(probe);
    return !ec;
}

// Makes root and nodes below it, leaving out links where none can be made.
void makeTree(const std::string& root, const std::vector<Node>& nodes, bool links = true)
{
    fs::create_directories(PathFromUtf8(root));
    for (const Node& node : nodes) {
        const fs::path path = PathFromUtf8(root) / PathFromUtf8(node.path);
        fs::create_directories(node.kind == 'd' ? path : path.parent_path());
        if (node.kind == 'f')
            writeFile(Utf8FromPath(path), bytesOf(node.text));
        else if (node.kind == 'l' && links)
            fs::create_symlink(PathFromUtf8(node.text), path);
    }
#ifndef _WIN32
    // Modes and times once everything is in: a folder without write
    // permission could take nothing more, and every entry made changes its
    // folder's time. Nanoseconds too, which a copy through seconds would lose.
    long second = 1121472000; // 16 July 2005
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        const std::string path = Utf8FromPath(PathFromUtf8(root) / PathFromUtf8(node->path));
        if (node->kind != 'l')
            ::chmod(path.c_str(), node->mode);
        else if (!links)
            continue;
        const timespec times[2] = {{second, 0}, {second, 123456789}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        second += 61;
    }
    const timespec times[2] = {{second, 0}, {second, 987654321}};
    ::utimensat(AT_FDCWD, root.c_str(), times, 0);
#endif
}

// A file's size and a digest of its bytes, short enough to read in a failure.
std::string digestOf(const Bytes& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    char text[48];
    std::snprintf(text, sizeof text, "%zu bytes %016llx", bytes.size(), static_cast<unsigned long long>(hash));
    return text;
}

// An entry as the tests compare it: its kind, its permission bits and
// modification time (POSIX), and its bytes or its link's target text.
std::string entryOf(const fs::path& path)
{
    const fs::file_status status = fs::symlink_status(path);
    std::string text = fs::is_symlink(status) ? "link" : fs::is_directory(status) ? "folder"
                                                       : fs::is_regular_file(status) ? "file"
                                                                                      : "other";
#ifndef _WIN32
    struct stat st{};
    ::lstat(path.c_str(), &st);
    char look[64];
    std::snprintf(look, sizeof look, " %03o %lld.%09ld", static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    if (!fs::is_symlink(status))
        text += look; // a link's own bits are always 777, its time is looked at below
    else
        text += look + 4;
#endif
    if (fs::is_symlink(status))
        text += " -> " + Utf8FromPath(fs::read_symlink(path));
    else if (fs::is_regular_file(status))
        text += " " + digestOf(readFile(Utf8FromPath(path)));
    return text;
}

// Every entry at and below root, by its path below root, links not followed.
using Tree = std::map<std::string, std::string>;

Tree treeOf(const std::string& root)
{
    Tree tree;
    const fs::path top = PathFromUtf8(root);
    if (!fs::exists(fs::symlink_status(top)))
        return tree;
    tree["."] = entryOf(top);
    if (!fs::is_directory(fs::symlink_status(top)))
        return tree;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        tree[Utf8FromPath(entry.path().lexically_relative(top).generic_string())] = entryOf(entry.path());
    return tree;
}

// What a folder holds, without the folder's own entry: its time changes
// whenever a temporary comes and goes in it.
Tree contentsOf(const std::string& root)
{
    Tree tree = treeOf(root);
    tree.erase(".");
    return tree;
}

// Runs a test's body in another working folder, so that texts hold short paths.
class InFolder {
public:
    explicit InFolder(const std::string& path) : m_previous(fs::current_path()) { fs::current_path(PathFromUtf8(path)); }
    ~InFolder() { fs::current_path(m_previous); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path m_previous;
};

// A Flash Player bundle as it comes from a Mac: the program, its property
// list, a framework whose versions are reached through links, a folder
// nobody may write to, a link that leads nowhere, and a movie of its own.
const std::vector<Node> PlayerNodes = {
    {"Contents", 'd', "", 0755},
    {"Contents/Info.plist", 'f', "<plist>Flash Player</plist>", 0644},
    {"Contents/PkgInfo", 'f', "APPLSWF2", 0444},
    {"Contents/MacOS", 'd', "", 0755},
    {"Contents/MacOS/Flash Player", 'f', std::string(70000, 'p'), 0755},
    {"Contents/Resources", 'd', "", 0750},
    {"Contents/Resources/movie.swf", 'f', "the player's own movie", 0644},
    {"Contents/Resources/player.icns", 'f', "icon", 0600},
    {"Contents/Frameworks/Lib.framework/Versions/A", 'd', "", 0755},
    {"Contents/Frameworks/Lib.framework/Versions/A/Lib", 'f', "library", 0711},
    {"Contents/Frameworks/Lib.framework/Versions/Current", 'l', "A"},
    {"Contents/Frameworks/Lib.framework/Lib", 'l', "Versions/Current/Lib"},
    {"Contents/Frameworks/Lib.framework", 'd', "", 0755},
    {"Contents/Frameworks", 'd', "", 0755},
    {"Contents/Locked", 'd', "", 0555},
    {"Contents/Dangling", 'l', "/nowhere/at/all"},
    // Every mode bit, as cp -a keeps them: a setuid helper, a folder whose
    // files take its group, one anyone may drop files into.
    {"Contents/MacOS/helper", 'f', "setuid helper", 04755},
    {"Contents/Shared/Drop", 'd', "", 01777},
    {"Contents/Shared", 'd', "", 02775},
};

class MacBundleTest : public ::testing::Test {
protected:
    TempDir dir;
    const bool links = canMakeLinks(dir.path());
    const std::string player = dir.file("Player.app");
    const std::string moviePath = dir.file("movie.swf");
    const Bytes movie = patternBytes(30000, 7);

    void SetUp() override
    {
        makeTree(player, PlayerNodes, links);
        writeFile(moviePath, movie);
#ifndef _WIN32
        ::chmod(moviePath.c_str(), 0640);
#endif
    }

    // The bundle's movie, as a reader finds it.
    static Bytes movieIn(const std::string& bundle)
    {
        const std::optional<MacProjector> projector = MacProjector::open(bundle);
        if (!projector)
            return bytesOf("(no projector)");
        Bytes bytes(static_cast<std::size_t>(projector->movieSize()));
        projector->movie().readAt(0, bytes.data(), bytes.size());
        return bytes;
    }

    void makeBundle(const std::string& name, const std::string& movieText)
    {
        makeTree(dir.file(name), {{"Contents/Resources", 'd', "", 0755},
                                  {"Contents/Resources/movie.swf", 'f', movieText, 0644}});
    }
};

// -------------------------------------------------------------- round trip

TEST_F(MacBundleTest, RoundTripKeepsEveryFileModeAndLink)
{
    CliRules cli;
#ifndef _WIN32
    // The bits come from the player, not from the umask.
    const mode_t umask = ::umask(077);
#endif
    PackMacProjector(moviePath, dir.file("game.app"), player, cli.rules);
#ifndef _WIN32
    ::umask(umask);
#endif

    Tree expected = treeOf(player);
    expected["Contents/Resources/movie.swf"] = entryOf(PathFromUtf8(moviePath));
    EXPECT_EQ(treeOf(dir.file("game.app")), expected);
    if (links) {
        EXPECT_EQ(expected["Contents/Frameworks/Lib.framework/Versions/Current"].substr(0, 4), "link");
    }

    EXPECT_EQ(ExtractMacMovie(dir.file("game.app"), dir.file("game.swf"), cli.rules), ExtractResult::Extracted);
    EXPECT_EQ(readFile(dir.file("game.swf")), movie);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Player.app", "game.app", "game.swf", "movie.swf"}));
}

TEST_F(MacBundleTest, MoviePlaceIsMadeWherePlayerHasNone)
{
    struct Case {
        const char* what;
        std::vector<Node> nodes;
    };
    const std::vector<Case> cases = {
        {"no Contents", {{"ReadMe", 'f', "read me", 0644}}},
        {"no Resources", {{"Contents/Info.plist", 'f', "plist", 0644}}},
        {"no movie", {{"Contents/Resources/player.icns", 'f', "icon", 0644}}},
        {"a folder named movie.swf", {{"Contents/Resources/movie.swf/x", 'f', "x", 0644}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bare = dir.file("Bare.app"), target = dir.file("bare-game.app");
        makeTree(bare, c.nodes);
        PackMacProjector(moviePath, target, bare, CliRules().rules);
        EXPECT_EQ(movieIn(target), movie);
        Tree made = treeOf(target);
        for (const auto& [path, entry] : treeOf(bare))
            if (entry.starts_with("file") && !path.starts_with("Contents/Resources/movie.swf")) {
                EXPECT_EQ(made[path], entry) << path;
            }
        fs::remove_all(PathFromUtf8(bare));
        fs::remove_all(PathFromUtf8(target));
    }
}

// ------------------------------------------------------------- recognition

TEST_F(MacBundleTest, MovieIsFoundOnlyWithoutLinksOnTheWay)
{
    writeFile(dir.file("secret"), bytesOf("not for a movie"));
    makeBundle("elsewhere.app", "a movie elsewhere");
    const std::string elsewhere = dir.file("elsewhere.app");
    const std::string resources = "Contents/Resources", moviePlace = "Contents/Resources/movie.swf";

    struct Case {
        const char* what;
        std::vector<Node> nodes;
        std::string expected;        // "movie N bytes", "no projector" or an error's text
        bool needsLinks = false;
    };
    const auto in = [](const std::string& inner) { return "x.app" + std::string(1, fs::path::preferred_separator) + inner; };
    const std::vector<Case> cases = {
        {"the movie", {{moviePlace, 'f', "FWS movie", 0644}}, "movie 9 bytes"},
        {"an empty folder", {}, "no projector"},
        {"Contents only", {{"Contents/MacOS/x", 'f', "x", 0755}}, "no projector"},
        {"Resources without a movie", {{resources + "/icon", 'f', "x", 0644}}, "no projector"},
        {"Contents a file", {{"Contents", 'f', "x", 0644}}, "Cannot open folder " + in("Contents")},
        {"movie.swf a folder", {{moviePlace + "/x", 'f', "x", 0644}},
         "Cannot open file " + in(Utf8FromPath(PathFromUtf8(moviePlace).make_preferred()))},
        {"movie.swf a link to a file of the system", {{resources, 'd', "", 0755}, {moviePlace, 'l', dir.file("secret")}},
         "Not read through the symbolic link " + in(Utf8FromPath(PathFromUtf8(moviePlace).make_preferred())), true},
        {"Resources a link to another bundle's", {{"Contents", 'd', "", 0755}, {resources, 'l', elsewhere + "/Contents/Resources"}},
         "Not read through the symbolic link " + in(Utf8FromPath(PathFromUtf8(resources).make_preferred())), true},
        {"Contents a link to the root", {{"Contents", 'l', "/"}}, "Not read through the symbolic link " + in("Contents"), true},
    };
    const auto outcome = [](const std::function<std::optional<MacProjector>()>& open) {
        std::string result;
        const std::string error = errorOf([&] {
            const std::optional<MacProjector> projector = open();
            result = projector ? "movie " + std::to_string(projector->movieSize()) + " bytes" : "no projector";
        });
        return error == "(no error)" ? result : error;
    };
    const InFolder here(dir.path());
    for (const Case& c : cases) {
        if (c.needsLinks && !links)
            continue;
        SCOPED_TRACE(c.what);
        makeTree(dir.file("x.app"), c.nodes);
        EXPECT_EQ(outcome([] { return MacProjector::open("x.app"); }), c.expected);
        EXPECT_EQ(outcome([] { return MacProjector::open(Folder("."), "x.app", "x.app"); }), c.expected);
        fs::remove_all(PathFromUtf8(dir.file("x.app")));
    }
#ifndef _WIN32
    SCOPED_TRACE("movie.swf a FIFO, never opened");
    makeTree(dir.file("x.app"), {{resources, 'd', "", 0755}});
    ASSERT_EQ(::mkfifo(dir.file("x.app/" + moviePlace).c_str(), 0644), 0);
    EXPECT_EQ(outcome([] { return MacProjector::open("x.app"); }), "Cannot open file " + in(moviePlace));
#endif
    if (links) {
        SCOPED_TRACE("the bundle a link: followed as named, passed over in a walk");
        fs::create_directory_symlink("elsewhere.app", "link.app");
        EXPECT_EQ(outcome([] { return MacProjector::open("link.app"); }), "movie 17 bytes");
        EXPECT_EQ(outcome([] { return MacProjector::open(Folder("."), "link.app", "link.app"); }),
                  "Cannot open folder link.app");
    }
    EXPECT_EQ(readFile(dir.file("secret")), bytesOf("not for a movie"));
}

TEST(MacBundleNames, BundlesAndTheirTemporaries)
{
    EXPECT_TRUE(IsMacBundleName("game.app"));
    EXPECT_TRUE(IsMacBundleName("Game.APP"));
    EXPECT_FALSE(IsMacBundleName(".app"));
    EXPECT_FALSE(IsMacBundleName("game.app.zip"));
    EXPECT_FALSE(IsMacBundleName("gameapp"));

    const std::string made = NewBundleTemporaryName();
    EXPECT_TRUE(IsBundleTemporaryName(made)) << made;
    EXPECT_EQ(made.size(), std::string(".quendrel-0123456789abcdef.app.tmp").size());
    EXPECT_FALSE(IsBundleTemporaryName(NewBundleAsideName()));
}

// -------------------------------------------------------------- extraction

TEST_F(MacBundleTest, ExtractionKeepsTheCommandLineRules)
{
    makeBundle("a.app", "movie a");
    makeBundle("b.app", "movie b");
    CliRules cli;
    fs::create_directory(PathFromUtf8(dir.file("out")));
    const std::string target = dir.file("out/x.swf");

    // Two bundles of one target in a run: the first movie stays.
    EXPECT_EQ(ExtractMacMovie(dir.file("a.app"), target, cli.rules), ExtractResult::Extracted);
    EXPECT_EQ(errorOf([&] { ExtractMacMovie(dir.file("b.app"), target, cli.rules); }),
              "Already written in this run from " + dir.file("a.app"));
    EXPECT_EQ(readFile(target), bytesOf("movie a"));

    // The movie itself as the target.
    const std::string inside = dir.file("a.app/Contents/Resources/movie.swf");
    EXPECT_EQ(errorOf([&] { ExtractMacMovie(dir.file("a.app"), inside, CliRules().rules); }),
              "Cannot create file " + inside);
    EXPECT_EQ(readFile(inside), bytesOf("movie a"));

    // A walk's form: the bundle and the target by name in their folders.
    const Folder folder(dir.path()), out(dir.file("out"));
    MacProjector::open(folder, "b.app", dir.file("b.app"))->writeMovie({out, "b.swf", dir.file("out/b.swf")}, {});
    EXPECT_EQ(readFile(dir.file("out/b.swf")), bytesOf("movie b"));
}

TEST_F(MacBundleTest, LinkedTargetIsRefusedAndLeftAsItIs)
{
    if (!links)
        GTEST_SKIP() << "no symbolic links here";
    makeBundle("a.app", "movie a");
    makeBundle("real.app", "the real bundle's movie");
    writeFile(dir.file("real.swf"), bytesOf("the real movie"));
    fs::create_symlink("real.swf", PathFromUtf8(dir.file("linked.swf")));
    fs::create_directory_symlink("real.app", PathFromUtf8(dir.file("linked.app")));
    const Tree before = contentsOf(dir.path());

    EXPECT_EQ(errorOf([&] { ExtractMacMovie(dir.file("a.app"), dir.file("linked.swf"), CliRules().rules); }),
              "Not written through the symbolic link " + dir.file("linked.swf"));
    EXPECT_EQ(errorOf([&] { PackMacProjector(moviePath, dir.file("linked.app"), player, CliRules().rules); }),
              "Not written through the symbolic link " + dir.file("linked.app"));
    EXPECT_EQ(contentsOf(dir.path()), before);

    // The window's rule: the link stays, the bundle it names is replaced.
    ConversionRules through;
    PackMacProjector(moviePath, dir.file("linked.app"), player, through);
    EXPECT_TRUE(fs::is_symlink(PathFromUtf8(dir.file("linked.app"))));
    EXPECT_EQ(movieIn(dir.file("real.app")), movie);
}

TEST_F(MacBundleTest, NotExtractedWhatIsNoMovie)
{
    fs::create_directory(PathFromUtf8(dir.file("Other.app")));
    EXPECT_EQ(ExtractMacMovie(dir.file("Other.app"), dir.file("m.swf"), CliRules().rules), ExtractResult::NotAProjector);
    EXPECT_EQ(errorOf([&] { ExtractMacMovie(moviePath, dir.file("m.swf"), CliRules().rules); }),
              "Cannot open folder " + moviePath);
    EXPECT_EQ(errorOf([&] { ExtractMacMovie(dir.file("gone.app"), dir.file("m.swf"), CliRules().rules); }),
              "Cannot open folder " + dir.file("gone.app"));
    EXPECT_FALSE(exists(dir.file("m.swf")));
}

// ----------------------------------------------------------------- packing

TEST_F(MacBundleTest, PackRefusesOverlapsAndWrongTargetsBeforeWritingAnything)
{
    makeBundle("holder.app", "holder's movie");
    makeTree(dir.file("holder.app/Contents/Resources/Inner.app"), {{"Contents/MacOS/p", 'f', "inner player", 0755}});
    writeFile(dir.file("game.app"), bytesOf("a file of that name"));
    const std::string heldMovie = dir.file("holder.app/Contents/Resources/movie.swf");

    struct Case {
        const char* what;
        std::string movie, target, player, expected;
    };
    const auto cannotCreate = [](const std::string& path) { return "Cannot create file " + path; };
    const std::vector<Case> cases = {
        {"the player itself", moviePath, player, player, cannotCreate(player)},
        {"the player by another spelling", moviePath, dir.file("Player.app/Contents/../../Player.app"), player,
         cannotCreate(dir.file("Player.app/Contents/../../Player.app"))},
        {"inside the player", moviePath, dir.file("Player.app/Contents/game.app"), player,
         cannotCreate(dir.file("Player.app/Contents/game.app"))},
        {"holding the player", moviePath, dir.file("holder.app"), dir.file("holder.app/Contents/Resources/Inner.app"),
         cannotCreate(dir.file("holder.app"))},
        {"holding the movie", heldMovie, dir.file("holder.app"), player, cannotCreate(dir.file("holder.app"))},
        {"a file", moviePath, dir.file("game.app"), player, "Not a Mac projector, left as it is: " + dir.file("game.app")},
        {"in a folder that is not there", moviePath, dir.file("gone/game.app"), player,
         cannotCreate(dir.file("gone/game.app"))},
        {"a player that is no folder", moviePath, dir.file("new.app"), moviePath, "Cannot open folder " + moviePath},
        {"a movie that is not there", dir.file("gone.swf"), dir.file("new.app"), player,
         "Cannot open file " + dir.file("gone.swf")},
    };
    const Tree before = contentsOf(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { PackMacProjector(c.movie, c.target, c.player, CliRules().rules); }), c.expected);
        EXPECT_EQ(contentsOf(dir.path()), before);
    }
}

TEST_F(MacBundleTest, PackRefusesWhatItCannotCopyAndLeavesTheOldBundleWhole)
{
    makeBundle("game.app", "the old movie");
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        std::function<void(const std::string&)> make; // what makeTree cannot
        std::string expected;
        bool needsLinks = false;
    };
    const std::string bad = dir.file("Bad.app");
    std::vector<Case> cases = {
        {"Resources a link", {{"Contents", 'd', "", 0755}, {"Contents/Resources", 'l', dir.path()}}, {},
         "Not read through the symbolic link " + dir.file("Bad.app/Contents/Resources"), true},
        {"Contents a link", {{"Contents", 'l', player + "/Contents"}}, {},
         "Not read through the symbolic link " + dir.file("Bad.app/Contents"), true},
    };
#ifndef _WIN32
    cases.push_back({"a FIFO among the files", PlayerNodes,
                     [](const std::string& root) { ::mkfifo((root + "/Contents/MacOS/pipe").c_str(), 0644); },
                     "Not a file, folder or symbolic link: " + dir.file("Bad.app/Contents/MacOS/pipe")});
#endif
    for (const Case& c : cases) {
        if (c.needsLinks && !links)
            continue;
        SCOPED_TRACE(c.what);
        makeTree(bad, c.nodes, links);
        if (c.make)
            c.make(bad);
        const Tree before = contentsOf(dir.path());
        EXPECT_EQ(errorOf([&] { PackMacProjector(moviePath, dir.file("game.app"), bad, CliRules().rules); }),
                  c.expected);
        EXPECT_EQ(contentsOf(dir.path()), before);
        fs::remove_all(PathFromUtf8(bad));
    }
}

TEST_F(MacBundleTest, ExistingBundleIsReplacedWhole)
{
    for (const bool exchangeRefused : {false, true}) {
        SCOPED_TRACE(exchangeRefused ? "moved aside, then removed" : "names exchanged");
        const FolderSeam seam{exchangeRefused, {}};
        makeTree(dir.file("game.app"), {{"Contents/Resources/movie.swf", 'f', "the old movie", 0644},
                                        {"Contents/Old/only-in-the-old", 'f', "old", 0444},
                                        {"Contents/Old", 'd', "", 0555}});
        CliRules cli(seam);
        PackMacProjector(moviePath, dir.file("game.app"), player, cli.rules);
        Tree expected = treeOf(player);
        expected["Contents/Resources/movie.swf"] = entryOf(PathFromUtf8(moviePath));
        EXPECT_EQ(treeOf(dir.file("game.app")), expected);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Player.app", "game.app", "movie.swf"}));

        // The same bundle again in the run: the first stays as written.
        writeFile(dir.file("other.swf"), bytesOf("another movie"));
        EXPECT_EQ(errorOf([&] { PackMacProjector(dir.file("other.swf"), dir.file("game.app"), player, cli.rules); }),
                  "Already written in this run from " + moviePath);
        EXPECT_EQ(treeOf(dir.file("game.app")), expected);
        fs::remove(PathFromUtf8(dir.file("other.swf")));
        fs::remove_all(PathFromUtf8(dir.file("game.app")));
    }
}

// What stands under the target's name changes between the look and the
// exchange: what is put aside is looked at as the old bundle was, and only a
// bundle is ever replaced.
TEST_F(MacBundleTest, WhatTakesTheOldBundlesPlaceMeanwhileIsLookedAtToo)
{
    const std::string game = dir.file("game.app");
    const auto photos = [&] {
        makeTree(game, {{"2001/img.jpg", 'f', "irreplaceable", 0644}});
    };
    struct Case {
        const char* what;
        bool oldBundle;             // one is there at the look
        std::function<void()> meddle;
        std::string expected;       // the error, or "(no error)"
        bool needsLinks = false;
    };
    const std::vector<Case> cases = {
        {"the old bundle moved away, a folder of photos in its place", true,
         [&] {
             fs::rename(PathFromUtf8(game), PathFromUtf8(dir.file("moved.app")));
             photos();
         },
         "Not a Mac projector, left as it is: " + game},
        {"the old bundle moved away, a link to it in its place", true,
         [&] {
             fs::rename(PathFromUtf8(game), PathFromUtf8(dir.file("moved.app")));
             fs::create_directory_symlink("moved.app", PathFromUtf8(game));
         },
         "Not written through the symbolic link " + game, true},
        {"another writer's bundle in place of the old one", true,
         [&] {
             fs::remove_all(PathFromUtf8(game));
             makeBundle("game.app", "another writer's movie");
         },
         "(no error)"},
        {"a folder of photos where there was none", false, photos, "Not a Mac projector, left as it is: " + game},
        {"another writer's bundle where there was none", false, [&] { makeBundle("game.app", "another writer's movie"); },
         "(no error)"},
    };
    for (const bool exchangeRefused : {false, true})
        for (const Case& c : cases) {
            if (c.needsLinks && !links)
                continue;
            SCOPED_TRACE(std::string(c.what) + (exchangeRefused ? ", names not exchanged" : ", names exchanged"));
            if (c.oldBundle)
                makeBundle("game.app", "the old movie");
            int checked = 0;
            Tree expected;
            const FolderSeam seam{exchangeRefused, [&](FolderStep step) {
                                                     if (step != FolderStep::Checked || ++checked > 1)
                                                         return;
                                                     c.meddle();
                                                     // Not into the copy, which its writer holds.
                                                     for (const std::string& name : dir.entries())
                                                         if (!name.starts_with(".quendrel-"))
                                                             for (const auto& [path, entry] : treeOf(dir.file(name)))
                                                                 expected[path == "." ? name : name + "/" + path] = entry;
                                                 }};
            EXPECT_EQ(errorOf([&] { PackMacProjector(moviePath, game, player, CliRules(seam).rules); }), c.expected);
            if (c.expected == "(no error)") {
                EXPECT_EQ(movieIn(game), movie);
                std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with("game.app"); });
                Tree after = contentsOf(dir.path());
                std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("game.app"); });
                EXPECT_EQ(after, expected);
            } else {
                EXPECT_EQ(contentsOf(dir.path()), expected);
            }
            for (const char* name : {"game.app", "moved.app"})
                fs::remove_all(PathFromUtf8(dir.file(name)));
        }
}

#ifndef _WIN32

// On Windows no one but the writer may rename its temporary while it holds it.
TEST_F(MacBundleTest, OldBundleIsPutBackWhenTheNewOneCannotTakeItsName)
{
    makeBundle("game.app", "the old movie");
    const Tree before = contentsOf(dir.path());
    // Between the two renames the new bundle loses its temporary name.
    const FolderSeam seam{true, [&](FolderStep step) {
                                             if (step != FolderStep::BetweenRenames)
                                                 return;
                                             for (const std::string& name : dir.entries())
                                                 if (IsBundleTemporaryName(name))
                                                     fs::rename(PathFromUtf8(dir.file(name)),
                                                                PathFromUtf8(dir.file("taken.app")));
                                         }};
    EXPECT_EQ(errorOf([&] { PackMacProjector(moviePath, dir.file("game.app"), player, CliRules(seam).rules); }),
              "Cannot create file " + dir.file("game.app") + ": No such file or directory");
    fs::remove_all(PathFromUtf8(dir.file("taken.app")));
    EXPECT_EQ(contentsOf(dir.path()), before);
}

// What the exchange brought under the temporary's name in place of the old
// bundle, and is none, goes back; where the name changes hands once more
// meanwhile, it is still never left under a name that a clean-up takes.
TEST_F(MacBundleTest, WhatIsExchangedInByMistakeIsNeverLeftToACleanUp)
{
    const std::string game = dir.file("game.app");
    const auto photos = [&](const char* text) { makeTree(game, {{"2001/img.jpg", 'f', text, 0644}}); };
    struct Case {
        const char* what;
        std::function<void()> meddle; // once the names are exchanged
        std::multiset<std::string> kept; // every photo, wherever it is
    };
    const std::vector<Case> cases = {
        {"the new bundle taken from the name",
         [&] { fs::rename(PathFromUtf8(game), PathFromUtf8(dir.file("taken.app"))); },
         {"photos"}},
        {"the new bundle taken, more photos under the name",
         [&] {
             fs::rename(PathFromUtf8(game), PathFromUtf8(dir.file("taken.app")));
             photos("more photos");
         },
         {"more photos", "photos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeBundle("game.app", "the old movie");
        int exchanged = 0;
        const FolderSeam seam{false, [&](FolderStep step) {
                                  if (step == FolderStep::Checked && exchanged == 0) {
                                      fs::rename(PathFromUtf8(game), PathFromUtf8(dir.file("moved.app")));
                                      photos("photos");
                                  } else if (step == FolderStep::Exchanged && ++exchanged == 1) {
                                      c.meddle();
                                  }
                              }};
        EXPECT_EQ(errorOf([&] { PackMacProjector(moviePath, game, player, CliRules(seam).rules); }),
                  "Replaced again and again by another writer: " + game);
        RemoveStaleFolderTemporaries(Folder(dir.path()), IsBundleTemporaryName);
        std::multiset<std::string> kept;
        for (const auto& entry : fs::recursive_directory_iterator(PathFromUtf8(dir.path())))
            if (entry.path().filename() == "img.jpg") {
                const Bytes bytes = readFile(Utf8FromPath(entry.path()));
                kept.emplace(bytes.begin(), bytes.end());
            }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(readFile(game + "/2001/img.jpg"), bytesOf("photos")) << "back under its name";
        EXPECT_EQ(movieIn(dir.file("moved.app")), bytesOf("the old movie"));
        for (const std::string& name : dir.entries())
            if (name != "Player.app" && name != "movie.swf")
                fs::remove_all(PathFromUtf8(dir.file(name)));
    }
}

// ------------------------------------------------------ faults from outside

TEST_F(MacBundleTest, DiskFullHalfWayLeavesTheOldBundleWholeAndNoTemporary)
{
    // RLIMIT_FSIZE bounds each file: below the player's largest file the copy
    // fails in the player, above it and below the movie in the movie.
    writeFile(player + "/Contents/MacOS/Flash Player", patternBytes(2 * MiB + 99, 8));
    writeFile(moviePath, patternBytes(3 * MiB + 7, 9));
    makeBundle("game.app", "the old movie");
    const Tree before = contentsOf(dir.path());
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{MiB}, 2 * MiB + 98, 2 * MiB + 100, 3 * MiB}) {
        SCOPED_TRACE("each file at most " + std::to_string(limit) + " bytes");
        std::string error;
        {
            FileSizeLimit full(limit);
            error = errorOf([&] { PackMacProjector(moviePath, dir.file("game.app"), player, CliRules().rules); });
        }
        EXPECT_EQ(error, "Stream write error");
        EXPECT_EQ(contentsOf(dir.path()), before);
    }
}

TEST_F(MacBundleTest, KilledRunLeavesOnlyWhatTheNextOneClearsAway)
{
    struct Case {
        const char* what;
        FolderStep step;
        bool exchangeRefused;
        const char* gameAppHolds;  // its movie, if it is there
        std::size_t temporaries;   // left by the kill
        std::size_t asides;        // old bundles moved aside, never removed
    };
    const Case cases[] = {
        {"complete, not yet in place", FolderStep::Filled, false, "the old movie", 1, 0},
        {"in place, the old one not yet removed", FolderStep::Placed, false, "the new movie", 1, 0},
        {"between moving the old one aside and the new one in", FolderStep::BetweenRenames, true,
         "(no projector)", 1, 1},
    };
    const auto count = [&](const char* suffix) {
        const auto names = dir.entries();
        return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
            return name.starts_with(".quendrel-") && name.ends_with(suffix);
        }));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeBundle("game.app", "the old movie");
        writeFile(moviePath, bytesOf("the new movie"));
        const int status = inChild([&] {
            const FolderSeam seam{c.exchangeRefused, [&](FolderStep step) {
                                                     if (step == c.step)
                                                         ::raise(SIGKILL);
                                                 }};
            PackMacProjector(moviePath, dir.file("game.app"), player, CliRules(seam).rules);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(exists(dir.file("game.app")) ? movieIn(dir.file("game.app")) : bytesOf("(no projector)"),
                  bytesOf(c.gameAppHolds));
        EXPECT_EQ(count(".app.tmp"), c.temporaries);
        EXPECT_EQ(count(".app.old"), c.asides);

        // The next bundle into the folder clears the temporary away; an old
        // bundle moved aside is the user's and stays.
        writeFile(dir.file("later.swf"), bytesOf("a later movie"));
        EXPECT_EQ(inChild([&] { PackMacProjector(dir.file("later.swf"), dir.file("later.app"), player, {}); }), 0);
        EXPECT_EQ(movieIn(dir.file("later.app")), bytesOf("a later movie"));
        EXPECT_EQ(count(".app.tmp"), 0u);
        EXPECT_EQ(count(".app.old"), c.asides);
        for (const std::string& name : dir.entries())
            if (name.ends_with(".app.old")) {
                EXPECT_EQ(movieIn(dir.file(name)), bytesOf("the old movie"));
            }
        for (const std::string& name : dir.entries())
            if (name != "Player.app" && name != "movie.swf")
                fs::remove_all(PathFromUtf8(dir.file(name)));
    }
}

// Puts the calling process in a mount namespace of its own, where it may
// mount: as root, or as a user through a user namespace of its own.
bool inMountNamespaceOfItsOwn()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        const auto put = [](const char* path, const std::string& text) {
            FILE* file = std::fopen(path, "w");
            const bool done = file && std::fputs(text.c_str(), file) >= 0;
            return file && std::fclose(file) == 0 && done;
        };
        const auto same = [](unsigned id) { return std::to_string(id) + " " + std::to_string(id) + " 1"; };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", same(uid))
            || !put("/proc/self/gid_map", same(gid)))
            return false;
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A folder mounted into an old bundle, or on a folder of a temporary's name,
// lies outside what is removed, even one of the same file system: replacing
// the bundle and clearing temporaries away leave what the mount shows alone.
TEST_F(MacBundleTest, FolderMountedThereIsLeftAlone)
{
    const std::string game = dir.file("game.app");
    const std::string outside = dir.file("outside");
    makeTree(outside, {{"docs/file.txt", 'f', "irreplaceable", 0644}, {"docs", 'd', "", 0755}});
    const Tree before = treeOf(outside);
    const char* const mountPoints[] = {"game.app/Contents/Resources/data", ".quendrel-0123456789abcdef.app.tmp"};
    for (const char* mountPoint : mountPoints) {
        SCOPED_TRACE(mountPoint);
        makeBundle("game.app", "the old movie");
        fs::create_directories(PathFromUtf8(dir.file(mountPoint)));
        constexpr int NoMounts = 77;
        const int status = inChild([&] {
            if (!inMountNamespaceOfItsOwn()
                || ::mount(outside.c_str(), dir.file(mountPoint).c_str(), nullptr, MS_BIND, nullptr) != 0)
                ::_exit(NoMounts);
            PackMacProjector(moviePath, game, player, CliRules().rules);
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == NoMounts)
            GTEST_SKIP() << "no mount namespace to mount a folder in";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(treeOf(outside), before);
        EXPECT_EQ(movieIn(game), movie);
        for (const std::string& name : dir.entries())
            if (name != "Player.app" && name != "movie.swf" && name != "outside")
                fs::remove_all(PathFromUtf8(dir.file(name)));
    }
}

// A file system out of room for another file or folder is a full disk, as
// one out of bytes is, whichever entry of the copy meets it: a name inside
// the temporary, gone by then, would tell the user nothing.
TEST_F(MacBundleTest, FileSystemOutOfEntriesIsAFullDisk)
{
    constexpr int NoMounts = 77;
    const std::string small = dir.file("small");
    fs::create_directory(PathFromUtf8(small));
    const int status = inChild([&] {
        // Room for the folder itself, an old bundle and part of the copy.
        if (!inMountNamespaceOfItsOwn() || ::mount("none", small.c_str(), "tmpfs", 0, "nr_inodes=12") != 0)
            ::_exit(NoMounts);
        makeTree(small + "/game.app", {{"Contents/Resources/movie.swf", 'f', "the old movie", 0644}});
        const Tree before = contentsOf(small);
        const std::string error =
            errorOf([&] { PackMacProjector(moviePath, small + "/game.app", player, CliRules().rules); });
        if (error != "Stream write error")
            std::fprintf(stderr, "%s\n", error.c_str());
        ::_exit(error == "Stream write error" && contentsOf(small) == before ? 0 : 1);
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoMounts)
        GTEST_SKIP() << "no mount namespace to mount a small file system in";
    EXPECT_EQ(status, 0);
}

TEST_F(MacBundleTest, OnlyOurOwnTemporariesAreEverRemoved)
{
    const std::string outside = dir.file("outside");
    makeTree(outside, {{"keep", 'f', "kept", 0644}});
    // Left by a killed run: what it holds, a folder without write permission
    // and links out of it, which are removed, never followed.
    const std::string stale = ".quendrel-0123456789abcdef.app.tmp";
    makeTree(dir.file(stale), {{"Contents/MacOS/Flash Player", 'f', "partial", 0755},
                               {"Contents/Locked/file", 'f', "x", 0444},
                               {"Contents/Locked", 'd', "", 0555},
                               {"Contents/out", 'l', outside},
                               {"Contents/keep", 'l', outside + "/keep"}});
    // Being written by a live run.
    const std::string live = ".quendrel-00000000000000aa.app.tmp";
    makeTree(dir.file(live), {{"Contents/MacOS/Flash Player", 'f', "being written", 0755}});
    const int held = ::open(dir.file(live).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The user's, however close they come.
    const std::vector<std::string> users = {
        ".quendrel-00000000000000ff.tmp",      ".quendrel-0123456789abcdef.app",
        ".quendrel-0123456789ABCDEF.app.tmp",  ".quendrel-0123456789abcdef.app.tmp.bak",
        ".quendrel-0123456789abcde.app.tmp",   ".quendrel-0123456789abcdef0.app.tmp",
        "quendrel-0123456789abcdef.app.tmp",   ".quendrel-3333333333333333.app.old",
    };
    for (const std::string& name : users)
        makeTree(dir.file(name), {{"mine", 'f', "the user's " + name, 0644}});
    writeFile(dir.file(".quendrel-1111111111111111.app.tmp"), bytesOf("a file, not a folder"));
    fs::create_directory_symlink(outside, PathFromUtf8(dir.file(".quendrel-2222222222222222.app.tmp")));
    Tree expected = contentsOf(dir.path());
    std::erase_if(expected, [&](const auto& entry) {
        return entry.first == stale || entry.first.starts_with(stale + "/");
    });

    EXPECT_EQ(inChild([&] { PackMacProjector(moviePath, dir.file("game.app"), player, CliRules().rules); }), 0);
    Tree after = contentsOf(dir.path());
    std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("game.app"); }); // made by the pack
    EXPECT_EQ(after, expected);

    ::close(held); // its writer is gone
    RemoveStaleFolderTemporaries(Folder(dir.path()), IsBundleTemporaryName);
    EXPECT_FALSE(exists(dir.file(live)));
    EXPECT_EQ(readFile(outside + "/keep"), bytesOf("kept"));
}

// Whoever may rename a folder of the user's in the target's folder can give
// it a temporary's name: there a clean-up would empty a folder that its
// owner alone could. Only where no one else may rename the user's entries
// are stale temporaries cleared away.
TEST_F(MacBundleTest, NoCleanUpWhereOthersMayRenameTheUsersFolders)
{
    const uid_t self = ::geteuid(), other = 65534;
    const gid_t own = ::getegid(), others = 65534;
    // A group of the user's own, as most systems give each user, is no one
    // else's to write with.
    const struct passwd* user = ::getpwuid(self);
    const struct group* group = ::getgrgid(own);
    const bool ownGroupAlone =
        user && group && std::string(group->gr_name) == user->pw_name
        && (!group->gr_mem[0] || (std::string(group->gr_mem[0]) == user->pw_name && !group->gr_mem[1]));
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool cleared;
    };
    const Case cases[] = {
        {"the user's own", self, own, 0755, true},
        {"anyone's to write into, but sticky, as /tmp", self, own, 01777, true},
        {"anyone's to write into", self, own, 0777, false},
        {"the user's own group's to write into", self, own, 0775, true},
        {"another group's to write into", self, others, 0775, false},
        {"another user's, sticky", other, others, 01777, false},
        {"another user's, the user allowed to write into it", other, others, 0777, false},
    };
    for (const Case& c : cases) {
        if ((self != 0 && (c.owner != self || c.group != own)) || (c.group == own && c.mode == 0775 && !ownGroupAlone))
            continue; // only root can give a folder to others; a group of the user's that others share is one of theirs
        SCOPED_TRACE(c.what);
        const std::string shared = dir.file("shared");
        const std::string renamed = shared + "/.quendrel-0123456789abcdef.app.tmp";
        makeTree(renamed, {{"2001/img.jpg", 'f', "irreplaceable", 0644}});
        ASSERT_EQ(::chown(shared.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
        EXPECT_EQ(inChild([&] { PackMacProjector(moviePath, shared + "/game.app", player, CliRules().rules); }), 0);
        EXPECT_EQ(exists(renamed + "/2001/img.jpg"), !c.cleared);
        EXPECT_EQ(movieIn(shared + "/game.app"), movie);
        fs::remove_all(PathFromUtf8(shared));
    }
}

TEST_F(MacBundleTest, CleanUpInAnotherRunCannotTakeTheBundleFromItsWriter)
{
    // Another run's clean-up at the worst moments: after the temporary is
    // made, before its writer holds it; and once it is complete.
    int made = 0, cleanUps = 0;
    const FolderSeam seam{false, [&](FolderStep step) {
                                             if ((step == FolderStep::Made && ++made == 1)
                                                 || step == FolderStep::Filled) {
                                                 ++cleanUps;
                                                 EXPECT_EQ(inChild([&] { RemoveStaleFolderTemporaries(Folder(dir.path()), IsBundleTemporaryName); }), 0);
                                             }
                                         }};
    PackMacProjector(moviePath, dir.file("game.app"), player, CliRules(seam).rules);
    EXPECT_EQ(made, 2) << "the first temporary, not yet held, was the clean-up's to take";
    EXPECT_EQ(cleanUps, 2);
    EXPECT_EQ(movieIn(dir.file("game.app")), movie);
    EXPECT_EQ(treeOf(dir.file("game.app")).size(), treeOf(player).size());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Player.app", "game.app", "movie.swf"}));
}

// Where names cannot be exchanged, a bundle is moved aside and the new one
// moved in; runs side by side onto one name each get in the other's way in
// between, and still all succeed, leaving one bundle whole and nothing aside.
TEST_F(MacBundleTest, PacksSideBySideWhereNamesCannotBeExchanged)
{
    constexpr int Runs = 6, Rounds = 5;
    for (int i = 0; i < Runs; ++i)
        writeFile(dir.file("m" + std::to_string(i) + ".swf"), bytesOf("movie " + std::to_string(i)));
    const FolderSeam seam{true, {}};
    for (int round = 0; round < Rounds; ++round) {
        std::vector<pid_t> children;
        for (int i = 0; i < Runs; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                int code = 0;
                try {
                    PackMacProjector(dir.file("m" + std::to_string(i) + ".swf"), dir.file("game.app"), player,
                                     CliRules(seam).rules);
                } catch (const FileError& error) {
                    std::fprintf(stderr, "%s\n", error.what());
                    code = 3;
                }
                ::_exit(code);
            }
            children.push_back(pid);
        }
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const Bytes made = movieIn(dir.file("game.app"));
        ASSERT_TRUE(std::string(made.begin(), made.end()).starts_with("movie "));
        Tree expected = treeOf(player);
        expected["Contents/Resources/movie.swf"] =
            entryOf(PathFromUtf8(dir.file("m" + std::string(made.begin() + 6, made.end()) + ".swf")));
        EXPECT_EQ(treeOf(dir.file("game.app")), expected);
        std::vector<std::string> names = dir.entries();
        std::erase_if(names, [](const std::string& name) { return name.ends_with(".swf"); });
        EXPECT_EQ(names, (std::vector<std::string>{"Player.app", "game.app"}));
    }
}

// The setuid and setgid bits of a copy are the player's only where its owner
// and group are too: copied by a user who may not give them, a file of
// another's stays without them, as cp -a leaves it.
TEST(MacBundleModes, SetuidAndSetgidOnlyWithTheirOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make files of other owners";
    TempDir dir;
    const uid_t nobody = 65534;
    const std::vector<Node> nodes = {
        {"Contents/Resources/movie.swf", 'f', "the player's own", 0644},
        {"Contents/MacOS/root's", 'f', "setuid", 04755},
        {"Contents/MacOS/user's", 'f', "setuid", 04755},
        {"Contents/MacOS/other's", 'f', "setuid", 04755},
        {"Contents/Root's", 'd', "", 02775},
        {"Contents/User's", 'd', "", 02775},
        {"Contents/Drop", 'd', "", 01777},
    };
    makeTree(dir.file("Player.app"), nodes);
    writeFile(dir.file("movie.swf"), bytesOf("movie"));
    for (const char* path : {"Player.app/Contents/MacOS/user's", "Player.app/Contents/User's"})
        ASSERT_EQ(::lchown(dir.file(path).c_str(), nobody, nobody), 0);
    ASSERT_EQ(::lchown(dir.file("Player.app/Contents/MacOS/other's").c_str(), 1234, 5678), 0);
    for (const auto& [path, mode] : std::vector<std::pair<std::string, mode_t>>{
             {"Player.app/Contents/MacOS/root's", 04755}, {"Player.app/Contents/MacOS/user's", 04755},
             {"Player.app/Contents/MacOS/other's", 04755}, {"Player.app/Contents/Root's", 02775},
             {"Player.app/Contents/User's", 02775}}) {
        ASSERT_EQ(::chmod(dir.file(path).c_str(), mode), 0); // chown took the bits
    }
    fs::create_directory(PathFromUtf8(dir.file("out")));
    ASSERT_EQ(::chown(dir.file("out").c_str(), nobody, nobody), 0);

    const auto look = [&](const std::string& path) {
        struct stat st{};
        ::lstat(path.c_str(), &st);
        char text[64];
        std::snprintf(text, sizeof text, "%04o %u:%u", static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
        return std::string(text);
    };
    struct Case {
        const char* what;
        bool asNobody;
        std::map<std::string, std::string> expected; // below the bundle
    };
    const std::vector<Case> cases = {
        {"by root: every bit, with its owner and group", false,
         {{"Contents/MacOS/root's", "4755 0:0"}, {"Contents/MacOS/user's", "4755 65534:65534"},
          {"Contents/MacOS/other's", "4755 1234:5678"}, {"Contents/Root's", "2775 0:0"},
          {"Contents/User's", "2775 65534:65534"}, {"Contents/Drop", "1777 0:0"}}},
        {"by a user: the bits of its own files only", true,
         {{"Contents/MacOS/root's", "0755 65534:65534"}, {"Contents/MacOS/user's", "4755 65534:65534"},
          {"Contents/MacOS/other's", "0755 65534:65534"}, {"Contents/Root's", "0775 65534:65534"},
          {"Contents/User's", "2775 65534:65534"}, {"Contents/Drop", "1777 65534:65534"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir.file(c.asNobody ? "out/game.app" : "game.app");
        EXPECT_EQ(inChild([&] {
                      if (c.asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                                         || ::setresuid(nobody, nobody, nobody) != 0))
                          ::_exit(5);
                      PackMacProjector(dir.file("movie.swf"), target, dir.file("Player.app"), CliRules().rules);
                  }),
                  0);
        for (const auto& [path, expected] : c.expected)
            EXPECT_EQ(look(target + "/" + path), expected) << path;
    }
}

#else

// --------------------------------------------------------------- Windows

TEST_F(MacBundleTest, OldBundleWithAFileOpenElsewhereLosesNothing)
{
    makeBundle("game.app", "the old movie");
    const Tree before = contentsOf(dir.path());
    const std::string open = dir.file("game.app/Contents/Resources/movie.swf");
    const HANDLE held = ::CreateFileW(PathFromUtf8(open).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string error =
        errorOf([&] { PackMacProjector(moviePath, dir.file("game.app"), player, CliRules().rules); });
    if (error != "(no error)") {
        // Windows moves no folder that holds a file open elsewhere, and says why.
        EXPECT_TRUE(error.starts_with("Cannot create file " + dir.file("game.app") + ": ")) << error;
        ::CloseHandle(held);
        EXPECT_EQ(contentsOf(dir.path()), before);
        return;
    }
    // Wine moves it: the new bundle is in place, and what of the old one is
    // still open stays in a temporary, for the next clean-up once let go.
    EXPECT_EQ(movieIn(dir.file("game.app")), movie);
    Bytes stillOpen(13);
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(held, stillOpen.data(), 13, &read, nullptr) && read == 13);
    EXPECT_EQ(stillOpen, bytesOf("the old movie"));
    ::CloseHandle(held);
    RemoveStaleFolderTemporaries(Folder(dir.path()), IsBundleTemporaryName);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Player.app", "game.app", "movie.swf"}));
}

TEST_F(MacBundleTest, TemporaryOfALiveWriterIsLeftAlone)
{
    const std::string live = dir.file(".quendrel-00000000000000aa.app.tmp");
    makeTree(live, {{"Contents/MacOS/Flash Player", 'f', "being written", 0755}});
    // As a writer holds it: no other opener may delete or rename it.
    const HANDLE held = ::CreateFileW(PathFromUtf8(live).c_str(), FILE_LIST_DIRECTORY | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RemoveStaleFolderTemporaries(Folder(dir.path()), IsBundleTemporaryName);
    EXPECT_EQ(readFile(live + "/Contents/MacOS/Flash Player"), bytesOf("being written"));
    ::CloseHandle(held);
    RemoveStaleFolderTemporaries(Folder(dir.path()), IsBundleTemporaryName);
    EXPECT_FALSE(exists(live));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Player.app", "movie.swf"}));
}

#endif

} // namespace
