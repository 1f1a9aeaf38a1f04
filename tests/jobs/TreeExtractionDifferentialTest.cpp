// The walk that looks ahead on many threads against the walk on one thread of
// the same code (a look-ahead of 0), over trees made from seeds: each run in
// a child of its own, as a user without rights over the unreadable parts
// where a user namespace allows it, under several limits of open files. The
// lines, the end and the resulting tree must be the same byte for byte.

#include "SwfMovies.h"
#include "TestFiles.h"
#include "jobs/TreeExtraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quendrel;
using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

class Lines final : public TreeReport {
public:
    std::ostringstream text;
    void extracted(const std::string& source, const std::string& target) override
    {
        text << source << " -> " << target << '\n';
    }
    void notAProjector(const std::string& source) override { text << "not a projector: " << source << '\n'; }
    void failed(const std::string& source, const std::string& target, const FileError& error) override
    {
        text << source << " -> " << target << ": " << error.what() << '\n';
    }
};

// A tree that archives and old discs may hold, from a seed: projectors,
// files that are none, movies and files with movies inside, misnamed
// projectors whose names are targets of earlier files, unreadable files and
// folders, folders that can be entered but not listed, links, Mac bundles,
// folders named .app that are none, a stale temporary, and now and then a
// chain of folders deeper than the open files allowed.
class TreeMaker {
public:
    explicit TreeMaker(std::uint32_t seed) : m_random(seed) {}

    struct Shape {
        std::vector<std::string> roots;
        std::optional<std::string> out;
        bool scan = false;
    };

