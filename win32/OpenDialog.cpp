#include "win32/OpenDialog.h"

#include "jobs/PathRules.h"
#include "win32/TextsW.h"
#include "files/Utf16.h"

#include <algorithm>

namespace quendrel {

DialogResult RunSystemOpenDialog(OPENFILENAMEW& dialog)
{
    if (::GetOpenFileNameW(&dialog))
        return {true, 0};
    return {false, ::CommDlgExtendedError()};
}

std::wstring DialogFilter(const std::string& filter)
{
    const auto bar = filter.find('|');
    const std::string description = filter.substr(0, bar);
    const std::string pattern = bar == std::string::npos ? filter : filter.substr(bar + 1);
    std::wstring wide = Wide(description);
    wide += L'\0';
    wide += Wide(pattern);
    wide += L'\0';
    wide += L'\0';
    return wide;
}

std::vector<std::string> ChosenPaths(const wchar_t* buffer, std::size_t size)
{
    std::vector<std::wstring> parts;
    std::size_t at = 0;
    while (at < size && buffer[at] != L'\0') {
        const wchar_t* end = std::find(buffer + at, buffer + size, L'\0');
        parts.emplace_back(buffer + at, end);
        at = static_cast<std::size_t>(end - buffer) + 1;
    }
    std::vector<std::string> paths;
    if (parts.size() == 1) {
        paths.push_back(Utf8FromUtf16(parts.front()));
        return paths;
    }
    if (parts.empty())
        return paths;
    // A drive's root comes with its backslash ("C:\"), any other folder without.
    const std::string folder = Utf8FromUtf16(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i)
        paths.push_back(WindowsPaths::Join(folder, Utf8FromUtf16(parts[i])));
    return paths;
}

std::optional<std::vector<std::string>> ChooseFiles(HWND owner, const std::string& filter, const OpenDialogSeam& dialog)
{
    const std::wstring filterText = DialogFilter(filter);
    std::vector<wchar_t> buffer(OpenDialogBufferChars, L'\0');
    for (;;) {
        OPENFILENAMEW request{};
        request.lStructSize = sizeof request;
        request.hwndOwner = owner;
        request.lpstrFilter = filterText.c_str();
        request.nFilterIndex = 1;
        request.lpstrFile = buffer.data();
        request.nMaxFile = static_cast<DWORD>(buffer.size());
        request.Flags = OpenDialogFlags;
        const DialogResult result = dialog(request);
        if (result.chosen)
            return ChosenPaths(buffer.data(), buffer.size());
        if (result.error != FNERR_BUFFERTOOSMALL)
            return std::nullopt; // cancelled, or the dialog could not be shown
        // The choice did not fit: the first two bytes hold the size it
        // needs, which a long choice overflows too. Never cut it short:
        // show the dialog again with a buffer that holds it.
        const std::size_t needed = *reinterpret_cast<const WORD*>(buffer.data());
        buffer.assign(std::max(buffer.size() * 2, needed + 1), L'\0');
    }
}

} // namespace quendrel
