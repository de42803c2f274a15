// Replacing a file that another program holds open, and the bytes of a file on
// Windows. On Linux a rename replaces an open file; on Windows the reader's
// handle decides. A viewer or a virus scanner that holds the old file for a
// moment is waited for; one that keeps it is named to the operator, and the old
// file stays whole.

#include <gtest/gtest.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "test_support.h"

namespace {

// Another program's handle on a file, opened with the sharing that program
// allows others.
class Holder {
  public:
    Holder(const QString& path, DWORD share)
        : h_(CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ, share,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Holder() { release(); }
    bool holds() const { return h_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (holds()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_;
};

struct HolderCase {
    std::string description;
    DWORD share;
    const char* named;  // what the message says of the file
};

class HeldForGood : public ::testing::TestWithParam<HolderCase> {};

TEST_P(HeldForGood, TheReplaceFailsNamingTheFileAndTheOldFileStays) {
    const HolderCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("Conf.txt");
    durable::writeAll(path, "old\r\n");
    Holder holder(path, c.share);
    ASSERT_TRUE(holder.holds());
    try {
        durable::writeAll(path, "new\r\n");
        FAIL() << "the replace went through a held file";
    } catch (const KemdraError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(displayPath(path).toStdString()), std::string::npos) << text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
    }
    holder.release();
    EXPECT_EQ(support::readBytes(path), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Conf.txt"})
        << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldForGood,
    ::testing::Values(HolderCase{"reader that lets nobody delete", FILE_SHARE_READ,
                                 "another program has it open"},
                      HolderCase{"reader that lets others write",
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, "another program has it open"},
                      // Windows lets such a file be deleted but still not replaced.
                      HolderCase{"reader that lets others delete",
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 "cannot replace the file"}),
    support::CaseName());

TEST(HeldForAMoment, TheReplaceWaitsForTheHolderAndGoesThrough) {
    QTemporaryDir dir;
    const QString path = dir.filePath("1.csv");
    durable::writeAll(path, "old\r\n");
    Holder holder(path, FILE_SHARE_READ);
    ASSERT_TRUE(holder.holds());
    std::thread letGo([&] {
        Sleep(200);
        holder.release();
    });
    EXPECT_NO_THROW(durable::writeAll(path, "new\r\n"));
    letGo.join();
    EXPECT_EQ(support::readBytes(path), "new\r\n");
}

// The C runtime's text mode would turn "\n" into "\r\n" on writing and stop
// reading at a Ctrl-Z; the files are binary through and through.
struct BytesCase {
    std::string description;
    std::string bytes;
};

class ExactBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ExactBytes, WrittenAppendedAndReadAsTheyAre) {
    const std::string& bytes = GetParam().bytes;
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.txt"), appended = dir.filePath("appended.txt");
    durable::writeAll(whole, bytes);
    textfile::append(appended, bytes);
    textfile::append(appended, bytes);
    QFile raw(whole);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll().toStdString(), bytes);
    EXPECT_EQ(support::readBytes(appended), bytes + bytes);
    EXPECT_EQ(textfile::readAll(whole), bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, ExactBytes,
                         ::testing::Values(BytesCase{"lines ended by CR LF", "180\r\n0\r\n"},
                                           BytesCase{"lines ended by LF alone", "180\n0\n"},
                                           BytesCase{"CR CR LF", "1\r\r\n"},
                                           BytesCase{"a Ctrl-Z inside", std::string("a\x1a"
                                                                                    "b\r\n")},
                                           BytesCase{"NUL and bytes above 127",
                                                     std::string("\0\xff\xfe\x80", 4)}),
                         support::CaseName());

}  // namespace
