#pragma once

#ifndef _WIN32
#include "files/FileError.h"

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace quendrel::test {

// Runs f in a child process and returns its wait status: exit 0 when f
// returned, 3 when it threw a FileError, 4 for anything else. A process
// cleans a folder of stale temporaries once, so a run that is to clean it
// again runs in a child of its own; so does one that is to be killed.
inline int inChild(const std::function<void()>& f)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        try {
            f();
        } catch (const FileError&) {
            code = 3;
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace quendrel::test
#endif
