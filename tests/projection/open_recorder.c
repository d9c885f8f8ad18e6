/* A file-open recorder for the tests and the fuzzing harness of
 * ProjectionHelper's screen: preloaded (LD_PRELOAD) into a process, it
 * stands in front of the C library's functions that open a file by its name
 * and logs every path the process opens or tries to open, and what it was
 * (regular file, directory, FIFO, character or block device, socket).
 *
 * Which functions: those that GDAL, PROJ, sqlite, libstdc++'s file streams,
 * zlib and the interpreter call to open by name (open, open64, openat,
 * openat64, the fortified __open_2 family, creat, fopen, fopen64, freopen,
 * freopen64, opendir, and mkstemp for temporary files).  Calls inside the C
 * library itself (fopen opening through its own open) cannot be interposed
 * and need not be: each is logged at the public function that started it.
 * The one opening not seen is the loader's, of the shared libraries that
 * dlopen loads: standing in front of dlopen would change which library it
 * finds, since it searches the folders of its caller.
 *
 * A FIFO or a device is logged before the call goes through, since opening
 * a FIFO waits for a writer: the record is there even when the call never
 * returns.  With refusal of special files on, such an open fails with
 * EACCES instead of going through, so that a fuzzer sees a finding and not
 * a hang.
 *
 * The network is watched the same way: connect on an internet socket (kind
 * "inet" or "inet6", the path "address port") and the name look-ups that
 * reach the resolver (getaddrinfo, gethostbyname and gethostbyname_r; kind
 * "lookup", the path the name asked for and, for getaddrinfo, the service
 * after a blank) are logged before they go through, and refused (EACCES,
 * or the resolver's own failure) while refusal is on.  Local (AF_UNIX)
 * sockets are not the network and are not logged here.
 *
 * Records: six fields, each ended by a NUL byte: the process id, the call,
 * the kind ("regular", "directory", "fifo", "chardev", "blockdev", "socket",
 * "other", or "failed" when the call failed; "inet", "inet6" or "lookup"
 * for the network), the access asked for ("r",
 * "w" or "rw"; creating or truncating counts as writing), the path asked for (made
 * absolute against the working directory or the directory descriptor it is
 * relative to, otherwise as given), and the file the kernel opened (its
 * /proc/self/fd link; empty when the call failed).  They are kept in memory,
 * read and emptied through open_recorder_read and open_recorder_reset
 * (ctypes), and, when OPEN_RECORDER_LOG names a file, appended to it as
 * they are made, one write each, so that a child that hangs or crashes
 * leaves its log behind. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

/* The fortified forms, declared by the C library's headers only under
 * _FORTIFY_SOURCE. */
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);

static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static char* log_data;
static size_t log_size, log_capacity;
static int log_fd = -1;
static int refuse_special;
static __thread int inside; /* the recorder's own calls are not recorded */

static void lock_before_fork(void) { pthread_mutex_lock(&log_lock); }
static void unlock_after_fork(void) { pthread_mutex_unlock(&log_lock); }

__attribute__((constructor)) static void start(void) {
    const char* name = getenv("OPEN_RECORDER_LOG");
    if (name && *name)
        log_fd = (int)syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    pthread_atfork(lock_before_fork, unlock_after_fork, unlock_after_fork);
}

static void* next(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        static const char message[] = "open_recorder: a function to stand in front of is missing\n";
        (void)!write(2, message, sizeof message - 1);
        abort();
    }
    return f;
}

