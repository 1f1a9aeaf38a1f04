/*
 * Makes random names of TemporaryPrefix, 16 hex digits and TemporarySuffix, and recognises names
 * with that prefix and suffix around something.
 */
#include "TemporaryName.h"

#include "FileStream.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>

namespace quendrel {

std::string NewTemporaryName()
{
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t value;
    {
        // All callers share one generator, so each draw is taken under the lock.
        std::lock_guard lock(mutex);
        value = generator();
    }
    char hex[17];
    // Zero-padded to 16 digits, so 255 gives "00000000000000ff"; the 17th byte holds the
    // terminator.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return std::string(TemporaryPrefix) + hex + TemporarySuffix;
}

bool IsTemporaryName(std::string_view name)
{
    const std::string_view prefix(TemporaryPrefix), suffix(TemporarySuffix);
    // The strict size test requires at least one character between prefix and suffix, so a prefix
    // and suffix that overlap never match.
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

} // namespace quendrel
