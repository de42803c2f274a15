#include "fs/line_reader.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fs/kemdra_error.h"
#include "fs/plain_file.h"

namespace textfile {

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
    pos_ = textStart(content_);
}

bool LineReader::next(std::string_view& line) {
    if (pos_ >= content_.size()) return false;
    const char* data = content_.data();
    const char* end = data + content_.size();
    const char* e = lineEnd(data + pos_, end);
    line = std::string_view(data + pos_, size_t(e - (data + pos_)));
    pos_ = size_t(pastLineEnd(e, end) - data);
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
    pos_ = textStart(std::string_view(buf_.data(), end_));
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
        size_t e = size_t(lineEnd(data + pos_, data + end_) - data);
        if (e < end_) {
            if (data[e] == '\r' && e + 1 == end_ && !eof_) {
                pos_ = e;  // a CR that the next piece may follow with LF
                if (fill()) continue;
            }
            pos_ = size_t(pastLineEnd(data + e, data + end_) - data);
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
        size_t e = size_t(lineEnd(data + scan, data + end_) - data);
        if (e < end_ && !(data[e] == '\r' && e + 1 == end_ && !eof_)) {
            line = std::string_view(data + pos_, e - pos_);
            pos_ = size_t(pastLineEnd(data + e, data + end_) - data);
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
        const char* const data = storage.data();
        for (; scanned < got; ++scanned) {
            // Past the characters of the line first: nothing below CR ends one.
            while (static_cast<unsigned char>(data[scanned]) > '\r' && ++scanned < got) {
            }
            if (scanned == got) break;
            const char c = data[scanned];
            if (c == '\r') {
                if (scanned + 1 == got) return false;  // LF may follow in the next piece
                if (tooLong(scanned)) return true;
                if (data[scanned + 1] == '\n') ++scanned;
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
    for (;;) {
        if (got == storage.size()) storage.resize(storage.size() * 2);
        const long long n = file.readSome(storage.data() + got, storage.size() - got);
        if (n < 0) return false;
        got += size_t(n);
        if (n == 0 || enough()) break;
        // A plain file gives less than was asked only at its end.
        if (maxLines <= 0 && got < storage.size()) break;
    }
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

}  // namespace textfile
