/*
 * Reads files whole and appends to them, turning failures into a KemdraError that names the path.
 * Both kinds of read go through a PlainFile, which settles at opening whether the path can be
 * read, and then loop over its C stream until a short count of zero, where ferror tells the end
 * from a failure. Appending either opens, writes and closes in a single call, or collects pieces
 * in an AppendFile, whose buffer reaches the disk only through flush() or close().
 */
#include "fs/plain_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fs/file_steps.h"
#include "fs/kemdra_error.h"

namespace textfile {

// The path is examined afresh after the failure, from the most specific cause to the least, so err
// is used only when none of the checks explains it.
QString openProblem(const QString& path, int err, bool forWriting) {
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("%1 is a folder, where a file was expected").arg(displayPath(path));
    const QFileInfo dir(info.absolutePath());
    if (!dir.exists())
        return QStringLiteral("%1: the folder %2 does not exist")
            .arg(displayPath(path), displayPath(info.absolutePath()));
    if (!dir.isDir())
        return QStringLiteral("%1: %2 is a file, where a folder was expected")
            .arg(displayPath(path), displayPath(info.absolutePath()));
    // Skipped for writing, where a missing file would simply be created and so cannot be the
    // cause.
    if (!forWriting && !info.exists())
        return QStringLiteral("%1: the file does not exist").arg(displayPath(path));
    return QStringLiteral("%1: cannot %2 the file (%3)")
        .arg(displayPath(path), forWriting ? QStringLiteral("write") : QStringLiteral("read"),
             QString::fromLocal8Bit(std::strerror(err)));
}

std::FILE* PlainFile::release() {
    if (!open_) return nullptr;
    // Where only a descriptor is held, this makes the stream. It may throw, so open_ is cleared
    // afterwards and the object still owns the file in that case.
    stream();
    open_ = false;
    return std::exchange(file_, nullptr);
}

QString PlainFile::problem() const {
    // err_ is 0 here, so the system's text would give no reason.
    if (special_)
        return QStringLiteral(
                   "%1 is not a plain file (a folder, a pipe or a device), where a "
                   "file was expected: Kemdra reads only plain files. Take it out "
                   "of the folder.")
            .arg(displayPath(path_));
    return openProblem(path_, err_, false);
}

void PlainFile::fail() const {
    throw KemdraError(problem());
}

std::string readAll(const QString& path) {
    PlainFile file(path);
    if (!file.isOpen()) file.fail();
    std::FILE* f = file.stream();
    std::string content;
    // Only a hint: the loop reads to the actual end, even if the size has changed since opening.
    content.reserve(size_t(file.size()));
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, got);
    if (std::ferror(f)) throw KemdraError(openProblem(path, errno, false));
    return content;
}

namespace {

std::string readBoundedAs(const QString& path, std::int64_t maxBytes,
                          folders::FileIdentity* identity) {
    const QString shown = displayPath(path);
    PlainFile file(path);
    if (!file.isOpen()) file.fail();
    // A file of exactly maxBytes passes; one byte more is refused before any read.
    if (file.size() > maxBytes)
        throw KemdraError(QStringLiteral("%1 is too large to be a file Kemdra wrote (%2 bytes, "
                                         "at most %3); nothing was read from it. Take it out "
                                         "of the folder.")
                              .arg(shown)
                              .arg(file.size())
                              .arg(maxBytes));
    // Filled before the content is read, so the caller's value is changed even if the read then
    // throws.
    if (identity) *identity = file.identity();
    std::FILE* f = file.stream();
    std::string content;
    content.reserve(size_t(file.size()));
    char buf[65536];
    size_t got;
    // The file may grow while it is read: no more than the bound is kept.
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Checked before appending: with a bound of 100000, 65536 bytes held and 34465 more make
        // 100001, which throws.
        if (std::int64_t(content.size() + got) > maxBytes)
            throw KemdraError(QStringLiteral("%1 is too large to be a file Kemdra wrote (more "
                                             "than %2 bytes); nothing was read from it. Take "
                                             "it out of the folder.")
                                  .arg(shown)
                                  .arg(maxBytes));
        content.append(buf, got);
    }
    if (std::ferror(f)) throw KemdraError(openProblem(path, errno, false));
    return content;
}

}  // namespace

std::string readBounded(const QString& path, std::int64_t maxBytes) {
    return readBoundedAs(path, maxBytes, nullptr);
}

std::string readBounded(const QString& path, std::int64_t maxBytes, folders::FileIdentity& read) {
    return readBoundedAs(path, maxBytes, &read);
}

void append(const QString& path, std::string_view content) {
    // A nonzero answer stops the append before the file is opened or created, and is reported as
    // its errno.
    int err = filesteps::before(filesteps::Step::Write, path);
    std::FILE* f = err ? nullptr : openNative(path, "ab");
    if (!f) throw KemdraError(openProblem(path, err ? err : errno, true));
    const size_t put = std::fwrite(content.data(), 1, content.size(), f);
    err = errno;
    const bool closed = std::fclose(f) == 0;
    if (put != content.size() || !closed)
        throw KemdraError(QStringLiteral("%1: cannot write the file (%2)")
                              .arg(displayPath(path), QString::fromLocal8Bit(std::strerror(err))));
}

AppendFile::~AppendFile() {
    if (file_) std::fclose(file_);
}

void AppendFile::open(const QString& path) {
    path_ = path;
    file_ = openNative(path, "ab");
    if (!file_) throw KemdraError(openProblem(path, errno, true));
    // The buffer here is the only one: the stream passes each write straight on.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // A piece is added to at most 65535 bytes if written() follows each one, so pieces up to 4097
    // bytes fit without reallocation.
    buf_.reserve(kFlushAt + 4096);
}

void AppendFile::flush() {
    if (!file_ || buf_.empty()) return;
    const size_t put = std::fwrite(buf_.data(), 1, buf_.size(), file_);
    const int err = errno;
    if (put != buf_.size()) {
        // Dropped on failure too, so that a later flush() or close() does not write the same bytes
        // again after a partial write.
        buf_.clear();
        throw KemdraError(QStringLiteral("%1: cannot write the file (%2)")
                              .arg(displayPath(path_), QString::fromLocal8Bit(std::strerror(err))));
    }
    buf_.clear();
}

void AppendFile::close() {
    if (!file_) return;
    flush();
    std::FILE* f = file_;
    // Cleared before fclose, which ends the stream even when it fails, so the destructor cannot
    // close it twice. If flush() throws above, file_ is still set and the destructor closes it.
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        const int err = errno;
        throw KemdraError(QStringLiteral("%1: cannot write the file (%2)")
                              .arg(displayPath(path_), QString::fromLocal8Bit(std::strerror(err))));
    }
}

}  // namespace textfile
