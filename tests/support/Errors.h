#pragma once

#include "files/FileError.h"

#include <string>

namespace quendrel::test {

// The text of the FileError that f throws, as the user would read it, or
// "(no error)" when f returns.
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const FileError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace quendrel::test
