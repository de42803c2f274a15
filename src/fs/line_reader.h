#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The one set of rules by which the program splits text into lines, and the
// readers built on them.
//
// A UTF-8 byte-order mark at the start is skipped; a line ends at CR LF, LF or
// a lone CR; a text in UTF-16 is refused by name. Each reader keeps its own
// rule for what follows the last line end and for a line longer than it takes.
namespace textfile {

// Where the first line of the text starts: past a UTF-8 byte-order mark.
inline std::size_t textStart(std::string_view text) {
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
                   static_cast<unsigned char>(text[1]) == 0xBB &&
                   static_cast<unsigned char>(text[2]) == 0xBF
               ? 3
               : 0;
}

inline bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The end of the line that starts at p: its first CR or LF, or the end.
inline const char* lineEnd(const char* p, const char* end) {
    while (p < end && !isLineEnd(*p)) ++p;
    return p;
}

// Past the line end at p (CR LF, LF or CR), or end.
inline const char* pastLineEnd(const char* p, const char* end) {
    if (p >= end) return end;
    return (*p == '\r' && p + 1 < end && p[1] == '\n') ? p + 2 : p + 1;
}

// The lines of a text in memory, one at a time, by those rules: the last line
// needs no end, and a text that ends with a line end has no empty line after
// it. The text must outlive the reading.
class TextLines {
  public:
    explicit TextLines(std::string_view text)
        : p_(text.data() + textStart(text)), end_(text.data() + text.size()) {}

    // The next line without its end; false when the text has no more lines.
    bool next(std::string_view& line) {
        if (p_ >= end_) return false;
        const char* e = lineEnd(p_, end_);
        line = std::string_view(p_, std::size_t(e - p_));
        p_ = pastLineEnd(e, end_);
        return true;
    }
    bool atEnd() const { return p_ >= end_; }

    // Where the reading stands, for a reader that takes a line by a quicker
    // way of its own and then moves past it (pastLineEnd).
    const char*& position() { return p_; }
    const char* end() const { return end_; }

  private:
    const char* p_;
    const char* end_;
};

// Throws a KemdraError naming the file when the text is UTF-16 (by its
// byte-order mark, or ASCII characters each beside a NUL), which no reader here
// could read line by line.
void refuseUtf16(const QString& path, const char* data, size_t size);

// "<path>, line <n>: "<text>" <problem>" with the line text shortened and made
// printable.
QString lineMessage(const QString& path, int lineNumber, std::string_view text,
                    const char* problem);

// Reads the whole file into storage, which is kept from one call to the next,
// with one open, read and close for a small file; content is then the text
// read. False when the file cannot be opened or read, or is not a plain file;
// readAll then tells why.
// With maxLines above 0 the reading stops after that many lines, and content
// ends with the last of them. With longestLine above 0 a line of more
// characters (its end not counted) throws a KemdraError naming the file and the
// line as soon as it is met: storage then stays within maxLines times that.
bool readInto(const QString& path, std::string& storage, std::string_view& content,
              int maxLines = 0, size_t longestLine = 0);

// The lines of a text, one at a time.
class LineReader {
  public:
    // Reads the whole file (readAll).
    explicit LineReader(const QString& path);
    // Reads the whole file with a bound (readBounded).
    LineReader(const QString& path, std::int64_t maxBytes);
    // Works on a text in memory; path only names it in messages.
    LineReader(const QString& path, std::string content);

    // The next line without its end; false when the text has no more lines.
    bool next(std::string_view& line);
    int lineNumber() const { return lineNumber_; }  // of the line last returned
    const QString& path() const { return path_; }

    // Failure at the line last returned.
    [[noreturn]] void fail(std::string_view text, const char* problem) const;

  private:
    QString path_;
    std::string content_;
    size_t pos_ = 0;
    int lineNumber_ = 0;
};

// The lines of a file read piece by piece, for files that grow with the survey
// (a prepared channel file holds 22 lines a position) and for files of which
// only the first lines count (a position file): memory stays the same whatever
// the file's length, and nothing after the last line asked for is read. The
// file stays open until the reader goes.
// Same rules as LineReader: byte-order mark skipped, CR LF, LF or CR ends; a
// UTF-16 file is refused by name.
class LineStream {
  public:
    explicit LineStream(const QString& path);
    ~LineStream();
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    // The next line without its end, valid until the next call.
    bool next(std::string_view& line);
    int lineNumber() const { return lineNumber_; }
    [[noreturn]] void fail(std::string_view text, const char* problem) const;

    // A line longer than this is cut there; the rest of it is read past
    // without being kept.
    static constexpr size_t kLongestLine = 1 << 20;

  private:
    // Reads more of the file behind what is left unread; false at the end.
    bool fill();
    // Reads past the rest of the current line and its end; false at the end.
    bool skipLineEnd();

    QString path_;
    std::FILE* file_ = nullptr;
    std::string buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool skipping_ = false;
    int lineNumber_ = 0;
};

}  // namespace textfile
