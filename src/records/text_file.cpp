#include "records/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "records/file_steps.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"

namespace textfile {

std::FILE* openNative(const QString& path, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), wmode.c_str());
#else
    return std::fopen(QFile::encodeName(path).constData(), mode);
#endif
}

namespace {

// A text in UTF-16 (with its byte-order mark, or ASCII with a NUL beside each
// character) cannot be read line by line as UTF-8: every line would read as
// garbage, so it is named for what it is.
void refuseUtf16Text(const QString& path, const char* data, size_t size) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
    auto ascii = [](unsigned char c) { return c >= 0x09 && c < 0x80; };
    const bool mark =
        size >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF));
    // Without a mark: two characters in a row, each an ASCII byte beside a NUL.
    const bool bare = size >= 4 && ((ascii(at(0)) && at(1) == 0 && ascii(at(2)) && at(3) == 0) ||
                                    (at(0) == 0 && ascii(at(1)) && at(2) == 0 && ascii(at(3))));
    if (mark || bare)
        throw KemdraError(QStringLiteral("%1 is UTF-16 text; Kemdra reads UTF-8 or ASCII text. "
                                         "Save the file as UTF-8.")
                              .arg(displayPath(path)));
}

}  // namespace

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
    if (!forWriting && !info.exists())
        return QStringLiteral("%1: the file does not exist").arg(displayPath(path));
    return QStringLiteral("%1: cannot %2 the file (%3)")
        .arg(displayPath(path), forWriting ? QStringLiteral("write") : QStringLiteral("read"),
             QString::fromLocal8Bit(std::strerror(err)));
}

PlainFile::PlainFile(const QString& path) : path_(path) {
#ifdef _WIN32
    // Windows has no pipes among the files of a folder; a folder or a device
    // is told apart once the file is open.
    std::FILE* f = openNative(path, "rb");
    if (!f) {
        err_ = errno;
        return;
    }
    struct _stat64 st;
    const bool stated = _fstat64(_fileno(f), &st) == 0;
    const int type = stated ? int(st.st_mode & _S_IFMT) : 0;
    if (!stated || type != _S_IFREG) {
        err_ = !stated ? errno : type == _S_IFDIR ? EISDIR : 0;
        special_ = stated && type != _S_IFDIR;
        std::fclose(f);
        return;
    }
    size_ = std::int64_t(st.st_size);
    file_ = f;
    // The C library opens without sharing deletion: while the file is open no
    // other program can rename or delete it, so its name still leads to it.
    identity_ = folders::entryStatus(path).identity;
#else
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
    identity_.device = std::uint64_t(st.st_dev);
    identity_.file = std::uint64_t(st.st_ino);
    identity_.size = std::int64_t(st.st_size);
    identity_.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        err_ = errno;
        ::close(fd);
    }
#endif
}

PlainFile::~PlainFile() {
    if (file_) std::fclose(file_);
}

std::FILE* PlainFile::release() {
    return std::exchange(file_, nullptr);
}

QString PlainFile::problem() const {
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
    if (file.size() > maxBytes)
        throw KemdraError(QStringLiteral("%1 is too large to be a file Kemdra wrote (%2 bytes, "
                                         "at most %3); nothing was read from it. Take it out "
                                         "of the folder.")
                              .arg(shown)
                              .arg(file.size())
                              .arg(maxBytes));
    if (identity) *identity = file.identity();
    std::FILE* f = file.stream();
    std::string content;
    content.reserve(size_t(file.size()));
    char buf[65536];
    size_t got;
    // The file may grow while it is read: no more than the bound is kept.
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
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

QString lineMessage(const QString& path, int lineNumber, std::string_view text,
                    const char* problem) {
    std::string shown;
    const size_t limit = 40;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            shown += esc;
        } else {
            shown.push_back(char(c));
        }
    }
    if (text.size() > limit) shown += "...";
    return QStringLiteral("%1, line %2: \"%3\" %4")
        .arg(displayPath(path))
        .arg(lineNumber)
        .arg(QString::fromUtf8(shown.data(), qsizetype(shown.size())), QString::fromUtf8(problem));
}

LineReader::LineReader(const QString& path) : LineReader(path, readAll(path)) {}

