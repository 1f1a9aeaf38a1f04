/* A passthrough file system that waits before answering each request, as a
 * network share, a USB disk or an old drive makes every request wait on the
 * device. Requests overlap: each is answered on a thread of its own, so that
 * a program with many requests in flight is served as real storage serves it.
 * bench/slow-walk.sh builds and mounts it.
 *   slow-fs BACKING MOUNTPOINT [-o max_threads=N] [fuse options]
 *   SLOW_FS_DELAY_US=1000 (the wait before each request, in microseconds)
 *   SLOW_FS_NO_TYPES=1 (the listing tells no entry's type: DT_UNKNOWN) */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

/* Descriptor of the backing folder, opened in main before mounting; every request names its path
   relative to it through the *at calls. */
static int backing = -1;
/* Default wait of one millisecond, replaced by SLOW_FS_DELAY_US when that is set. */
static long delayUs = 1000;
/* Set when SLOW_FS_NO_TYPES exists at all, whatever its value, even "0". */
static int noTypes = 0;

static void wait(void)
{
    /* Splits the microseconds into whole seconds and nanoseconds: 2500000 becomes {2, 500000000},
       and 1000 becomes {0, 1000000}. */
    const struct timespec pause = {delayUs / 1000000, (delayUs % 1000000) * 1000};
    nanosleep(&pause, NULL);
}

/* The path relative to the backing folder, "." for its root. */
static const char* rel(const char* path)
{
    /* Drops every leading slash, so "/a/b" becomes "a/b" and "/" becomes empty, which the next
       line turns into ".". */
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

/* FUSE wants a negative errno on failure; any non-negative result of the call becomes 0. */
#define ERR(call) ((call) < 0 ? -errno : 0)

static void* slowInit(struct fuse_conn_info* conn, struct fuse_config* config)
{
    /* A listing is one request that tells names and types, as a share's is;
     * the library would otherwise ask for every entry's attributes, one
     * request each, while the lister waits. */
    conn->want &= ~FUSE_CAP_READDIRPLUS;
    /* Lets the inode numbers from stat and the listing reach the caller, rather than numbers the
       library makes up. */
    config->use_ino = 1;
    return NULL;
}

static int slowGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    wait();
    /* An open file answers from its own descriptor; otherwise the path is looked up without
       following a final link, so a link reports itself. */
    if (fi)
        return ERR(fstat((int)fi->fh, st));
    return ERR(fstatat(backing, rel(path), st, AT_SYMLINK_NOFOLLOW));
}

static int slowReadlink(const char* path, char* buffer, size_t size)
{
    wait();
    /* readlinkat writes no terminator, so one byte is kept for it; a target longer than size - 1
       bytes comes back cut to that length. */
    const ssize_t n = readlinkat(backing, rel(path), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

static int slowOpendir(const char* path, struct fuse_file_info* fi)
{
    wait();
    const int fd = openat(backing, rel(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -errno;
    }
    /* The DIR pointer travels in fh; readdir and releasedir cast it back, and closedir in
       releasedir also closes fd. */
    fi->fh = (uint64_t)(uintptr_t)dir;
    return 0;
}

static int slowReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                       enum fuse_readdir_flags flags)
{
    (void)path;
    (void)offset;
    (void)flags;
    wait();
    DIR* dir = (DIR*)(uintptr_t)fi->fh;
    /* The offset is ignored and each call lists the folder from its first entry, passing offset 0
       to fill; rewinding makes a repeated call start over. */
    rewinddir(dir);
    const struct dirent* entry;
    while ((entry = readdir(dir))) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        /* st is zeroed so only the inode and the type bits are set; with noTypes the mode is 0 and
           the lister must ask for each entry's type. */
        st.st_mode = noTypes ? 0 : (mode_t)DTTOIF(entry->d_type); /* the listing tells each entry's type */
        /* A nonzero return from fill means the buffer is full, and the listing stops there. */
        if (fill(buffer, entry->d_name, &st, 0, 0))
            break;
    }
    return 0;
}

static int slowReleasedir(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    wait();
    closedir((DIR*)(uintptr_t)fi->fh);
    return 0;
}

static int slowMknod(const char* path, mode_t mode, dev_t rdev)
{
    wait();
    return ERR(mknodat(backing, rel(path), mode, rdev));
}

static int slowMkdir(const char* path, mode_t mode)
{
    wait();
    return ERR(mkdirat(backing, rel(path), mode));
}

static int slowUnlink(const char* path)
{
    wait();
    return ERR(unlinkat(backing, rel(path), 0));
}

static int slowRmdir(const char* path)
{
    wait();
    return ERR(unlinkat(backing, rel(path), AT_REMOVEDIR));
}

static int slowSymlink(const char* to, const char* path)
{
    wait();
    return ERR(symlinkat(to, backing, rel(path)));
}

static int slowRename(const char* from, const char* to, unsigned int flags)
{
    wait();
    return ERR(renameat2(backing, rel(from), backing, rel(to), flags));
}

static int slowLink(const char* from, const char* to)
{
    wait();
    return ERR(linkat(backing, rel(from), backing, rel(to), 0));
}

static int slowChmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    wait();
    if (fi)
        return ERR(fchmod((int)fi->fh, mode));
    return ERR(fchmodat(backing, rel(path), mode, 0));
}

