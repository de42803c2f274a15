/*
 * Splits the same texts with TextLines, LineReader and LineStream and holds each result against
 * one table of expected lines. Three small helpers bring the readers to a common form, a vector of
 * strings; the one for LineStream first writes the text to a file. Further tests move the position
 * of TextLines by hand and cut a file after a number of lines with readInto.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fs/durable_file.h"
#include "fs/line_reader.h"
#include "test_support.h"

// The one set of line rules, as every reader built on it applies them: the
// text in memory (TextLines), the whole file (LineReader) and the file read
// piece by piece (LineStream) must split any text into the same lines.
namespace {

struct RuleCase {
    const char* description;
    std::string content;
    std::vector<std::string> lines;
};

std::vector<std::string> byTextLines(const std::string& content) {
    textfile::TextLines text(content);
    std::vector<std::string> out;
    // The view is set anew by each call of next, so each line is copied into a string before the
    // following call.
    std::string_view line;
    while (text.next(line)) out.emplace_back(line);
    return out;
}

std::vector<std::string> byLineReader(const std::string& content) {
    textfile::LineReader reader("mem.txt", content);
    std::vector<std::string> out;
    std::string_view line;
    while (reader.next(line)) out.emplace_back(line);
    return out;
}

std::vector<std::string> byLineStream(const std::string& content) {
    // The work root stands until the function returns, so the file is there for as long as the
    // stream reads it.
    support::WorkRoot root;
    const QString path = root.path() + "/lines.txt";
    durable::writeAll(path, content);
    textfile::LineStream stream(path);
    std::vector<std::string> out;
    std::string_view line;
    while (stream.next(line)) out.emplace_back(line);
    return out;
}

class SharedLineRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SharedLineRules, SplitTheTextAlikeInEveryReader) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(byTextLines(c.content), c.lines) << c.description;
    EXPECT_EQ(byLineReader(c.content), c.lines) << c.description;
    EXPECT_EQ(byLineStream(c.content), c.lines) << c.description;
}

// In "a\r\r\nb" the first CR is not followed by LF and ends "a" by itself; the second forms a pair
// with its LF and ends an empty line; "b" ends with the text. An end at the very end of the text
// opens no further line, so "\n\n" gives two lines and not three. Where a "b" follows the mark,
// the literal is split, because a hex escape would take the b as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedLineRules,
    ::testing::Values(RuleCase{"a lone CR then CR LF ends two lines", "a\r\r\nb", {"a", "", "b"}},
                      RuleCase{"LF then CR are two ends", "a\n\rb", {"a", "", "b"}},
                      RuleCase{"one CR LF alone is one empty line", "\r\n", {""}},
                      RuleCase{"two LF are two empty lines", "\n\n", {"", ""}},
                      RuleCase{"a CR at the very end ends the last line", "a\r\nb\r", {"a", "b"}},
                      RuleCase{"a byte-order mark alone is no line", "\xEF\xBB\xBF", {}},
                      RuleCase{"a mark followed by an end is one empty line",
                               "\xEF\xBB\xBF"
                               "\r\n",
                               {""}},
                      RuleCase{"half a mark is text", "\xEF\xBB", {"\xEF\xBB"}},
                      RuleCase{"a mark after the start is text",
                               "a\n\xEF\xBB\xBF"
                               "b",
                               {"a",
                                "\xEF\xBB\xBF"
                                "b"}},
                      RuleCase{"blanks stay in their line", " 1 \r\n\t2", {" 1 ", "\t2"}}),
    support::CaseName());

// Past a line that a reader took by a quicker way of its own, the rules go on
// from where it stopped.
TEST(TextLines, GoOnFromWhereAQuickReaderMovedPastItsLine) {
    // The digits stand in a literal of their own, or the hex escape before them would swallow
    // them.
    const std::string content =
        "\xEF\xBB\xBF"
        "12\r\n34\r56\n";
    textfile::TextLines text(content);
    // A reference to the reader's own position, not a copy: assigning to it moves the reader. It
    // already stands behind the byte-order mark before the first call of next.
    const char*& at = text.position();
    EXPECT_EQ(*at, '1');
    // lineEnd stops at the CR after "12" and pastLineEnd steps over CR and LF together, so the
    // reader goes on at the 3. Stopping between the two would give an empty line before "34".
    at = textfile::pastLineEnd(textfile::lineEnd(at, text.end()), text.end());
    std::string_view line;
    ASSERT_TRUE(text.next(line));
    EXPECT_EQ(line, "34");
    ASSERT_TRUE(text.next(line));
    EXPECT_EQ(line, "56");
    EXPECT_TRUE(text.atEnd());
    EXPECT_FALSE(text.next(line));
}

// readInto keeps the text up to the end of the line asked for, a CR LF
// counting as one end even where the reading stops between its two bytes.
struct FirstLinesCase {
    const char* description;
    std::string content;
    // Zero asks for the whole file, and a number beyond the lines there are keeps all of them too.
    int maxLines;
    std::string kept;
};

class ReadIntoFirstLines : public ::testing::TestWithParam<FirstLinesCase> {};

TEST_P(ReadIntoFirstLines, KeepsTheTextUpToTheLastLineAskedFor) {
    const FirstLinesCase& c = GetParam();
    support::WorkRoot root;
    const QString path = root.path() + "/first.txt";
    durable::writeAll(path, c.content);
    std::string storage;
    std::string_view content;
    ASSERT_TRUE(textfile::readInto(path, storage, content, c.maxLines)) << c.description;
    EXPECT_EQ(std::string(content), c.kept) << c.description;
}

// In the last case 65535 letters and the CR make 65536 bytes, so the LF is the first byte after
// them. A reader that stopped at the CR would lose that LF from the kept text. With bare CR ends,
// the character after the second CR is a 3 and must stay out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntoFirstLines,
    ::testing::Values(FirstLinesCase{"CR LF ends", "1\r\n2\r\n3\r\n", 2, "1\r\n2\r\n"},
                      FirstLinesCase{"LF ends", "1\n2\n3\n", 2, "1\n2\n"},
                      FirstLinesCase{"CR ends", "1\r2\r3\r", 2, "1\r2\r"},
                      FirstLinesCase{"fewer lines than asked", "1\r\n2", 5, "1\r\n2"},
                      FirstLinesCase{"every line asked for", "1\n2\n", 0, "1\n2\n"},
                      FirstLinesCase{"CR LF whose LF is the last byte", "1\r\n", 1, "1\r\n"},
                      FirstLinesCase{"a CR LF across the first piece of the file",
                                     std::string(65535, 'x') + "\r\nrest\r\n", 1,
                                     std::string(65535, 'x') + "\r\n"}),
    support::CaseName());

}  // namespace