#define REAL(name)                        \
    static __typeof__(name)* real_##name; \
    if (!real_##name) real_##name = (__typeof__(name)*)next(#name)

static const char* kind_of(mode_t mode) {
    if (S_ISREG(mode)) return "regular";
    if (S_ISDIR(mode)) return "directory";
    if (S_ISFIFO(mode)) return "fifo";
    if (S_ISCHR(mode)) return "chardev";
    if (S_ISBLK(mode)) return "blockdev";
    if (S_ISSOCK(mode)) return "socket";
    return "other";
}

static int special(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

/* The directory a relative name is taken in: the working directory, or
 * the one the descriptor refers to. */
static void absolute(int dirfd, const char* path, char* out, size_t size) {
    char base[PATH_MAX];
    ssize_t n = -1;
    if (path[0] != '/') {
        if (dirfd == AT_FDCWD) {
            if (getcwd(base, sizeof base)) n = (ssize_t)strlen(base);
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            n = readlink(link, base, sizeof base - 1);
        }
    }
    if (n > 0) {
        base[n] = '\0';
        snprintf(out, size, "%s%s%s", base, base[n - 1] == '/' ? "" : "/", path);
    } else {
        snprintf(out, size, "%s", path);
    }
}

static void opened_file(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

static void append(const char* call, const char* kind, const char* access, const char* asked, const char* real) {
    char pid[24];
    snprintf(pid, sizeof pid, "%ld", (long)getpid());
    const char* fields[] = {pid, call, kind, access, asked, real};
    size_t length = 0;
    for (int i = 0; i < 6; ++i) length += strlen(fields[i]) + 1;
    char* record = malloc(length);
    if (!record) return;
    char* at = record;
    for (int i = 0; i < 6; ++i) {
        size_t n = strlen(fields[i]) + 1;
        memcpy(at, fields[i], n);
        at += n;
    }
    pthread_mutex_lock(&log_lock);
    if (log_size + length > log_capacity) {
        size_t capacity = log_capacity ? log_capacity : 65536;
        while (capacity < log_size + length) capacity *= 2;
        char* grown = realloc(log_data, capacity);
        if (grown) {
            log_data = grown;
            log_capacity = capacity;
        }
    }
    if (log_size + length <= log_capacity) {
        memcpy(log_data + log_size, record, length);
        log_size += length;
    }
    if (log_fd >= 0) (void)!write(log_fd, record, length);
    pthread_mutex_unlock(&log_lock);
    free(record);
}

/* Before the call: a FIFO or device is logged now (the call may wait for
 * ever), and refused when refusal is on.  Returns 1 when logged, -1 when
 * refused, 0 otherwise. */
static int before(const char* call, const char* access, int dirfd, const char* path) {
    if (inside || !path) return 0;
    inside = 1;
    int saved = errno, result = 0;
    struct stat st;
    if (fstatat(dirfd, path, &st, 0) == 0 && special(st.st_mode)) {
        char asked[PATH_MAX + 256];
        absolute(dirfd, path, asked, sizeof asked);
        append(call, kind_of(st.st_mode), access, asked, "");
        result = refuse_special ? -1 : 1;
    }
    inside = 0;
    errno = refuse_special && result < 0 ? EACCES : saved;
    return result;
}

/* After the call: what was opened (fd >= 0), or that the call failed. */
static void after(const char* call, const char* access, int dirfd, const char* path, int fd, int logged) {
    if (inside || !path || logged) return;
    inside = 1;
    int saved = errno;
    char asked[PATH_MAX + 256], real[PATH_MAX];
    absolute(dirfd, path, asked, sizeof asked);
    real[0] = '\0';
    const char* kind = "failed";
    struct stat st;
    if (fd >= 0) {
        opened_file(fd, real, sizeof real);
        kind = fstat(fd, &st) == 0 ? kind_of(st.st_mode) : "other";
    }
    append(call, kind, access, asked, real);
    inside = 0;
    errno = saved;
}

static const char* flags_access(int flags) {
    int mode = flags & O_ACCMODE;
    if (mode == O_RDONLY && !(flags & (O_CREAT | O_TRUNC))) return "r";
    return mode == O_WRONLY ? "w" : "rw";
}

static const char* mode_access(const char* mode) {
    if (!mode) return "r";
    int plus = strchr(mode, '+') != NULL;
    if (mode[0] == 'r') return plus ? "rw" : "r";
    return plus ? "rw" : "w";
}

static mode_t mode_argument(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

EXPORT int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_argument(flags, ap);
    va_end(ap);
    int logged = before("open", flags_access(flags), AT_FDCWD, path);
    if (logged < 0) return -1;
    REAL(open);
    int fd = real_open(path, flags, mode);
    after("open", flags_access(flags), AT_FDCWD, path, fd, logged);
    return fd;
}

EXPORT int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_argument(flags, ap);
    va_end(ap);
    int logged = before("open64", flags_access(flags), AT_FDCWD, path);
    if (logged < 0) return -1;
    REAL(open64);
    int fd = real_open64(path, flags, mode);
    after("open64", flags_access(flags), AT_FDCWD, path, fd, logged);
    return fd;
}

EXPORT int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_argument(flags, ap);
    va_end(ap);
    int logged = before("openat", flags_access(flags), dirfd, path);
    if (logged < 0) return -1;
    REAL(openat);
    int fd = real_openat(dirfd, path, flags, mode);
    after("openat", flags_access(flags), dirfd, path, fd, logged);
    return fd;
}

EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_argument(flags, ap);
    va_end(ap);
    int logged = before("openat64", flags_access(flags), dirfd, path);
    if (logged < 0) return -1;
    REAL(openat64);
    int fd = real_openat64(dirfd, path, flags, mode);
    after("openat64", flags_access(flags), dirfd, path, fd, logged);
    return fd;
}

