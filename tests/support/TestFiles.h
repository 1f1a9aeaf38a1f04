#pragma once

#include "Bytes.h"

#include <string>
#include <vector>

namespace quendrel::test {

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

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);

} // namespace quendrel::test
