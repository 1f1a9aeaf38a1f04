#include "Shared.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace quendrel::detail {

void CopyInChunks(const InputFile& input, std::uint64_t offset, std::uint64_t n,
                  const std::function<void(const unsigned char*, std::size_t)>& write)
{
    if (n == 0)
        return;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(n, CopyChunk)));
    while (n > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
        input.readAt(offset, buffer.data(), chunk);
        write(buffer.data(), chunk);
        offset += chunk;
        n -= chunk;
    }
}

namespace {

// By the paths' text: a path object keeps each of its parts apart as well,
// which down a deep tree makes the set grow with the square of the depth.
struct Visits {
    std::mutex mutex;
    std::set<std::filesystem::path::string_type> folders;
};

Visits& visits()
{
    static Visits all;
    return all;
}

} // namespace

bool FirstVisitTo(const std::filesystem::path& folder)
{
    Visits& all = visits();
    std::lock_guard lock(all.mutex);
    return all.folders.insert(folder.native()).second;
}

void ForgetVisitTo(const std::filesystem::path& folder)
{
    Visits& all = visits();
    std::lock_guard lock(all.mutex);
    all.folders.erase(folder.native());
}

} // namespace quendrel::detail
