/*
 * Makes and recognises names of the form TemporaryPrefix, sixteen lowercase hex digits, then the
 * suffix. The digits come from one 64-bit generator seeded once, drawn under a mutex so that
 * threads may call it together.
 */
#include "files/TemporaryName.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>

namespace quendrel {

namespace {

constexpr std::size_t HexDigits = 16;

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

std::string NewTemporaryName(std::string_view suffix)
{
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t value;
    {
        std::lock_guard lock(mutex);
        value = generator();
    }
    char hex[HexDigits + 1];
    // Zero padding keeps the digit count fixed, so 255 gives "00000000000000ff", the length
    // IsTemporaryName expects.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return std::string(TemporaryPrefix).append(hex).append(suffix);
}

bool IsTemporaryName(std::string_view name, std::string_view suffix)
{
    const std::string_view prefix(TemporaryPrefix);
    // The exact length is checked first, so a longer middle or another suffix never matches;
    // uppercase digits are refused below.
    if (name.size() != prefix.size() + HexDigits + suffix.size() || !name.starts_with(prefix)
        || !name.ends_with(suffix))
        return false;
    const std::string_view digits = name.substr(prefix.size(), HexDigits);
    return std::all_of(digits.begin(), digits.end(), isLowerHex);
}

} // namespace quendrel
