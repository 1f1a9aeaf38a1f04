#pragma once

#ifndef _WIN32
#include <sys/resource.h>

namespace quendrel::test {

// RLIMIT_FSIZE stands in for a full disk: a write that would pass it fails
// with EFBIG (the file layer ignores SIGXFSZ), as one past the end of the
// free space fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
};

} // namespace quendrel::test
#endif