LineReader::LineReader(const QString& path, std::int64_t maxBytes)
    : LineReader(path, readBounded(path, maxBytes)) {}

LineReader::LineReader(const QString& path, std::string content)
    : path_(path), content_(std::move(content)) {
    refuseUtf16Text(path_, content_.data(), content_.size());
    if (content_.size() >= 3 && static_cast<unsigned char>(content_[0]) == 0xEF &&
        static_cast<unsigned char>(content_[1]) == 0xBB &&
        static_cast<unsigned char>(content_[2]) == 0xBF)
        pos_ = 3;
}

bool LineReader::next(std::string_view& line) {
    const size_t n = content_.size();
    if (pos_ >= n) return false;
    const char* data = content_.data();
    size_t end = pos_;
    while (end < n && data[end] != '\n' && data[end] != '\r') ++end;
    line = std::string_view(data + pos_, end - pos_);
    if (end < n && data[end] == '\r' && end + 1 < n && data[end + 1] == '\n')
        pos_ = end + 2;
    else
        pos_ = end + 1;
    ++lineNumber_;
    return true;
}

void LineReader::fail(std::string_view text, const char* problem) const {
    throw KemdraError(lineMessage(path_, lineNumber_, text, problem));
}

LineStream::LineStream(const QString& path) : path_(path) {
    PlainFile file(path);
    if (!file.isOpen()) file.fail();
    file_ = file.release();
    buf_.resize(1 << 16);
    fill();
    refuseUtf16Text(path_, buf_.data() + pos_, end_ - pos_);
    if (end_ - pos_ >= 3 && static_cast<unsigned char>(buf_[0]) == 0xEF &&
        static_cast<unsigned char>(buf_[1]) == 0xBB && static_cast<unsigned char>(buf_[2]) == 0xBF)
        pos_ = 3;
}

LineStream::~LineStream() {
    if (file_) std::fclose(file_);
}

