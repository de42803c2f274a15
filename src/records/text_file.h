#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fs/line_reader.h"

// The program's record files as text: one value a line, written UTF-8
// without a byte-order mark with CR LF ends, read by the file layer's line
// reader (fs/line_reader.h).
namespace textfile {

// The bound of a record file (the control file, the presets, the merge
// selection): a few dozen lines of one number each are a few hundred bytes, so
// anything near this size was put there by something else, and is refused
// before it costs memory.
inline constexpr std::int64_t kRecordFileBytes = 16 * 1024;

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

}  // namespace textfile
