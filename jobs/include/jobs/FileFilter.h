#pragma once

#include <string>
#include <string_view>

namespace quendrel {

// An open dialog filter "Description|*.Ext". Its pattern is matched without
// regard to case on every platform, as Windows does: game.exe, GAME.EXE and
// Game.Exe all show under "*.Exe". A dialog that shows a filter must honour that.
struct FileFilter {
    std::string description;
    std::string pattern;

    static FileFilter parse(std::string_view text);
    bool matches(std::string_view fileName) const;
    // The pattern as a case-blind glob ("*.[Ee][Xx][Ee]"), for toolkits whose
    // own matching follows the platform's case rules.
    std::string caseBlindGlob() const;
};

} // namespace quendrel