bool LineStream::fill() {
    if (eof_) return false;
    if (pos_ > 0) {  // keep the unread rest at the front
        std::memmove(&buf_[0], &buf_[pos_], end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a line longer than the buffer
    const size_t got = std::fread(&buf_[end_], 1, buf_.size() - end_, file_);
    if (got == 0) {
        if (std::ferror(file_)) throw KemdraError(openProblem(path_, errno, false));
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool LineStream::skipLineEnd() {
    // Drops the rest of an over-long line, up to and with its end, piece by piece.
    for (;;) {
        const char* data = buf_.data();
        size_t e = pos_;
        while (e < end_ && data[e] != '\n' && data[e] != '\r') ++e;
        if (e < end_) {
            if (data[e] == '\r' && e + 1 == end_ && !eof_) {
                pos_ = e;  // a CR that the next piece may follow with LF
                if (fill()) continue;
            }
            pos_ = (data[e] == '\r' && e + 1 < end_ && data[e + 1] == '\n') ? e + 2 : e + 1;
            return true;
        }
        pos_ = end_;
        if (!fill()) return false;
    }
}

bool LineStream::next(std::string_view& line) {
    if (skipping_) {
        skipping_ = false;
        if (!skipLineEnd() && pos_ >= end_) return false;
    }
    size_t scan = pos_;
    for (;;) {
        const char* data = buf_.data();
        size_t e = scan;
        while (e < end_ && data[e] != '\n' && data[e] != '\r') ++e;
        if (e < end_ && !(data[e] == '\r' && e + 1 == end_ && !eof_)) {
            line = std::string_view(data + pos_, e - pos_);
            pos_ = (data[e] == '\r' && e + 1 < end_ && data[e + 1] == '\n') ? e + 2 : e + 1;
            ++lineNumber_;
            return true;
        }
        if (e - pos_ >= kLongestLine) {
            // A line longer than any record holds: its start is returned and the
            // rest is read past, so memory stays bounded whatever the file holds.
            line = std::string_view(data + pos_, kLongestLine);
            pos_ += kLongestLine;
            skipping_ = true;
            ++lineNumber_;
            return true;
        }
        // No complete line end in the buffer (or a CR that may be followed by
        // LF in the next piece): read on, keeping what was scanned.
        const size_t scanned = e - pos_;
        if (!fill()) {
            if (pos_ >= end_) return false;
            line = std::string_view(buf_.data() + pos_, end_ - pos_);
            // A lone CR at the very end still ends that line.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            pos_ = end_;
            ++lineNumber_;
            return true;
        }
        scan = pos_ + scanned;
    }
}

void LineStream::fail(std::string_view text, const char* problem) const {
    throw KemdraError(lineMessage(path_, lineNumber_, text, problem));
}

void refuseUtf16(const QString& path, const char* data, size_t size) {
    refuseUtf16Text(path, data, size);
}

bool readInto(const QString& path, std::string& storage, std::string_view& content, int maxLines,
              size_t longestLine) {
    // A position file is a few kilobytes, and a pass reads tens of thousands of
    // them: one open, one look at what was opened (a pipe must not be read),
    // one read (into storage kept from the file before) and one close each; the
    // size is not used, since the reading stops at the end anyway. With a
    // line limit the reading stops once that many lines are in: whatever
    // follows them, however large, is never read.
    if (storage.size() < (size_t(1) << 16)) storage.resize(size_t(1) << 16);
    size_t got = 0;
    size_t scanned = 0;
    size_t lineStart = 0;
    int lines = 0;
    // A line past the longest one allowed stops the reading there, so that
    // storage never grows with what one line holds; it is named once the file
    // is closed.
    int overlong = 0;  // number of the line too long, 0 while none
    auto tooLong = [&](size_t lineEnd) {
        if (longestLine == 0 || lineEnd - lineStart <= longestLine) return false;
        overlong = lines + 1;
        return true;
    };
    // True once maxLines whole lines are in; got is then cut behind the last.
    auto enough = [&]() {
        if (maxLines <= 0 && longestLine == 0) return false;
        for (; scanned < got; ++scanned) {
            const char c = storage[scanned];
            if (c == '\r') {
                if (scanned + 1 == got) return false;  // LF may follow in the next piece
                if (tooLong(scanned)) return true;
                if (storage[scanned + 1] == '\n') ++scanned;
            } else if (c != '\n') {
                continue;
            } else if (tooLong(scanned)) {
                return true;
            }
            lineStart = scanned + 1;
            if (++lines == maxLines) {
                got = scanned + 1;
                return true;
            }
        }
        return tooLong(got);
    };
    PlainFile file(path);
    if (!file.isOpen()) return false;
#ifdef _WIN32
    std::FILE* f = file.stream();
    for (;;) {
        if (got == storage.size()) storage.resize(storage.size() * 2);
        const size_t n = std::fread(storage.data() + got, 1, storage.size() - got, f);
        got += n;
        if (n == 0 || enough()) break;
    }
    if (std::ferror(f)) return false;
#else
    // Read straight from the descriptor: the stream's buffer would only copy.
    const int fd = ::fileno(file.stream());
    for (;;) {
        if (got == storage.size()) storage.resize(storage.size() * 2);
        const ssize_t n = ::read(fd, storage.data() + got, storage.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += size_t(n);
        if (n == 0 || enough()) break;
        // A plain file gives less than was asked only at its end.
        if (maxLines <= 0 && got < storage.size()) break;
    }
#endif
    if (overlong) {
        const size_t shown = std::min<size_t>(41, got - lineStart);
        throw KemdraError(
            lineMessage(path, overlong, std::string_view(storage.data() + lineStart, shown),
                        QStringLiteral("is longer than %1 characters, where one value was expected")
                            .arg(longestLine)
                            .toUtf8()
                            .constData()));
    }
    content = std::string_view(storage.data(), got);
    return true;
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
    buf_.reserve(kFlushAt + 4096);
}

void AppendFile::flush() {
    if (!file_ || buf_.empty()) return;
    const size_t put = std::fwrite(buf_.data(), 1, buf_.size(), file_);
    const int err = errno;
    if (put != buf_.size()) {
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
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        const int err = errno;
        throw KemdraError(QStringLiteral("%1: cannot write the file (%2)")
                              .arg(displayPath(path_), QString::fromLocal8Bit(std::strerror(err))));
    }
}

}  // namespace textfile
