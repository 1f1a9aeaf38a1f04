// libFuzzer target: every input is written as a file and extracted into a
// folder of the fuzzer's own. Each run has to end in one of the three ways
// that the trailer calls for, leave nothing but the source behind, and give
// back every descriptor it opened.

#include "ExtractOracle.h"
#include "files/Utf8Path.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::filesystem::path g_folder;
int g_lowestFreeDescriptor = -1;

void removeFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

// A descriptor left open by a run takes the lowest free number, so the next
// open's number moves up.
int lowestFreeDescriptor()
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd;
}

std::string baseFolder()
{
    if (const char* chosen = std::getenv("QUENDREL_FUZZ_TMP"); chosen && *chosen)
        return chosen;
    // tmpfs where there is one: every extracted target is synced before it is
    // renamed, which on a disk costs more than the rest of the run.
    if (::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    std::error_code ec;
    const auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : quendrel::Utf8FromPath(tmp);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string name = baseFolder() + "/quendrel-fuzz-XXXXXX";
    if (!::mkdtemp(name.data())) {
        std::perror(name.c_str());
        std::abort();
    }
    g_folder = quendrel::PathFromUtf8(name);
    std::atexit(removeFolder);
    g_lowestFreeDescriptor = lowestFreeDescriptor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string problem = quendrel::test::judgeExtraction(g_folder, {data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "extraction of a %zu-byte source: %s\n", size, problem.c_str());
        std::abort();
    }
    if (lowestFreeDescriptor() != g_lowestFreeDescriptor) {
        std::fprintf(stderr, "extraction of a %zu-byte source left descriptor %d open\n", size,
                     g_lowestFreeDescriptor);
        std::abort();
    }
    return 0;
}