static int slowChown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    wait();
    if (fi)
        return ERR(fchown((int)fi->fh, uid, gid));
    return ERR(fchownat(backing, rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int slowTruncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    wait();
    if (fi)
        return ERR(ftruncate((int)fi->fh, size));
    /* Without an open file the path is opened for writing just for this; the result of ftruncate
       is kept and returned after the close. */
    const int fd = openat(backing, rel(path), O_WRONLY);
    if (fd < 0)
        return -errno;
    const int result = ERR(ftruncate(fd, size));
    close(fd);
    return result;
}

static int slowUtimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi)
{
    wait();
    if (fi)
        return ERR(futimens((int)fi->fh, times));
    return ERR(utimensat(backing, rel(path), times, AT_SYMLINK_NOFOLLOW));
}

static int slowCreate(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    wait();
    /* The caller's flags, O_CREAT among them, go to openat unchanged, with the mode the request
       brings. */
    const int fd = openat(backing, rel(path), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int slowOpen(const char* path, struct fuse_file_info* fi)
{
    wait();
    /* The open flags pass through with O_NOFOLLOW cleared. */
    const int fd = openat(backing, rel(path), fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int slowRead(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    wait();
    const ssize_t n = pread((int)fi->fh, buffer, size, offset);
    /* The byte count goes back as is, so a read near the end of the file returns fewer bytes than
       asked. */
    return n < 0 ? -errno : (int)n;
}

static int slowWrite(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    wait();
    const ssize_t n = pwrite((int)fi->fh, buffer, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int slowStatfs(const char* path, struct statvfs* st)
{
    (void)path;
    wait();
    /* Reports the file system that holds the backing folder. */
    return ERR(fstatvfs(backing, st));
}

static int slowFlush(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    (void)fi;
    /* Nothing is buffered here, so a flush only costs its wait. */
    wait();
    return 0;
}

static int slowRelease(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    wait();
    /* Closes the descriptor that open or create stored in fh. */
    close((int)fi->fh);
    return 0;
}

static int slowFsync(const char* path, int dataOnly, struct fuse_file_info* fi)
{
    (void)path;
    wait();
    /* dataOnly picks fdatasync over fsync. */
    return ERR(dataOnly ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int slowFlock(const char* path, struct fuse_file_info* fi, int op)
{
    (void)path;
    wait();
    return ERR(flock((int)fi->fh, op));
}

static const struct fuse_operations operations = {
    .init = slowInit,
    .getattr = slowGetattr,
    .readlink = slowReadlink,
    .opendir = slowOpendir,
    .readdir = slowReaddir,
    .releasedir = slowReleasedir,
    .mknod = slowMknod,
    .mkdir = slowMkdir,
    .unlink = slowUnlink,
    .rmdir = slowRmdir,
    .symlink = slowSymlink,
    .rename = slowRename,
    .link = slowLink,
    .chmod = slowChmod,
    .chown = slowChown,
    .truncate = slowTruncate,
    .utimens = slowUtimens,
    .create = slowCreate,
    .open = slowOpen,
    .read = slowRead,
    .write = slowWrite,
    .statfs = slowStatfs,
    .flush = slowFlush,
    .release = slowRelease,
    .fsync = slowFsync,
    .flock = slowFlock,
};

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: slow-fs BACKING MOUNTPOINT [fuse options]\n");
        return 2;
    }
    /* Opened before fuse_main mounts anything; its descriptor stays the root that every request
       resolves against. */
    backing = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (backing < 0) {
        perror(argv[1]);
        return 1;
    }
    if (getenv("SLOW_FS_DELAY_US"))
        delayUs = atol(getenv("SLOW_FS_DELAY_US"));
    noTypes = getenv("SLOW_FS_NO_TYPES") != NULL;
    /* Modes that arrive with create, mkdir and mknod are used as given, not masked again by this
       process. */
    umask(0);
    /* fuse_main takes the mount point and the options; the backing folder is ours. */
    argv[1] = argv[0];
    return fuse_main(argc - 1, argv + 1, &operations, NULL);
}
