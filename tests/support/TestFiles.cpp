/*
 * Gives each test its own folder under the system temporary directory and passes paths around as
 * UTF-8 strings, converting them with PathFromUtf8 and Utf8FromPath at each filesystem call. The
 * file helpers report failures to gtest as non-fatal, so a test goes on running and sees empty
 * data.
 */
#include "TestFiles.h"

#include "files/Utf8Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace quendrel::test {

TempDir::TempDir()
{
    // One generator, seeded once, serves every TempDir in the process; create_directory returns
    // false when the name is taken, so the loop tries another.
    static std::mt19937_64 generator{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        const fs::path candidate = base / ("quendrel-test-" + std::to_string(generator()));
        if (fs::create_directory(candidate)) {
            m_path = Utf8FromPath(candidate);
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Gives the owner full rights back first, so a test that took them away does not stop
    // remove_all; the error_code overloads keep the destructor from throwing.
    fs::permissions(PathFromUtf8(m_path), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(PathFromUtf8(m_path), ec);
}

// In the platform's own spelling ("\\" on Windows), as a user would type it.
std::string TempDir::file(const std::string& name) const
{
    return Utf8FromPath((PathFromUtf8(m_path) / PathFromUtf8(name)).make_preferred());
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathFromUtf8(m_path)))
        names.push_back(Utf8FromPath(entry.path().filename()));
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void writeFile(const std::string& path, const Bytes& bytes)
{
    if (!saveBytes(PathFromUtf8(path), bytes))
        ADD_FAILURE() << "cannot write fixture " << path;
}

Bytes readFile(const std::string& path)
{
    auto bytes = loadBytes(PathFromUtf8(path));
    if (!bytes)
        ADD_FAILURE() << "cannot read " << path;
    // A failed read has already been recorded as a failure and yields empty bytes.
    return bytes ? std::move(*bytes) : Bytes{};
}

bool exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status makes a dangling symlink count as existing, and an error leaves a status that
    // reads as absent.
    return fs::exists(fs::symlink_status(PathFromUtf8(path), ec));
}

} // namespace quendrel::test
