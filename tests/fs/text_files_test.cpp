/*
 * Tests reading, writing and refusing of text files, mostly with tables of cases. Texts in memory
 * and files on disk are split into lines and compared with the lines expected, with sizes chosen
 * to cross the pieces in which a stream reads. Failures are checked through the text of the
 * KemdraError, which has to name the path and the reason. The last tests put folders, sparse files
 * and named pipes where a plain file belongs and expect a refusal.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

#include "file_links.h"
#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "fs/plain_file.h"
#include "records/text_file.h"
#include "test_support.h"

namespace {

// Takes the content by value and moves it into the reader, so a caller may pass a temporary or
// keep its own string.
std::vector<std::string> allLines(std::string content) {
    textfile::LineReader r("mem.txt", std::move(content));
    std::vector<std::string> out;
    std::string_view l;
    while (r.next(l)) out.emplace_back(l);
    return out;
}

struct SplitCase {
    const char* description;
    std::string content;
    std::vector<std::string> lines;
};

class LineSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, AcceptsEveryLineEndAndAByteOrderMark) {
    EXPECT_EQ(allLines(GetParam().content), GetParam().lines) << GetParam().description;
}

// The case with a NUL gives its lengths, 4 bytes in and 3 out, because a string built from a bare
// literal would end at the NUL. Its literals are split since \0 followed by 2 would be read as one
// octal escape. The mark and the 7 are apart for the like reason with hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitting,
    ::testing::Values(SplitCase{"CR LF", "1\r\n2\r\n", {"1", "2"}},
                      SplitCase{"LF", "1\n2\n", {"1", "2"}},
                      SplitCase{"CR only", "1\r2\r", {"1", "2"}},
                      SplitCase{"last line without an end", "1\r\n2", {"1", "2"}},
                      SplitCase{"byte-order mark",
                                "\xEF\xBB\xBF"
                                "7\r\n",
                                {"7"}},
                      SplitCase{"empty lines count", "1\r\n\r\n3\r\n", {"1", "", "3"}},
                      SplitCase{"mixed ends", "1\r\n2\n3\r4", {"1", "2", "3", "4"}},
                      SplitCase{"empty file", "", {}},
                      SplitCase{"NUL stays inside its line",
                                std::string("4\0"
                                            "2\n",
                                            4),
                                {std::string("4\0"
                                             "2",
                                             3)}}),
    support::CaseName());

TEST(LineReader, NumbersLinesForMessages) {
    textfile::LineReader r("In/7/3.txt", "1\r\n42.0\r\n");
    std::string_view l;
    // The results of both calls can be dropped, as the text is known to have two lines. The line
    // number is that of the line last given out, counted from 1.
    r.next(l);
    r.next(l);
    EXPECT_EQ(r.lineNumber(), 2);
    try {
        r.fail(l, "is not an integer");
        // Reached only if fail returns, which it must not do: it reports by throwing.
        FAIL();
    } catch (const KemdraError& e) {
        // The path as the system writes it: In\7\3.txt on Windows.
        EXPECT_EQ(e.what(),
                  displayPath("In/7/3.txt").toStdString() + ", line 2: \"42.0\" is not an integer");
    }
}

TEST(LineReader, ShortensAndEscapesTheQuotedLine) {
    // The 100 letters are more than a message quotes, so the quoted part must end in three dots
    // before the closing quote.
    const QString m =
        textfile::lineMessage("f.txt", 3, std::string(100, 'x') + "\x01", "is not an integer");
    EXPECT_TRUE(m.contains(QStringLiteral("...\""))) << m.toStdString();
    // The length 3 keeps the NUL and the b in the string. The message shows the NUL as the four
    // characters \x00, so that it cannot cut the text short.
    EXPECT_EQ(textfile::lineMessage("f.txt", 1, std::string("a\0b", 3), "bad"),
              QStringLiteral("f.txt, line 1: \"a\\x00b\" bad"));
}

TEST(TextFiles, WriteReplacesWholeAndAppendAdds) {
    support::WorkRoot root;
    const QString f = root.path() + "/a.txt";
    // Longer than what follows: a write over the old bytes that did not replace the whole file
    // would leave a tail of the old content behind.
    durable::writeAll(f, "long old content\r\n");
    durable::writeAll(f, "new\r\n");
    EXPECT_EQ(support::readBytes(f), "new\r\n");
    textfile::append(f, "more\r\n");
    EXPECT_EQ(support::readBytes(f), "new\r\nmore\r\n");
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{"a.txt"});
}

TEST(TextFiles, FailuresNameThePath) {
    support::WorkRoot root;
    QDir().mkpath(root.path() + "/folder");
    struct Case {
        const char* description;
        std::function<void()> action;
        // A part of the message that tells this failure from the others.
        const char* needle;
    } cases[] = {
        {"missing file", [&] { textfile::readAll(root.path() + "/none.txt"); }, "does not exist"},
        {"folder read as a file", [&] { textfile::readAll(root.path() + "/folder"); },
         "is a folder"},
        {"write into a missing folder", [&] { durable::writeAll(root.path() + "/no/x.txt", "1"); },
         "does not exist"},
        {"write over a folder", [&] { durable::writeAll(root.path() + "/folder", "1"); },
         "is a folder"},
        {"append to a folder", [&] { textfile::append(root.path() + "/folder", "1"); },
         "is a folder"},
    };
    for (const Case& c : cases) {
        try {
            c.action();
            // Does not end the test, so the remaining cases still run after one that failed to
            // throw.
            ADD_FAILURE() << c.description << ": no failure";
        } catch (const KemdraError& e) {
            EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos)
                << c.description << ": " << e.what();
            // The message shows the path with the system's separators, so the root is converted
            // before it is looked for.
            EXPECT_NE(
                std::string(e.what()).find(QDir::toNativeSeparators(root.path()).toStdString()),
                std::string::npos)
                << c.description;
        }
    }
    // The refused write and append must have left the folder in place, not put a file there.
    EXPECT_TRUE(QFileInfo(root.path() + "/folder").isDir());
}

}  // namespace

namespace {

// The streaming reader must give the same lines as the whole-file reader, also
// where a line or a CR LF pair straddles two pieces of the file.
class LineStreaming : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineStreaming, GivesTheSameLinesAsTheWholeFileReader) {
    support::WorkRoot root;
    const QString f = root.path() + "/s.txt";
    durable::writeAll(f, GetParam().content);
    textfile::LineStream s(f);
    std::vector<std::string> got;
    std::string_view l;
    while (s.next(l)) got.emplace_back(l);
    EXPECT_EQ(got, GetParam().lines) << GetParam().description;
    // The last call of next, which finds no line, must not count: for the empty file the number
    // stays 0.
    EXPECT_EQ(s.lineNumber(), int(got.size()));
}

// Line i is made of one letter, 'a' + i % 26, so neighbouring lines differ and a line lost,
// doubled or joined to the next shows in the comparison. With i = 27 the letter is b again.
std::string longLines(const char* end, size_t count, size_t width) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += std::string(width, char('a' + i % 26)) + end;
    return s;
}

// Builds the lines without their ends. The choice of letter must stay the same as in longLines, or
// the cases made from both fail.
std::vector<std::string> longExpected(size_t count, size_t width) {
    std::vector<std::string> v;
    for (size_t i = 0; i < count; ++i) v.push_back(std::string(width, char('a' + i % 26)));
    return v;
}

// With bare CR ends, the first line takes 32768 bytes and the second 32767 letters, so its CR is
// byte 65536, and the reader must look into the next piece to know that no LF follows. The 40000
// short lines make 40000 * 7 = 280000 bytes, more than four such pieces, and a line of 200000
// letters is longer than three of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineStreaming,
    ::testing::Values(
        SplitCase{"CR LF", "1\r\n2\r\n", {"1", "2"}}, SplitCase{"CR only", "1\r2\r", {"1", "2"}},
        SplitCase{"byte-order mark, no last end",
                  "\xEF\xBB\xBF"
                  "7\r\n8",
                  {"7", "8"}},
        SplitCase{"empty file", "", {}},
        // 65536 = 2 * 32767 + 2: the CR of the second line is the last byte of the first piece.
        SplitCase{"CR LF across pieces", longLines("\r\n", 3, 32767), longExpected(3, 32767)},
        SplitCase{"CR across pieces", longLines("\r", 3, 32767), longExpected(3, 32767)},
        SplitCase{"many short lines", longLines("\r\n", 40000, 5), longExpected(40000, 5)},
        SplitCase{"a line longer than a piece", longLines("\n", 2, 200000),
                  longExpected(2, 200000)}),
    support::CaseName());

}  // namespace

// --- files Kemdra keeps for itself, and what may stand in their place ------------

namespace {

// Gives the message of the KemdraError, or an empty string when the read went through. An
// exception of another type is not caught and fails the test.
std::string refusalOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const KemdraError& e) {
        return e.what();
    }
    return "";
}

struct BoundedCase {
    const char* description;
    // What is put at the path before the read: written bytes, a file with a length but no written
    // content, a named pipe, a folder, or nothing.
    enum Kind { Bytes, Sparse, Pipe, Folder, Missing } kind;
    std::int64_t size;    // bytes written (Bytes), or the length of the sparse file
    std::int64_t bound;   // given to readBounded
    const char* refusal;  // in the message; nullptr when the file is read whole
};

class BoundedRead : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(BoundedRead, ReadsAPlainFileWithinItsBoundAndRefusesAnythingElseByName) {
    const BoundedCase& c = GetParam();
    support::WorkRoot root;
    const QString path = root.path() + "/Project/!Cntr/7.txt";
    QDir().mkpath(root.path() + "/Project/!Cntr");
    std::string written;
    // Declared outside the switch so that the pipe is still there when the read is tried.
    std::unique_ptr<support::PipeInPlace> pipe;
    switch (c.kind) {
        case BoundedCase::Bytes:
            // The digits run in a cycle, so that bytes lost or moved would show when the content
            // is compared.
            for (std::int64_t i = 0; i < c.size; ++i) written.push_back(char('0' + i % 10));
            support::WorkRoot::writeAt(path, written);
            break;
        case BoundedCase::Sparse: {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Sets the length without writing any content, which keeps the case quick in spite of
            // its size.
            ASSERT_TRUE(f.resize(c.size));
            break;
        }
        case BoundedCase::Pipe:
            pipe = std::make_unique<support::PipeInPlace>(path);
            if (!pipe->made()) GTEST_SKIP() << "no named pipes among files here";
            break;
        case BoundedCase::Folder:
            QDir().mkpath(path);
            break;
        case BoundedCase::Missing:
            break;
    }
    std::string content;
    // The content is assigned only if readBounded returns; after a refusal it stays empty and is
    // not looked at.
    const std::string refusal = refusalOf([&] { content = textfile::readBounded(path, c.bound); });
    // A null refusal marks a case that must be read whole: no message, and the same bytes as were
    // written.
    if (!c.refusal) {
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(content, written);
        return;
    }
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(QDir::toNativeSeparators(path).toStdString()), std::string::npos)
        << refusal;
}

// The bound itself is still allowed: 100 bytes with a bound of 100 are read, 101 are refused. An
// empty file is read as empty content and is no failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedRead,
    ::testing::Values(
        BoundedCase{"plain file within its bound", BoundedCase::Bytes, 40, 4096, nullptr},
        BoundedCase{"plain file of exactly its bound", BoundedCase::Bytes, 100, 100, nullptr},
        BoundedCase{"plain file one byte over", BoundedCase::Bytes, 101, 100, "is too large"},
        BoundedCase{"empty file", BoundedCase::Bytes, 0, 100, nullptr},
        // 300 MB that are never read: the bound is looked at before the content.
        BoundedCase{"sparse file of 300 MB", BoundedCase::Sparse, 300ll << 20,
                    textfile::kRecordFileBytes, "is too large"},
        BoundedCase{"named pipe", BoundedCase::Pipe, 0, 4096, "is not a plain file"},
        BoundedCase{"folder", BoundedCase::Folder, 0, 4096, "is a folder"},
        BoundedCase{"missing", BoundedCase::Missing, 0, 4096, "does not exist"}),
    support::CaseName());

// Every way the program reads a file, each given a named pipe in the file's
// place: each refuses it by name at once, none waits for a writer.
struct PipeReaderCase {
    const char* description;
    std::function<void(const QString& path)> read;
};

class PipeInAFilesPlace : public ::testing::TestWithParam<PipeReaderCase> {};

// Nothing here writes to the pipe, so a reader that opened it and waited would hang the test and
// not merely fail a check.
TEST_P(PipeInAFilesPlace, IsRefusedByNameWithoutWaiting) {
    support::WorkRoot root;
    const QString path = root.path() + "/In/7/5.txt";
    support::PipeInPlace pipe(path);
    if (!pipe.made()) GTEST_SKIP() << "no named pipes among files here";
    const std::string refusal = refusalOf([&] { GetParam().read(path); });
    EXPECT_NE(refusal.find("is not a plain file"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(QDir::toNativeSeparators(path).toStdString()), std::string::npos)
        << refusal;
}

// For the line reader and the line stream, making the object is enough: the refusal has to come
// from the constructor, before a line is asked for.
INSTANTIATE_TEST_SUITE_P(
    Readers, PipeInAFilesPlace,
    ::testing::Values(
        PipeReaderCase{"whole file", [](const QString& p) { textfile::readAll(p); }},
        PipeReaderCase{"bounded", [](const QString& p) { textfile::readBounded(p, 4096); }},
        PipeReaderCase{"line reader", [](const QString& p) { textfile::LineReader r(p); }},
        PipeReaderCase{"line stream", [](const QString& p) { textfile::LineStream s(p); }},
        PipeReaderCase{"position reader",
                       [](const QString& p) {
                           // As ReadFile: the fast reader says no, the whole-file
                           // reader tells why.
                           std::string storage;
                           std::string_view text;
                           // readInto answers with false where readAll throws. Were it to accept
                           // the pipe, readAll would not run, the refusal would stay empty and the
                           // test would fail.
                           if (!textfile::readInto(p, storage, text, 799, 1024))
                               textfile::readAll(p);
                       }},
        PipeReaderCase{"copy source",
                       [](const QString& p) {
                           durable::copyNoReplace(p, QFileInfo(p).absolutePath() + "/copy.txt");
                       }}),
    support::CaseName());

TEST(PipeInAFilesPlace, LeavesNoCopyBehind) {
    support::WorkRoot root;
    const QString path = root.path() + "/Project/!Merge/Pr7.bmp";
    support::PipeInPlace pipe(path);
    if (!pipe.made()) GTEST_SKIP() << "no named pipes among files here";
    // The target folder is made first, so that a missing folder cannot be the cause of the throw
    // below.
    QDir().mkpath(root.path() + "/Out");
    EXPECT_THROW(durable::copyNoReplace(path, root.path() + "/Out/1Pr7.bmp"), KemdraError);
    // No file at all may be listed in the folder, whether under the target's name or another.
    EXPECT_TRUE(QDir(root.path() + "/Out").entryList(QDir::Files).isEmpty());
}

}  // namespace
