#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fs/file_status.h"

// Opening, reading whole and appending to files.
//
// Every reader of the program's files opens them as a PlainFile: without
// waiting, and refused by name unless a plain file. Splitting what is read
// into lines is line_reader.h's.
namespace textfile {

// Opens a file by its Qt path with the C library (mode as for fopen): the name
// in the system's own encoding, wide on Windows. nullptr and errno on failure.
std::FILE* openNative(const QString& path, const char* mode);

// Opens a file for writing, creating or truncating it, so that no other
// program may open it until it is closed (Windows); elsewhere without waiting,
// so that a pipe put in its place is refused at once (no reader) instead of
// holding the command. nullptr and errno on failure.
std::FILE* openForWritingAlone(const QString& path);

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

    bool isOpen() const { return open_; }
    // The open file as a C stream. Made on first use where the system opens a
    // descriptor (a pass reads tens of thousands of position files straight
    // from it, and the stream would only cost a look at the descriptor and a
    // buffer each); throws KemdraError naming the file when it cannot be made.
    std::FILE* stream() const;
    // Reads up to size bytes straight from the file into `into`: how many (0
    // at its end), or -1 when the system fails the read (errno says why).
    long long readSome(char* into, std::size_t size) const;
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
    mutable std::FILE* file_ = nullptr;
    mutable int descriptor_ = -1;  // the open file while no stream is made of it
    bool open_ = false;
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

// The same read, telling also which file was read, by its identity as
// folders::entryStatus gives it: a caller that listed the file before can then
// tell whether the file it read is the one it listed or another put under its
// name since.
std::string readBounded(const QString& path, std::int64_t maxBytes, folders::FileIdentity& read);

// Appends to the file, creating it when missing; opened and closed in the call.
void append(const QString& path, std::string_view content);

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
    static constexpr size_t kFlushAt = size_t(1) << 16;

    QString path_;
    std::FILE* file_ = nullptr;
    std::string buf_;
};

}  // namespace textfile
