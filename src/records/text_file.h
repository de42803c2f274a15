#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "records/folder_ops.h"

// Reading and writing the program's text files.
//
// Readers take the whole file at once, skip a UTF-8 byte-order mark and accept
// CR LF, LF and CR line ends. Writers write UTF-8 without a byte-order mark and
// end each line with CR LF.
namespace textfile {

// Opens a file by its Qt path with the C library (mode as for fopen): the name
// in the system's own encoding, wide on Windows. nullptr and errno on failure.
std::FILE* openNative(const QString& path, const char* mode);

// Why the file could not be opened for reading or writing, in the operator's
// words: a folder in its place, its folder missing, or the system's reason.
QString openProblem(const QString& path, int err, bool forWriting);

// A file opened for reading, refused unless it is a plain file. It is opened
// without waiting, so that a pipe or a device put in a file's place (by hand,
// by a copy gone wrong) is refused at once instead of holding the command, and
// the work root lock with it, for ever; and it is looked at once open, so that
// what was checked is what is read. Every reader of the program's files opens
// them through this. The stream is closed when the object goes.
class PlainFile {
  public:
    explicit PlainFile(const QString& path);
    ~PlainFile();
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* stream() const { return file_; }
    // The size when it was opened.
    std::int64_t size() const { return size_; }
    // Which file was opened, reckoned as folders::entryStatus does.
    const folders::FileIdentity& identity() const { return identity_; }
    // Hands the stream over to the caller, who closes it.
    std::FILE* release();

    // Why it was not opened: the system's errno (EISDIR for a folder), or 0
    // when something other than a plain file or a folder stands there.
    int error() const { return err_; }
    bool special() const { return special_; }
    // The same in the operator's words, naming the file.
    QString problem() const;
    [[noreturn]] void fail() const;

  private:
    QString path_;
    std::FILE* file_ = nullptr;
    std::int64_t size_ = 0;
    folders::FileIdentity identity_;
    int err_ = 0;
    bool special_ = false;
};

// The whole content of a file. Throws KemdraError naming the path when the file
// is missing, is a folder, a pipe or a device, or cannot be read.
std::string readAll(const QString& path);

// The whole content of a file that Kemdra keeps for itself (a journal, a plan,
// a control or preset file), read with a bound: the file is opened without
// waiting (a pipe in its place never blocks the command), refused by name
// unless it is a plain file, and refused by name when it holds more than
// maxBytes, before anything of it is read into memory.
std::string readBounded(const QString& path, std::int64_t maxBytes);

// The bound of a record file (the control file, the presets, the merge
// selection): a few dozen lines of one number each are a few hundred bytes, so
// anything near this size was put there by something else, and is refused
// before it costs memory.
inline constexpr std::int64_t kRecordFileBytes = 16 * 1024;

// The same read, telling also which file was read, by its identity as
// folders::entryStatus gives it: a caller that listed the file before can then
// tell whether the file it read is the one it listed or another put under its
// name since.
std::string readBounded(const QString& path, std::int64_t maxBytes, folders::FileIdentity& read);

// Appends to the file, creating it when missing; opened and closed in the call.
void append(const QString& path, std::string_view content);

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

// Throws a KemdraError naming the file when the text is UTF-16 (by its
// byte-order mark, or ASCII characters each beside a NUL), which no reader here
// could read line by line.
void refuseUtf16(const QString& path, const char* data, size_t size);

// "<path>, line <n>: "<text>" <problem>" with the line text shortened and made
// printable.
QString lineMessage(const QString& path, int lineNumber, std::string_view text,
                    const char* problem);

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

// Reads a record of N values, one a line, in order: each line converted by
// read(line, value), a line it refuses failing with problem. The lines missing
// at the end of the text give 0; lines after the N-th are not read.
template <typename T, std::size_t N, typename Read>
void readRecord(LineReader& reader, std::array<T, N>& values, Read read, const char* problem) {
    std::string_view line;
    std::size_t i = 0;
    for (; i < N && reader.next(line); ++i)
        if (!read(line, values[i])) reader.fail(line, problem);
    for (; i < N; ++i) values[i] = 0;
}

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

// Collects lines with CR LF ends before they are written.
class LineWriter {
  public:
    void line(std::string_view text) {
        buf_ += text;
        buf_ += "\r\n";
    }
    std::string& buffer() { return buf_; }
    const std::string& text() const { return buf_; }

  private:
    std::string buf_;
};

// A file that many small pieces are appended to, kept open and written through
// a buffer of its own: the caller appends to buffer() and calls written(),
// which writes the buffer out once it is large. Whatever is still buffered is
// written by flush() and close(); the destructor only closes the file.
class AppendFile {
  public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file for appending, creating it when missing. Throws
    // KemdraError naming the path when it cannot be opened.
    void open(const QString& path);
    bool isOpen() const { return file_ != nullptr; }

    std::string& buffer() { return buf_; }
    void written() {
        if (buf_.size() >= kFlushAt) flush();
    }
    // Writes the buffer out; throws KemdraError naming the path and the reason.
    void flush();
    // flush(), then closes the file.
    void close();

  private:
    static constexpr size_t kFlushAt = size_t(1) << 18;

    QString path_;
    std::FILE* file_ = nullptr;
    std::string buf_;
};

}  // namespace textfile
