#pragma once

#include <string>
#include <string_view>

namespace quendrel {

// The title every box carries: the program file's name up to its first ".",
// lowered after its first character ("Quendrel.exe" gives "Quendrel").
// UTF-8; letters beyond ASCII keep their case.
std::string DefaultTitle(std::string_view programFileName);

// An error's text as the error box shows it: with a full stop appended when
// its last character sorts after ".". UTF-8.
std::string WithFullStop(std::string text);

} // namespace quendrel