    // Makes the tree in base and tells how to walk it.
    Shape make(const std::string& base)
    {
        m_base = base;
        folder("t", 0);
        if (pick(4) == 0)
            chain("t/deep", 22 + pick(10));
        Shape shape;
        shape.scan = pick(3) == 0;
        switch (pick(6)) {
        case 0:
            shape.roots = {"t"};
            break;
        case 1:
            shape.roots = {"t"};
            shape.out = "o";
            fs::create_directory(m_base + "/o");
            break;
        case 2: // a file root beside a folder root walked later, and one that is not there
            shape.roots = {m_firstFile.empty() ? "t/none.exe" : m_firstFile, "gone.exe", "t"};
            break;
        case 3: // overlapping roots
            shape.roots = {"t", m_firstFolder.empty() ? "t" : m_firstFolder};
            break;
        case 4: // the output folder inside the tree
            shape.roots = {"t"};
            shape.out = "t/o";
            fs::create_directory(m_base + "/t/o");
            break;
        default: // a root inside the output folder, which the first root fills
            shape.roots = {"t", "o/" + (m_firstFolder.empty() ? std::string("x") : m_firstFolder.substr(2))};
            shape.out = "o";
            fs::create_directory(m_base + "/o");
            break;
        }
        // Unreadable parts last: making them needs the rights they take away.
        for (const auto& [path, mode] : m_modes)
            ::chmod((m_base + "/" + path).c_str(), mode);
        return shape;
    }

private:
    std::mt19937 m_random;
    std::string m_base, m_firstFile, m_firstFolder;
    std::vector<std::pair<std::string, mode_t>> m_modes;
    int m_movies = 0;

    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_random); }
    std::string at(const std::string& path) const { return m_base + "/" + path; }

    Bytes movie() { return swfMovie(pick(2) ? "FWS" : "CWS", sampleBody(60 + pick(200), ++m_movies)); }
    Bytes projector()
    {
        const Bytes inside = movie();
        return concat({patternBytes(200 + pick(300), 1), inside, trailer(static_cast<std::uint32_t>(inside.size()))});
    }
    Bytes withMovies(unsigned n)
    {
        std::vector<Bytes> parts{patternBytes(10 + pick(50), 7)};
        for (unsigned i = 0; i < n; ++i) {
            parts.push_back(movie());
            parts.push_back(patternBytes(pick(30), 8));
        }
        return concat(std::vector<Bytes>(parts.begin(), parts.end()));
    }
    static Bytes concat(const std::vector<Bytes>& parts)
    {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    std::string name()
    {
        static const char* const stems[] = {"a", "A", "b", "game", "x", "x-2", "intro", "m"};
        return stems[pick(8)];
    }

    void file(const std::string& path, const Bytes& bytes)
    {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(at(path), ec)))
            return; // never written through a link the tree already holds
        writeFile(at(path), bytes);
        if (m_firstFile.empty() && path.ends_with(".exe"))
            m_firstFile = path;
    }

    void link(const std::string& to, const std::string& path)
    {
        std::error_code ec;
        fs::create_symlink(to, at(path), ec);
    }

    void folder(const std::string& path, int depth)
    {
        fs::create_directories(at(path));
        const unsigned entries = 3 + pick(depth == 0 ? 10 : 6);
        for (unsigned i = 0; i < entries; ++i) {
            const std::string stem = path + "/" + name();
            switch (pick(depth < 3 ? 17 : 13)) {
            case 0:
            case 1:
                file(stem + ".exe", projector());
                break;
            case 2: // a projector misnamed as the target of the one before it
                file(stem + ".exe", projector());
                file(stem + ".swf", projector());
                break;
            case 3:
                file(stem + ".txt", patternBytes(pick(400), i));
                break;
            case 4:
                file(stem + ".swf", movie());
                break;
            case 5: // one movie inside, beside two inside under its target's name
                file(stem + ".bin", withMovies(1));
                file(stem + ".swf", withMovies(2));
                break;
            case 6:
                file(stem + ".dat", concat({bytesOf("abc"), trailer(4)}));
                break;
            case 7:
                file(stem + "-locked.exe", projector());
                m_modes.emplace_back(stem.substr(0) + "-locked.exe", 0);
                break;
            case 8: // links, to a file, to a folder, to nothing, and where a target goes
                link("..", stem + "-up");
                file(stem + ".exe", projector());
                link(name() + ".exe", stem + "-l.exe");
                link("nowhere", stem + ".swf");
                break;
            case 9: { // a Mac bundle, with a movie in another of its files
                const std::string bundle = stem + ".app";
                if (exists(at(bundle)))
                    break;
                fs::create_directories(at(bundle + "/Contents/Resources"));
                fs::create_directories(at(bundle + "/Contents/MacOS"));
                file(bundle + "/Contents/Resources/movie.swf", movie());
                file(bundle + "/Contents/MacOS/data.bin", withMovies(1));
                break;
            }
            case 10: { // a folder named .app that is no bundle
                const std::string notBundle = stem + "-no.app";
                fs::create_directories(at(notBundle));
                file(notBundle + "/inner.exe", projector());
                file(notBundle + "/inner.bin", withMovies(1));
                break;
            }
            case 11: // a temporary that a killed run left
                file(path + "/.quendrel-0123456789abcdef.tmp", projector());
                break;
            case 12:
                file(stem, withMovies(pick(3)));
                break;
            case 13:
            case 14:
                if (!exists(at(stem + "-d"))) {
                    if (m_firstFolder.empty())
                        m_firstFolder = stem + "-d";
                    folder(stem + "-d", depth + 1);
                }
                break;
            case 15: // unreadable, or to be entered but not listed
                if (!exists(at(stem + "-lk"))) {
                    folder(stem + "-lk", depth + 1);
                    m_modes.emplace_back(stem + "-lk", pick(2) ? 0 : 0333);
                }
                break;
            default: { // a bundle whose movie is a link
                const std::string bundle = stem + "-link.app";
                fs::create_directories(at(bundle + "/Contents/Resources"));
                link("../../../" + name() + ".exe", bundle + "/Contents/Resources/movie.swf");
                break;
            }
            }
        }
    }

    void chain(std::string path, int depth)
    {
        for (int i = 0; i < depth; ++i) {
            path += "/c" + std::to_string(i);
            fs::create_directories(at(path));
            file(path + "/p.exe", projector());
        }
    }
};

struct Ending {
    std::string lines;
    int status = 0;
    std::string tree;

    bool operator==(const Ending&) const = default;
};

