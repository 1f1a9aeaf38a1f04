/*
 * Tests the two path rule sets, WindowsPaths and PosixPaths. Both work as plain string functions,
 * so both are tested on any platform. The tests cover changing an extension, taking the file name,
 * deciding which text is an acceptable output folder, placing a file in a folder, and building
 * command-line targets with TargetFor. On Windows the backslash and the drive colon end the folder
 * part. On POSIX only the slash does, and backslashes and colons are ordinary name characters.
 */
#include "jobs/PathRules.h"

#include <gtest/gtest.h>

using namespace quendrel;

namespace {

// A path, what ChangeFileExt with MovieExtension makes of it, and what ExtractFileName makes of
// it.
struct NamingCase {
    const char* path;
    const char* changed; // with ".swf"
    const char* fileName;
};

// Only a dot inside the name starts an extension, so the dot in "my.films" is ignored. An
// extension of any case is replaced, a trailing dot is replaced, and a name with none gets one
// appended. In "C:.exe" the whole name ".exe" is the extension. The slash is not a separator for
// ExtractFileName, so "films/intro.exe" is the name.
TEST(PathRules, WindowsNaming)
{
    const NamingCase cases[] = {
        {"C:\\films\\intro.exe", "C:\\films\\intro.swf", "intro.exe"},
        {"C:\\films\\intro.EXE", "C:\\films\\intro.swf", "intro.EXE"},
        {"C:\\films\\a.b.exe", "C:\\films\\a.b.swf", "a.b.exe"},
        {"C:\\my.films\\intro", "C:\\my.films\\intro.swf", "intro"},
        {"C:intro", "C:intro.swf", "intro"},
        {"C:.exe", "C:.swf", ".exe"},
        {"intro.", "intro.swf", "intro."},
        {"intro", "intro.swf", "intro"},
        {"", ".swf", ""},
        {"C:\\films\\", "C:\\films\\.swf", ""},
        {"D:\\动画\\片头.exe", "D:\\动画\\片头.swf", "片头.exe"},
        {"C:\\films/intro.exe", "C:\\films/intro.swf", "films/intro.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WindowsPaths::ChangeFileExt(c.path, MovieExtension), c.changed);
        EXPECT_EQ(WindowsPaths::ExtractFileName(c.path), c.fileName);
    }
    // ProjectorExtension yields a lowercase ".exe".
    EXPECT_EQ(WindowsPaths::ChangeFileExt("C:\\films\\intro.swf", ProjectorExtension), "C:\\films\\intro.exe");
}

// The backslash in "films\\intro" and the colon in "a:b.exe" belong to the name.
TEST(PathRules, PosixNaming)
{
    const NamingCase cases[] = {
        {"/films/intro.exe", "/films/intro.swf", "intro.exe"},
        {"/films/intro.EXE", "/films/intro.swf", "intro.EXE"},
        {"/films/a.b.exe", "/films/a.b.swf", "a.b.exe"},
        {"/my.films/intro", "/my.films/intro.swf", "intro"},
        {"films\\intro", "films\\intro.swf", "films\\intro"},
        {"a:b.exe", "a:b.swf", "a:b.exe"},
        {"intro", "intro.swf", "intro"},
        {"", ".swf", ""},
        {"/films/", "/films/.swf", ""},
        {"/动画/片头.exe", "/动画/片头.swf", "片头.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PosixPaths::ChangeFileExt(c.path, MovieExtension), c.changed);
        EXPECT_EQ(PosixPaths::ExtractFileName(c.path), c.fileName);
    }
}

// On Windows a folder is accepted only as letters, a colon, and then backslashes with one at the
// end. "abc:" passes, so the drive part is not limited to one letter. Share paths, forward
// slashes, relative and empty texts are refused. On POSIX a folder must be absolute and end with a
// slash.
TEST(PathRules, OutputFolders)
{
    const std::pair<const char*, bool> windows[] = {
        {"d:\\myflash\\", true}, {"abc:\\d\\", true},     {"d:\\", true},
        {"d:\\myflash", false},  {"\\\\server\\share\\", false}, {"", false},
        {"d:/myflash/", false},  {"myflash\\", false},    {"e:\\动画\\", true},
    };
    for (const auto& [text, ok] : windows)
        EXPECT_EQ(WindowsPaths::IsOutputFolder(text), ok) << text;

    const std::pair<const char*, bool> posix[] = {
        {"/home/myflash/", true}, {"/", true},          {"/home/myflash", false},
        {"home/myflash/", false}, {"", false},          {"d:\\myflash\\", false},
    };
    for (const auto& [text, ok] : posix)
        EXPECT_EQ(PosixPaths::IsOutputFolder(text), ok) << text;

    // InFolder keeps only the file name of the source and appends it to the folder as given.
    EXPECT_EQ(InFolder<WindowsPaths>("d:\\myflash\\", "C:\\films\\intro.swf"), "d:\\myflash\\intro.swf");
    EXPECT_EQ(InFolder<PosixPaths>("/out/", "/films/intro.swf"), "/out/intro.swf");
}

// The command line's names: the folder as the source spells it, or the
// output folder; a folder given with a separator after it (a Mac bundle)
// named for its own name.
TEST(PathRules, CommandLineTargets)
{
    // With none, the target stays in the source's own folder.
    const std::optional<std::string> none;
    EXPECT_EQ(TargetFor<PosixPaths>("films/intro.exe", ".swf", none), "films/intro.swf");
    EXPECT_EQ(TargetFor<PosixPaths>("films/intro", ".swf", none), "films/intro.swf");
    // An empty extension removes the old one.
    EXPECT_EQ(TargetFor<PosixPaths>("films/intro.swf", "", none), "films/intro");
    // A folder given without a trailing separator gets one.
    EXPECT_EQ(TargetFor<PosixPaths>("films/intro.swf", ".exe", std::string("out")), "out/intro.exe");
    EXPECT_EQ(TargetFor<PosixPaths>("films/Game.app/", ".swf", none), "films/Game.swf");
    // Any number of trailing separators marks a bundle, and the bundle's name without ".app" is
    // used.
    EXPECT_EQ(TargetFor<PosixPaths>("Game.app//", ".swf", std::string("/out/")), "/out/Game.swf");
    EXPECT_EQ(TargetFor<PosixPaths>("a\\b.exe", ".swf", none), "a\\b.swf"); // a backslash is part of a name here
    EXPECT_EQ(TargetFor<WindowsPaths>("C:\\films\\intro.EXE", ".swf", none), "C:\\films\\intro.swf");
    EXPECT_EQ(TargetFor<WindowsPaths>("C:/films/Game.app\\", ".swf", std::string("D:\\out")), "D:\\out\\Game.swf");
    // A drive-relative path keeps its drive prefix.
    EXPECT_EQ(TargetFor<WindowsPaths>("C:intro.exe", ".swf", none), "C:intro.swf");
}

} // namespace
