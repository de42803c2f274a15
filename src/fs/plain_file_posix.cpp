// Opening files on a POSIX system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>

#include "fs/kemdra_error.h"
#include "fs/plain_file.h"

namespace textfile {

std::FILE* openNative(const QString& path, const char* mode) {
    return std::fopen(QFile::encodeName(path).constData(), mode);
}

std::FILE* openForWritingAlone(const QString& path) {
    // Without waiting: a pipe put in the file's place is refused at once
    // (no reader) instead of holding the command; a plain file never waits.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

PlainFile::PlainFile(const QString& path) : path_(path) {
    // Opening a pipe without a writer, or some devices, waits until one comes:
    // without waiting, the open returns and the check below refuses it. The
    // flag changes nothing for a plain file, whose reads never wait.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err_ = errno;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        err_ = errno;
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        err_ = S_ISDIR(st.st_mode) ? EISDIR : 0;
        special_ = !S_ISDIR(st.st_mode);
        ::close(fd);
        return;
    }
    size_ = std::int64_t(st.st_size);
    descriptor_ = fd;
    open_ = true;
    identity_.device = std::uint64_t(st.st_dev);
    identity_.file = std::uint64_t(st.st_ino);
    identity_.size = std::int64_t(st.st_size);
    identity_.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

PlainFile::~PlainFile() {
    if (file_)
        std::fclose(file_);
    else if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::FILE* PlainFile::stream() const {
    if (!file_ && open_) {
        file_ = ::fdopen(descriptor_, "rb");
        if (!file_) throw KemdraError(openProblem(path_, errno, false));
        descriptor_ = -1;  // the stream's now, closed with it
    }
    return file_;
}

long long PlainFile::readSome(char* into, std::size_t size) const {
    const int fd = file_ ? ::fileno(file_) : descriptor_;
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

}  // namespace textfile
