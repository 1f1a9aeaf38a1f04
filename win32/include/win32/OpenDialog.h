#pragma once

#include "files/WinApi.h"

#include <cderr.h>
#include <commdlg.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quendrel {

// What GetOpenFileNameW gave: whether the user chose, and
// CommDlgExtendedError() when not.
struct DialogResult {
    bool chosen = false;
    DWORD error = 0;
};

// Runs the system's open dialog on the structure given; tests answer in its place.
using OpenDialogSeam = std::function<DialogResult(OPENFILENAMEW&)>;
DialogResult RunSystemOpenDialog(OPENFILENAMEW& dialog);

// The options of OpenDialog1: several files may be chosen, no read-only
// check box, the dialog can be resized.
inline constexpr DWORD OpenDialogFlags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_ENABLESIZING;

// Characters of the first buffer: room for thousands of long paths. Should
// a choice not fit, the dialog asks for more and is shown again with it.
inline constexpr std::size_t OpenDialogBufferChars = std::size_t(1) << 18;

// "Description|*.Ext" in the dialog's form: description, NUL, pattern, NUL, NUL.
std::wstring DialogFilter(const std::string& filter);

// The chosen paths in the dialog's order, as UTF-8, from what it wrote to
// its buffer: one full path, or the folder followed by the names, each ended
// by a NUL, with a second NUL after the last.
std::vector<std::string> ChosenPaths(const wchar_t* buffer, std::size_t size);

// OpenDialog1: shows the dialog owned by owner with the filter; the chosen
// paths, or nothing when cancelled.
std::optional<std::vector<std::string>> ChooseFiles(HWND owner, const std::string& filter, const OpenDialogSeam& dialog);

} // namespace quendrel
