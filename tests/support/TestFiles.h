#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendrel::test {

using Bytes = std::vector<unsigned char>;

// A fresh folder for one test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // The path of name inside the folder, as UTF-8 text.
    std::string file(const std::string& name) const;
    // Names of the folder's entries, sorted; hidden ones included.
    std::vector<std::string> entries() const;

private:
    std::string m_path;
};

Bytes bytesOf(const std::string& text);
// Deterministic, non-repeating-looking bytes, so that a shifted copy shows.
Bytes patternBytes(std::size_t n, std::uint32_t seed);
Bytes trailer(std::uint32_t movieLength, std::uint32_t magic = 0xFA123456u);
Bytes concat(std::initializer_list<Bytes> parts);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);

} // namespace quendrel::test
