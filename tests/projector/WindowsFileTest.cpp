// What only the Windows file layer shows: sharing modes of open files, names
// in UTF-16, spellings that differ in case, paths past MAX_PATH.

#include "Errors.h"
#include "files/FileError.h"
#include "files/InputFile.h"
#include "files/OutputFile.h"
#include "projector/Projector.h"
#include "TestFiles.h"
#include "files/Utf8Path.h"
#include "files/WindowsLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "files/WinApi.h"

using namespace quendrel;
using namespace quendrel::test;
namespace fs = std::filesystem;

namespace {

// A handle of some other program (a player, an editor, Explorer) on a file.
class HeldElsewhere {
public:
    // Opens an existing file with the given access and sharing, and keeps the handle until
    // destruction, so the file layer meets it for the whole scope.
    HeldElsewhere(const std::string& path, DWORD access, DWORD share)
        : m_h(::CreateFileW(PathFromUtf8(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        // EXPECT rather than ASSERT, since a constructor cannot return early. A failed open leaves
        // an invalid handle that the destructor skips.
        EXPECT_NE(m_h, INVALID_HANDLE_VALUE) << "cannot hold " << path << ": " << ::GetLastError();
    }
    ~HeldElsewhere()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_h);
    }
    // Copying is deleted so that the handle is closed exactly once.
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

private:
    HANDLE m_h;
};

class WindowsFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Distinct seeds give player and movie different bytes, so a projector that mixed them up or
    // cut them short would not compare equal.
    const Bytes player = patternBytes(5000, 1);
    const Bytes movie = patternBytes(3000, 2);

    void SetUp() override
    {
        writeFile(dir.file("player.exe"), player);
        writeFile(dir.file("movie.swf"), movie);
        // game.exe is a projector written by hand: player, movie, then a trailer naming the
        // movie's 3000 bytes.
        writeFile(dir.file("game.exe"), concat({player, movie, trailer(3000)}));
    }
};

TEST_F(WindowsFileTest, InputHeldByAnotherOpenerCannotBeOpened)
{
    struct Holder {
        const char* who;
        DWORD access;
        DWORD share;
    };
    // Any other opener that reads or writes keeps an exclusive open out,
    // however much it shares itself.
    const Holder holders[] = {
        {"reader sharing nothing", GENERIC_READ, 0},
        {"reader sharing reading", GENERIC_READ, FILE_SHARE_READ},
        {"writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    // Each holder is opened in its own block, so the handle is closed before the next holder is
    // tried.
    for (const auto& h : holders) {
        SCOPED_TRACE(h.who);
        {
            HeldElsewhere held(dir.file("player.exe"), h.access, h.share);
            EXPECT_EQ(errorOf([&] { InputFile in(dir.file("player.exe")); }), "Cannot open file " + dir.file("player.exe"));
            // Packing needs the player as input, so it fails with the same message as opening it
            // directly.
            EXPECT_EQ(errorOf([&] { PackProjector(dir.file("movie.swf"), dir.file("new.exe"), dir.file("player.exe")); }),
                      "Cannot open file " + dir.file("player.exe"));
        }
        // Once the holder is closed, the same open goes through, which ties the failure to the
        // holder.
        EXPECT_NO_THROW(InputFile again(dir.file("player.exe")));
    }
    // The failed pack left nothing behind: no new.exe and no temporary.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.exe", "movie.swf", "player.exe"}));
}

TEST_F(WindowsFileTest, InputOpenHereKeepsEveryOtherOpenerOut)
{
    // in stays open for the whole test. Each foreign open below asks for full sharing and is still
    // refused.
    InputFile in(dir.file("game.exe"));
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}, DWORD{DELETE}}) {
        SCOPED_TRACE(access);
        const HANDLE other = ::CreateFileW(PathFromUtf8(dir.file("game.exe")).c_str(), access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE);
        // The refusal must be a sharing violation, not some other failure such as a missing file.
        EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
        // Closes an unexpectedly granted handle, so that the temporary folder can still be
        // removed.
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
    }
}

