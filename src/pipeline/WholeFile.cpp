#include "pipeline/WholeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> gNextSerial{0};

// The innermost cancel scope's flag on this thread.
thread_local const std::atomic<bool> *gCancelFlag = nullptr;

// A stream over a descriptor whose writes give up once the flag is set: a long write
// (a whole in-memory file at once) goes out in pieces, the flag read before each.
struct TCancellableFd {
    int Fd;
    const std::atomic<bool> *Cancel;
};

ssize_t CancellableWrite(void *cookie, const char *bytes, size_t size) {
    constexpr size_t kPiece = size_t(1) << 20;
    const auto *c = static_cast<const TCancellableFd *>(cookie);
    size_t done = 0;
    while (done < size) {
        if (c->Cancel->load()) {
            errno = ECANCELED;
            break;
        }
        const ssize_t n = ::write(c->Fd, bytes + done, std::min(kPiece, size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);  // short: the stream's error flag is set, errno says why
}

int CancellableClose(void *cookie) {
    auto *c = static_cast<TCancellableFd *>(cookie);
    const int result = ::close(c->Fd);
    delete c;
    return result;
}

std::FILE *OpenCancellable(int fd, const std::atomic<bool> *cancel) {
    auto *cookie = new TCancellableFd{fd, cancel};
    cookie_io_functions_t io{};
    io.write = CancellableWrite;
    io.close = CancellableClose;
    std::FILE *f = ::fopencookie(cookie, "wb", io);
    if (!f)
        delete cookie;
    return f;
}

std::string ErrorText(int err) {
    return std::strerror(err ? err : EIO);
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; a folder that cannot be opened or synced is no
// reason to call a written file lost.
void SyncFolder(const std::string &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

TWholeFileCancelScope::TWholeFileCancelScope(const std::atomic<bool> &flag) : fOuter(gCancelFlag) {
    gCancelFlag = &flag;
}

TWholeFileCancelScope::~TWholeFileCancelScope() {
    gCancelFlag = fOuter;
}

TWholeFile::TWholeFile(const std::string &path, TWholeFileMode mode)
    : fTarget(path), fCancel(gCancelFlag), fMode(mode) {
    if (path.empty()) {
        fError = "No file name";
        return;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            fError = "\"" + path + "\" is a folder";
            return;
        }
        if (mode == TWholeFileMode::ByName) {
            fError = "\"" + path + "\" is not a regular file";
            return;
        }
        errno = 0;
        fFile = std::fopen(path.c_str(), "wb");
        if (!fFile)
            fError = "Cannot open \"" + path + "\": " + ErrorText(errno);
        else
            fFd = ::fileno(fFile);
        return;
    }
    // A link to a regular file: the file it points to gets the new contents.
    char resolved[PATH_MAX];
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && ::realpath(path.c_str(), resolved))
        fTarget = resolved;

    const std::string folder = FolderOf(fTarget);
    const std::string base =
        fTarget.substr(fTarget.rfind('/') == std::string::npos ? 0 : fTarget.rfind('/') + 1);
    int fd = -1;
    int err = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fTemporary = folder + "/." + base + ".part-" + std::to_string(::getpid()) + "-" +
                     std::to_string(gNextSerial.fetch_add(1));
        fd = ::open(fTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = errno;
        if (fd < 0 && err != EEXIST)
            break;
    }
    if (fd < 0) {
        fTemporary.clear();
        fError = "Cannot create \"" + path + "\": " + ErrorText(err);
        return;
    }
    // A file that is replaced keeps its permissions.
    struct stat old;
    if (::stat(fTarget.c_str(), &old) == 0)
        (void)::fchmod(fd, old.st_mode & 07777);
    if (mode == TWholeFileMode::ByName) {
        ::close(fd);  // the name stays reserved; the library opens it itself
        return;
    }
    fFile = fCancel ? OpenCancellable(fd, fCancel) : ::fdopen(fd, "wb");
    if (fFile)
        fFd = fd;
    if (!fFile) {
        err = errno;
        ::close(fd);
        ::unlink(fTemporary.c_str());
        fTemporary.clear();
        fError = "Cannot create \"" + path + "\": " + ErrorText(err);
    }
}

TWholeFile::~TWholeFile() {
    if (!fCommitted)
        Discard();
}

void TWholeFile::Discard() {
    if (fFile) {
        std::fclose(fFile);
        fFile = nullptr;
        fFd = -1;
    }
    if (!fTemporary.empty()) {
        ::unlink(fTemporary.c_str());
        fTemporary.clear();
    }
}

bool TWholeFile::Commit() {
    if (fMode == TWholeFileMode::ByName)
        return CommitByName();
    if (!fFile)
        return false;
    errno = 0;
    int err = 0;
    bool ok = std::fflush(fFile) == 0 && !std::ferror(fFile);
    if (!ok)
        err = errno;
    // Flushed to the disk before the rename, so a crash never leaves a renamed file
    // whose blocks were not yet written. Devices written in place need no sync, nor
    // does a cancelled file.
    if (ok && !fTemporary.empty() && !Cancelled() && ::fsync(fFd) != 0) {
        ok = false;
        err = errno;
    }
    const bool closed = std::fclose(fFile) == 0;
    if (ok && !closed) {
        ok = false;
        err = errno;
    }
    fFile = nullptr;
    fFd = -1;
    return RenameOver(ok, err);
}

bool TWholeFile::RenameOver(bool ok, int err) {
    // Cancelled while it was finished: it never takes the name (and that is the
    // reason given, whatever write it cut short).
    if (Cancelled()) {
        ok = false;
        err = ECANCELED;
    }
    if (ok && !fTemporary.empty() && std::rename(fTemporary.c_str(), fTarget.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        fError = "Cannot write \"" + fTarget + "\": " + ErrorText(err);
        Discard();
        return false;
    }
    if (!fTemporary.empty())
        SyncFolder(FolderOf(fTarget));
    fTemporary.clear();
    fCommitted = true;
    return true;
}

bool TWholeFile::CommitByName() {
    if (fTemporary.empty())
        return false;
    // The library has closed the file; its blocks reach the disk before the rename.
    int err = 0;
    const int fd = Cancelled() ? -1 : ::open(fTemporary.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    if (!ok)
        err = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (fd >= 0)
        ::close(fd);
    return RenameOver(ok, err);
}