/* The fortified forms (_FORTIFY_SOURCE), without a mode. */
EXPORT int __open_2(const char* path, int flags) {
    int logged = before("__open_2", flags_access(flags), AT_FDCWD, path);
    if (logged < 0) return -1;
    REAL(__open_2);
    int fd = real___open_2(path, flags);
    after("__open_2", flags_access(flags), AT_FDCWD, path, fd, logged);
    return fd;
}

EXPORT int __open64_2(const char* path, int flags) {
    int logged = before("__open64_2", flags_access(flags), AT_FDCWD, path);
    if (logged < 0) return -1;
    REAL(__open64_2);
    int fd = real___open64_2(path, flags);
    after("__open64_2", flags_access(flags), AT_FDCWD, path, fd, logged);
    return fd;
}

EXPORT int __openat_2(int dirfd, const char* path, int flags) {
    int logged = before("__openat_2", flags_access(flags), dirfd, path);
    if (logged < 0) return -1;
    REAL(__openat_2);
    int fd = real___openat_2(dirfd, path, flags);
    after("__openat_2", flags_access(flags), dirfd, path, fd, logged);
    return fd;
}

EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
    int logged = before("__openat64_2", flags_access(flags), dirfd, path);
    if (logged < 0) return -1;
    REAL(__openat64_2);
    int fd = real___openat64_2(dirfd, path, flags);
    after("__openat64_2", flags_access(flags), dirfd, path, fd, logged);
    return fd;
}

EXPORT int creat(const char* path, mode_t mode) {
    int logged = before("creat", "w", AT_FDCWD, path);
    if (logged < 0) return -1;
    REAL(creat);
    int fd = real_creat(path, mode);
    after("creat", "w", AT_FDCWD, path, fd, logged);
    return fd;
}

EXPORT int creat64(const char* path, mode_t mode) {
    int logged = before("creat64", "w", AT_FDCWD, path);
    if (logged < 0) return -1;
    REAL(creat64);
    int fd = real_creat64(path, mode);
    after("creat64", "w", AT_FDCWD, path, fd, logged);
    return fd;
}

EXPORT int mkstemp(char* template) {
    REAL(mkstemp);
    int fd = real_mkstemp(template);
    after("mkstemp", "rw", AT_FDCWD, template, fd, 0);
    return fd;
}

EXPORT int mkstemp64(char* template) {
    REAL(mkstemp64);
    int fd = real_mkstemp64(template);
    after("mkstemp64", "rw", AT_FDCWD, template, fd, 0);
    return fd;
}

EXPORT FILE* fopen(const char* path, const char* mode) {
    int logged = before("fopen", mode_access(mode), AT_FDCWD, path);
    if (logged < 0) return NULL;
    REAL(fopen);
    FILE* f = real_fopen(path, mode);
    after("fopen", mode_access(mode), AT_FDCWD, path, f ? fileno(f) : -1, logged);
    return f;
}

EXPORT FILE* fopen64(const char* path, const char* mode) {
    int logged = before("fopen64", mode_access(mode), AT_FDCWD, path);
    if (logged < 0) return NULL;
    REAL(fopen64);
    FILE* f = real_fopen64(path, mode);
    after("fopen64", mode_access(mode), AT_FDCWD, path, f ? fileno(f) : -1, logged);
    return f;
}

/* freopen with no path reopens the stream's own file: nothing new is named. */
EXPORT FILE* freopen(const char* path, const char* mode, FILE* stream) {
    int logged = before("freopen", mode_access(mode), AT_FDCWD, path);
    if (logged < 0) {
        fclose(stream);
        return NULL;
    }
    REAL(freopen);
    FILE* f = real_freopen(path, mode, stream);
    after("freopen", mode_access(mode), AT_FDCWD, path, f ? fileno(f) : -1, logged);
    return f;
}