TEST_F(WindowsFileTest, TargetOpenElsewhereCannotBeReplacedAndStaysWhole)
{
    const Bytes oldProjector = patternBytes(7000, 3);
    const Bytes oldMovie = patternBytes(4000, 4);
    writeFile(dir.file("target.exe"), oldProjector);
    writeFile(dir.file("target.swf"), oldMovie);
    {
        // A player showing the one, a viewer the other.
        HeldElsewhere playing(dir.file("target.exe"), GENERIC_READ, FILE_SHARE_READ);
        // Neither holder grants FILE_SHARE_DELETE.
        HeldElsewhere viewing(dir.file("target.swf"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        // Both failures report creating the target, not reading the inputs, which are free.
        EXPECT_EQ(errorOf([&] { PackProjector(dir.file("movie.swf"), dir.file("target.exe"), dir.file("player.exe")); }),
                  "Cannot create file " + dir.file("target.exe"));
        EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("game.exe"), dir.file("target.swf")); }),
                  "Cannot create file " + dir.file("target.swf"));
    }
    // The refused conversions left both old files byte for byte, and created no new entries in the
    // folder.
    EXPECT_EQ(readFile(dir.file("target.exe")), oldProjector);
    EXPECT_EQ(readFile(dir.file("target.swf")), oldMovie);
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"game.exe", "movie.swf", "player.exe", "target.exe", "target.swf"}));

    // Once let go, the same conversions go through.
    PackProjector(dir.file("movie.swf"), dir.file("target.exe"), dir.file("player.exe"));
    // The extract overwrites target.swf and yields the 3000-byte movie that was packed into
    // target.exe.
    ASSERT_EQ(ExtractMovie(dir.file("target.exe"), dir.file("target.swf")), ExtractResult::Extracted);
    EXPECT_EQ(readFile(dir.file("target.swf")), movie);
}

TEST_F(WindowsFileTest, OtherSpellingsOfAnInputAreRefusedAsTarget)
{
    fs::create_directory(PathFromUtf8(dir.file("sub")));
    // A forward-slash spelling of the same path.
    std::string forward = dir.file("game.exe");
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // Four spellings of game.exe: upper case, mixed case, forward slashes, and a detour through
    // sub, which exists so that the .. step resolves.
    const std::string targets[] = {dir.file("GAME.EXE"), dir.file("Game.Exe"), forward, dir.file("sub\\..\\game.exe")};
    const Bytes projector = readFile(dir.file("game.exe"));
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("game.exe"), target); }), "Cannot create file " + target);
        // Here game.exe is the player input, so the target is again a spelling of an input.
        EXPECT_EQ(errorOf([&] { PackProjector(dir.file("movie.swf"), target, dir.file("game.exe")); }),
                  "Cannot create file " + target);
        // After each refusal the input is still whole.
        EXPECT_EQ(readFile(dir.file("game.exe")), projector);
    }
    // Apart from the sub folder the test made, no entry was added.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game.exe", "movie.swf", "player.exe", "sub"}));
}

