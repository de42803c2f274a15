#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

// Text written straight into a buffer with room enough, for the records that
// write a short run of text for each of tens of thousands of points: a
// string's bounds check and growth on every character and number were most
// of their time.
class TextCursor {
  public:
    // The most a number can take: a double in fixed notation is up to 309
    // digits before the point and 324 after it (the smallest subnormal).
    static constexpr std::size_t kLongestFixed = 400;
    static constexpr std::size_t kLongestShortest = 32;  // ints and shortest doubles

    explicit TextCursor(char* at) : at_(at) {}

    char* at() const { return at_; }

    template <std::size_t N>
    void put(const char (&literal)[N]) {
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
    }
    void put(char c) { *at_++ = c; }
    void put(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void integer(std::int64_t value) {
        at_ = std::to_chars(at_, at_ + kLongestShortest, value).ptr;
    }
    // The shortest text that reads back as the same double, fixed or with an
    // exponent, whichever is shorter.
    void shortest(double value) { at_ = std::to_chars(at_, at_ + kLongestShortest, value).ptr; }
    // The shortest text that reads back as the same double, never with an
    // exponent.
    void fixed(double value) {
        at_ = std::to_chars(at_, at_ + kLongestFixed, value, std::chars_format::fixed).ptr;
    }
    void fixed(double value, int decimals) {
        at_ = std::to_chars(at_, at_ + kLongestFixed, value, std::chars_format::fixed, decimals)
                  .ptr;
    }

  private:
    char* at_;
};

// A text of many short runs handed on in pieces of about kPiece bytes: each
// run is written through a TextCursor into room for the longest run, and a
// piece is handed on once it is full.
class PieceWriter {
  public:
    static constexpr std::size_t kPiece = std::size_t(256) << 10;

    PieceWriter(std::size_t longestRun, const std::function<void(std::string_view)>& put)
        : room_(kPiece + longestRun), buffer_(new char[room_]), put_(put) {}

    // Where the next run goes: room for the longest run is there.
    TextCursor cursor() {
        if (size_ >= kPiece) flush();
        return TextCursor(buffer_.get() + size_);
    }
    void done(const TextCursor& cursor) { size_ = std::size_t(cursor.at() - buffer_.get()); }
    void append(std::string_view text) {
        if (size_ + text.size() > room_) flush();
        if (text.size() > room_) {
            put_(text);
            return;
        }
        std::memcpy(buffer_.get() + size_, text.data(), text.size());
        size_ += text.size();
    }
    void flush() {
        if (size_ > 0) put_(std::string_view(buffer_.get(), size_));
        size_ = 0;
    }

  private:
    std::size_t room_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
    const std::function<void(std::string_view)>& put_;
};
