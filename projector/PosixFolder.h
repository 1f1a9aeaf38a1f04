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

namespace detail {

// Gives what fd holds the mode, owner and group of source, as `cp -a` does:
// the setuid and setgid bits only where the owner and group could be given
// too. An error of fchmod (errno) is -1; one of fchown only drops the bits.
inline int KeepModeAndOwner(int fd, const struct stat& source)
{
    struct stat made{};
    const bool ownerKept = (::fstat(fd, &made) == 0 && made.st_uid == source.st_uid && made.st_gid == source.st_gid)
                           || ::fchown(fd, source.st_uid, source.st_gid) == 0;
    const mode_t kept = ownerKept ? 07777 : 07777 & ~(S_ISUID | S_ISGID);
    return ::fchmod(fd, source.st_mode & kept);
}

} // namespace detail

} // namespace quendrel