EXPORT FILE* freopen64(const char* path, const char* mode, FILE* stream) {
    int logged = before("freopen64", mode_access(mode), AT_FDCWD, path);
    if (logged < 0) {
        fclose(stream);
        return NULL;
    }
    REAL(freopen64);
    FILE* f = real_freopen64(path, mode, stream);
    after("freopen64", mode_access(mode), AT_FDCWD, path, f ? fileno(f) : -1, logged);
    return f;
}

EXPORT DIR* opendir(const char* path) {
    int logged = before("opendir", "r", AT_FDCWD, path);
    if (logged < 0) return NULL;
    REAL(opendir);
    DIR* d = real_opendir(path);
    after("opendir", "r", AT_FDCWD, path, d ? dirfd(d) : -1, logged);
    return d;
}

/* The network: logged before the call, refused while refusal is on. */
static int network(const char* call, const char* kind, const char* what) {
    if (inside) return 0;
    inside = 1;
    append(call, kind, "rw", what, "");
    inside = 0;
    return refuse_special;
}

EXPORT int connect(int fd, const struct sockaddr* addr, socklen_t length) {
    if (addr && (addr->sa_family == AF_INET || addr->sa_family == AF_INET6)) {
        int saved = errno;
        char host[INET6_ADDRSTRLEN] = "", what[INET6_ADDRSTRLEN + 16];
        unsigned port = 0;
        if (addr->sa_family == AF_INET && length >= (socklen_t)sizeof(struct sockaddr_in)) {
            const struct sockaddr_in* in = (const struct sockaddr_in*)addr;
            inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
            port = ntohs(in->sin_port);
        } else if (addr->sa_family == AF_INET6 && length >= (socklen_t)sizeof(struct sockaddr_in6)) {
            const struct sockaddr_in6* in6 = (const struct sockaddr_in6*)addr;
            inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
            port = ntohs(in6->sin6_port);
        }
        snprintf(what, sizeof what, "%s %u", host, port);
        if (network("connect", addr->sa_family == AF_INET ? "inet" : "inet6", what)) {
            errno = EACCES;
            return -1;
        }
        errno = saved;
    }
    REAL(connect);
    return real_connect(fd, addr, length);
}

EXPORT int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
    char what[PATH_MAX];
    snprintf(what, sizeof what, "%s%s%s", node ? node : "", service ? " " : "", service ? service : "");
    if (network("getaddrinfo", "lookup", what)) return EAI_FAIL;
    REAL(getaddrinfo);
    return real_getaddrinfo(node, service, hints, res);
}

EXPORT struct hostent* gethostbyname(const char* name) {
    if (network("gethostbyname", "lookup", name ? name : "")) {
        h_errno = NO_RECOVERY;
        return NULL;
    }
    REAL(gethostbyname);
    return real_gethostbyname(name);
}

EXPORT int gethostbyname_r(const char* name, struct hostent* ret, char* buf, size_t buflen, struct hostent** result,
                           int* h_errnop) {
    if (network("gethostbyname_r", "lookup", name ? name : "")) {
        *result = NULL;
        if (h_errnop) *h_errnop = NO_RECOVERY;
        return EACCES;
    }
    REAL(gethostbyname_r);
    return real_gethostbyname_r(name, ret, buf, buflen, result, h_errnop);
}

/* Reading and emptying the log from the process itself (ctypes). */

/* Copies as much of the log as fits into `buffer` and returns the size of
 * the whole log. */
EXPORT size_t open_recorder_read(char* buffer, size_t size) {
    pthread_mutex_lock(&log_lock);
    size_t whole = log_size;
    if (buffer && log_data) memcpy(buffer, log_data, whole < size ? whole : size);
    pthread_mutex_unlock(&log_lock);
    return whole;
}

EXPORT void open_recorder_reset(void) {
    pthread_mutex_lock(&log_lock);
    log_size = 0;
    pthread_mutex_unlock(&log_lock);
}

/* On: FIFOs, devices and sockets are logged and then refused (EACCES), and so
 * are internet connections and name look-ups. */
EXPORT void open_recorder_refuse_special(int on) { refuse_special = on; }
