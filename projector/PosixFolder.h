#pragma once

// What a Folder holds on POSIX systems, for the file layer that opens and
// makes files relative to it.

#include "Folder.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace quendrel {

struct Folder::Impl {
    std::string path;
    int fd = -1;
    struct stat st{};

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace quendrel