TEST_F(WindowsFileTest, ChineseNamesRoundTripWhateverTheCodePage)
{
    // Names that code page 1252 cannot hold, and 936 only in part (the
    // last one is outside GB2312).
    for (const std::string name : {"片头", "动画 第一集", "𠮷野家"}) {
        SCOPED_TRACE(name);
        // Recreated on every pass, because each pass ends by removing it.
        fs::create_directory(PathFromUtf8(dir.file("电影")));
        // The paths are UTF-8 strings, and only PathFromUtf8 turns them into wide names.
        const std::string swf = dir.file("电影\\" + name + ".swf");
        const std::string exe = dir.file("电影\\" + name + ".exe");
        const std::string back = dir.file("电影\\" + name + "-回.swf");
        writeFile(swf, movie);
        PackProjector(swf, exe, dir.file("player.exe"));
        ASSERT_EQ(ExtractMovie(exe, back), ExtractResult::Extracted);
        EXPECT_EQ(readFile(back), movie);

        // The names on disk are those characters, not their bytes in some
        // code page.
        const std::wstring wide = PathFromUtf8(exe).wstring();
        // The wide API finds the projector under exactly these characters.
        EXPECT_NE(::GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(readFile(exe), concat({player, movie, trailer(3000)}));
        // A failed open reports the name back in UTF-8 as it was given.
        EXPECT_EQ(errorOf([&] { InputFile in(dir.file("电影\\" + name + "-无.swf")); }),
                  "Cannot open file " + dir.file("电影\\" + name + "-无.swf"));
        fs::remove_all(PathFromUtf8(dir.file("电影")));
    }
}

TEST_F(WindowsFileTest, TemporaryOfARunStillWritingIsLeftAlone)
{
    // Two files under the temporary naming: one stands for a run still writing, the other for one
    // that was killed.
    const std::string live = dir.file(".quendrel-00000000000000aa.tmp");
    const std::string stale = dir.file(".quendrel-00000000000000bb.tmp");
    writeFile(live, bytesOf("being written"));
    writeFile(stale, bytesOf("left by a killed run"));
    {
        // Write access with no sharing, as a live run would hold it. The pack runs while this
        // handle is open.
        HeldElsewhere writing(live, GENERIC_WRITE, 0);
        PackProjector(dir.file("movie.swf"), dir.file("new.exe"), dir.file("player.exe"));
    }
    // The held temporary survives the pack, the unheld one is removed, and the pack's own output
    // still comes out whole.
    EXPECT_TRUE(exists(live));
    EXPECT_FALSE(exists(stale));
    EXPECT_EQ(readFile(dir.file("new.exe")), concat({player, movie, trailer(3000)}));
}

TEST_F(WindowsFileTest, PathsLongerThanMaxPathWork)
{
    // The fixtures are made through the \\?\ form; the file layer gets the
    // paths as a user has them.
    const auto verbatim = [](const std::string& path) { return PathFromUtf8("\\\\?\\" + path).wstring(); };
    std::vector<std::string> folders{dir.file("deep")};
    // Folders nest until the innermost path is at least 2 × MAX_PATH characters.
    while (folders.back().size() < 2 * MAX_PATH)
        folders.push_back(folders.back() + "\\folder-with-a-long-name-" + std::to_string(folders.size()));
    for (const auto& folder : folders)
        ASSERT_TRUE(::CreateDirectoryW(verbatim(folder).c_str(), nullptr)) << ::GetLastError();
    const std::string folder = folders.back();
    writeFile("\\\\?\\" + folder + "\\movie.swf", movie);

    // These paths carry no prefix, so the file layer itself must cope with their length.
    PackProjector(folder + "\\movie.swf", folder + "\\game.exe", dir.file("player.exe"));
    ASSERT_EQ(ExtractMovie(folder + "\\game.exe", folder + "\\back.swf"), ExtractResult::Extracted);
    EXPECT_EQ(readFile("\\\\?\\" + folder + "\\back.swf"), movie);
    EXPECT_EQ(readFile("\\\\?\\" + folder + "\\game.exe"), concat({player, movie, trailer(3000)}));

    // Each folder can be removed once its known files are: nothing else
    // (no temporary) was left in them.
    for (const char* name : {"movie.swf", "game.exe", "back.swf"})
        EXPECT_TRUE(::DeleteFileW(verbatim(folder + "\\" + name).c_str())) << name;
    // Innermost first, because RemoveDirectoryW removes only empty folders.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
        EXPECT_TRUE(::RemoveDirectoryW(verbatim(*f).c_str())) << *f;
}

TEST_F(WindowsFileTest, DevicesAreNoFiles)
{
    // Both reading from and writing to the device name NUL must fail with the usual messages.
    EXPECT_EQ(errorOf([] { InputFile in("NUL"); }), "Cannot open file NUL");
    EXPECT_EQ(errorOf([&] { ExtractMovie(dir.file("game.exe"), "NUL"); }), "Cannot create file NUL");
}

// A walk passes over the file system's links only: symbolic links,
// junctions and mount points are name surrogates, while a deduplicated file
// or a cloud placeholder holds its own bytes behind a reparse point of
// another kind.
TEST(WindowsLinks, OnlyNameSurrogatesAreWalkedPast)
{
    struct Case {
        const char* what;
        DWORD attributes;
        DWORD tag;
        bool link;
    };
    // Plain entries, the two name surrogates, two reparse points of other kinds, and a symlink tag
    // without the reparse attribute.
    const Case cases[] = {
        {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
        {"plain folder", FILE_ATTRIBUTE_DIRECTORY, 0, false},
        {"symbolic link", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, true},
        {"junction", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT, true},
        {"deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SPARSE_FILE, IO_REPARSE_TAG_DEDUP, false},
        {"cloud placeholder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE, IO_REPARSE_TAG_CLOUD_1, false},
        {"tag without the attribute", FILE_ATTRIBUTE_NORMAL, IO_REPARSE_TAG_SYMLINK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Checked against the expected value, and below against the rule itself: the reparse
        // attribute set and a name-surrogate tag. The last case shows the tag alone is not enough.
        EXPECT_EQ(IsWalkedPastAsLink(c.attributes, c.tag), c.link);
        EXPECT_EQ(IsWalkedPastAsLink(c.attributes, c.tag),
                  (c.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(c.tag));
    }
}

} // namespace
