/* The floor of any walk on one thread that looks into every file: it lists
 * each folder, and of each regular file only opens it, reads its last 8
 * bytes and closes it; where the listing tells no entry's type, a stat
 * tells it. No sorting, no second look, no output but a count.
 * bench/tree-walk.sh builds it with the system's C compiler and sets
 * quendrel-cli extract -r beside it.
 *   floor-walk DIR */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long files;

static void walk(int dirFd)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    const struct dirent* entry;
    while ((entry = readdir(dir))) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            /* Some file systems leave the type to a call of its own. */
            struct stat st;
            if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                walk(sub);
        } else if (type == DT_REG) {
            const int fd = openat(dirfd(dir), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat st;
            unsigned char last[8];
            if (fstat(fd, &st) == 0 && st.st_size >= 8 && pread(fd, last, sizeof last, st.st_size - 8) == 8)
                ++files;
            close(fd);
        }
    }
    closedir(dir);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: floor-walk DIR\n");
        return 2;
    }
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        perror(argv[1]);
        return 1;
    }
    walk(root);
    printf("%ld\n", files);
    return 0;
}
