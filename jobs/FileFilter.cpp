/*
 * Parses open-dialog filters of the form "Description|pattern" and matches file names against the
 * pattern without regard to ASCII case, or turns it into a bracket glob for matchers that do
 * regard case.
 */
#include "jobs/FileFilter.h"

namespace quendrel {

namespace {

// ASCII only and locale-free: bytes outside A-Z or a-z, UTF-8 ones too, pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "*" and "?" as in file patterns; "?" takes one byte, enough for the
// ASCII extensions the filters name.
bool globMatch(std::string_view pattern, std::string_view name)
{
    // star keeps the last '*' seen and resume the name position it began at; a mismatch lets that
    // '*' take one more byte. For "*.exe" against "a.exe", '.' fails on 'a', the star takes 'a',
    // and ".exe" then matches.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

FileFilter FileFilter::parse(std::string_view text)
{
    const auto bar = text.find('|');
    if (bar == std::string_view::npos)
        return {std::string(text), std::string(text)};
    return {std::string(text.substr(0, bar)), std::string(text.substr(bar + 1))};
}

bool FileFilter::matches(std::string_view fileName) const { return globMatch(pattern, fileName); }

std::string FileFilter::caseBlindGlob() const
{
    std::string glob;
    for (const char c : pattern) {
        // Only letters differ between the two cases, so "*.Exe" becomes "*.[Ee][Xx][Ee]".
        if (lower(c) != upper(c)) {
            glob += '[';
            glob += upper(c);
            glob += lower(c);
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

} // namespace quendrel
