#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrel {

// Whether the page named page takes files dropped on it: "Exe --> Swf" and
// "Swf --> Exe" do, "About" does not.
bool TakesDrops(std::string_view page);

// The files that paths dropped on a page stand for, as the page's open
// dialog (filter "Description|*.Ext") would have given them: a file as it
// is, whatever its name; a folder as the files directly inside it that the
// dialog shows (the filter's pattern, in any case of its letters; no hidden
// files, no folders), in the order of their names (bytes); all in the order
// dropped. Paths are UTF-8. A folder that cannot be listed is a FileError
// ("Cannot open folder ..."), and then nothing is taken.
std::vector<std::string> DroppedFiles(const std::vector<std::string>& paths, std::string_view filter);

} // namespace quendrel
