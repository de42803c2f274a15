// The durable writes' system calls on a POSIX system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>

#include "fs/file_status.h"
#include "fs/file_steps.h"
#include "fs/native.h"

namespace fs::native {

int syncFile(std::FILE* f) {
    return filesteps::flush(fileno(f)) == 0 ? 0 : errno;
}

int flushFolderNames(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int err = 0;
    // Some file systems cannot flush a folder; they keep names safe anyway.
    if (filesteps::flush(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    ::close(fd);
    return err;
}

int removeEntry(const QString& path) {
    std::error_code ec;
    // remove(3) takes a symbolic link itself, never what it points to.
    return std::filesystem::remove(folders::nativePath(path), ec) || !ec ? 0 : ec.value();
}

int renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    // The system refuses an existing target in the same step as the rename.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system without that kind of rename. The work root lock keeps
    // every other Kemdra away, so the name checked free stays free; a hard
    // link in between would leave one file under two names after a kill,
    // which the archive could not tell from a picture linked in by hand.
    if (folders::entryStatus(to).exists) return EEXIST;
    return ::rename(a.constData(), b.constData()) == 0 ? 0 : errno;
}

int renameReplacing(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
               ? 0
               : errno;
}

bool heldOpenByAnother(int) {
    // A file open elsewhere never stops a rename here.
    return false;
}

QString entryName(const std::filesystem::path& name) {
    return QFile::decodeName(name.string().c_str());
}

long long readSome(std::FILE* f, char* into, std::size_t size) {
    // Straight from the descriptor: the stream's buffer would only copy.
    const int fd = ::fileno(f);
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

}  // namespace fs::native

namespace filesteps {

FlushCall systemFlush() {
    return [](int descriptor) { return ::fsync(descriptor); };
}

}  // namespace filesteps
