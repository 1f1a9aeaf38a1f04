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

bool FirstVisitTo(const std::filesystem::path& folder)
{
    static std::mutex mutex;
    static std::set<std::filesystem::path> visited;
    std::lock_guard lock(mutex);
    return visited.insert(folder).second;
}

} // namespace quendrel::detail