// Every entry under folder: its kind, mode and bytes, or a link's text.
std::string treeOf(const std::string& folder)
{
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        struct stat st{};
        ::lstat(entry.path().c_str(), &st);
        std::ostringstream line;
        line << std::oct << (st.st_mode & 07777) << ' ';
        if (entry.is_symlink()) {
            line << "link " << fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            line << "folder";
        } else {
            const Bytes bytes = readFile(entry.path().string());
            line << "file " << std::string(bytes.begin(), bytes.end());
        }
        all[relative] = line.str();
    }
    std::string text;
    for (const auto& [path, line] : all)
        text += path + ": " + line + "\n";
    return text;
}

// Makes the tree of seed afresh in base and walks it in a child: without
// root's rights where a user namespace allows it, under files open files at
// most (0: the limit as it is).
Ending walk(std::uint32_t seed, const std::string& base, rlim_t files, const TreeRules& rules)
{
    fs::create_directories(base);
    TreeMaker::Shape shape = TreeMaker(seed).make(base);
    TreeRules walkRules = rules;
    walkRules.scan = shape.scan;
    const std::string linesFile = base + ".lines";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::getuid() == 0)
            ::unshare(CLONE_NEWUSER); // else as root: unreadable parts are read
        if (files != 0) {
            const rlimit limit{files, files};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        int code = 0;
        Lines lines;
        if (::chdir(base.c_str()) != 0)
            ::_exit(5);
        try {
            RunTreeExtraction(shape.roots, shape.out, lines, walkRules);
        } catch (...) {
            code = 4;
        }
        std::ofstream(linesFile) << lines.text.str();
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Ending ending;
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(linesFile);
    ending.lines.assign(std::istreambuf_iterator<char>(in), {});
    ending.tree = treeOf(base);
    return ending;
}

// A folder for the trees, on tmpfs where there is one: each target is synced
// before it takes its name, which on a disk costs far more than the walk.
class Scratch {
public:
    Scratch()
    {
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        base += "/quendrel-walks-XXXXXX";
        if (::mkdtemp(base.data()))
            m_path = base;
        else
            ADD_FAILURE() << "cannot make " << base;
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Walks the tree of seed under the limit of open files (0: as it is) on one
// thread and each way that looks ahead: every ending must be the same.
void walkEveryWay(std::uint32_t seed, rlim_t files)
{
    const std::vector<std::pair<const char*, TreeRules>> ways = {
        {"the helpers the storage keeps busy", TreeRules{}},
        {"three helpers, six steps ahead", TreeRules{.lookAhead = 6, .helpers = 3}},
        {"eight helpers", TreeRules{.lookAhead = 512, .helpers = 8}},
    };
    SCOPED_TRACE("seed " + std::to_string(seed) + ", open files " + std::to_string(files));
    Scratch dir;
    const Ending alone = walk(seed, dir.file("alone"), files, TreeRules{.lookAhead = 0});
    ASSERT_NE(alone.lines, "");
    ASSERT_LT(alone.status, 3) << alone.lines;
    int run = 0;
    for (const auto& [way, rules] : ways) {
        SCOPED_TRACE(way);
        const Ending ahead = walk(seed, dir.file(std::to_string(run++)), files, rules);
        ASSERT_EQ(ahead.status, alone.status);
        ASSERT_EQ(ahead.lines, alone.lines);
        ASSERT_EQ(ahead.tree, alone.tree);
    }
}

class TreeExtractionDifferential : public ::testing::TestWithParam<int> {};

TEST_P(TreeExtractionDifferential, EveryLookAheadWalksAsOneThreadDoes)
{
    constexpr int SeedsEach = 5;
    for (int i = 0; i < SeedsEach; ++i) {
        const auto seed = static_cast<std::uint32_t>(GetParam() * SeedsEach + i);
        for (const rlim_t files : {rlim_t{0}, rlim_t{16}, rlim_t{18}, rlim_t{26}, rlim_t{40}}) {
            walkEveryWay(seed, files);
            if (HasFatalFailure())
                return;
        }
    }
}

// Trees that walked apart once, at 16 open files: a stale temporary that the
// walk on one thread removed and the look-ahead left, the clean-up at a write
// cut short by the limit.
TEST(TreeExtractionDifferentialFound, TreesThatOnceWalkedApart)
{
    for (const std::uint32_t seed : {2129u, 2499u, 2974u}) {
        walkEveryWay(seed, 16);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TreeExtractionDifferential, ::testing::Range(0, 8));

} // namespace
