/*
 * Runs fileStamp, entryStatus, isLink and linkTarget against real entries in a work root made anew
 * for each test. A stamp test takes a stamp, lets one change loose on the file and compares a
 * second stamp with the first; an entry test puts one kind of entry at a path and compares the
 * flags reported for it. Changes and entries are lambdas in tables, so a further case is a further
 * row. The file clock has to move on between the first stamp and the change, or the change could
 * bear the old time. Where the system cannot make a link, the test is skipped.
 */
#include "fs/file_status.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <filesystem>
#include <functional>
#include <optional>

#include "file_links.h"
#include "fs/durable_file.h"
#include "test_support.h"

// What the file layer tells of a path without reading it: the stamp by which
// the layer cache knows a prepared file unchanged, and the kind of entry.
namespace {

// Sets the file's modification time back to what it was, as a copy that keeps
// its source's time, or a tool that restores times, would.
void putTimeBack(const QString& path, std::filesystem::file_time_type time) {
    // Sets only the modification time; the change time that a stamp holds as `changed` is expected
    // to move all the same.
    std::filesystem::last_write_time(folders::nativePath(path), time);
}

std::filesystem::file_time_type timeOf(const QString& path) {
    return std::filesystem::last_write_time(folders::nativePath(path));
}

// Waits until the system's file times have moved past `changed`: they move in
// steps of a clock tick, and a change within the tick of the file's making
// would bear the time it already has.
void waitForTheFileClock(const QString& root, std::int64_t changed) {
    const QString probe = root + "/probe";
    // Each round writes the probe again and reads its stamp, so the time compared comes from the
    // same folder as the tested file. The 2000 rounds sleep about two seconds in all, after which
    // the test goes on, so a clock that stands still cannot hang it.
    for (int i = 0; i < 2000; ++i) {
        support::WorkRoot::writeAt(probe, "");
        const std::optional<folders::FileStamp> now = folders::fileStamp(probe);
        if (now && now->changed > changed) break;
        QThread::msleep(1);
    }
    QFile::remove(probe);
}

struct StampCase {
    const char* description;
    // Changes the file at path (or not), in the folder of the root.
    std::function<void(const QString& root, const QString& path)> change;
    // Whether the stamps before and after the change must be equal.
    bool same;
};

class FileStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(FileStamps, ChangeWithEveryChangeOfTheFileAndOnlyThen) {
    const StampCase& c = GetParam();
    support::WorkRoot root;
    const QString path = root.path() + "/A01.txt";
    support::WorkRoot::writeAt(path, "1\r\n2\r\n3\r\n");
    const std::optional<folders::FileStamp> before = folders::fileStamp(path);
    ASSERT_TRUE(before.has_value());
    // Three lines of one digit and CR LF make 3 * 3 = 9 bytes. The cases that change the content
    // but not the size rely on this length.
    EXPECT_EQ(before->identity.size, 9);
    waitForTheFileClock(root.path(), before->changed);
    c.change(root.path(), path);
    const std::optional<folders::FileStamp> after = folders::fileStamp(path);
    ASSERT_TRUE(after.has_value()) << c.description;
    EXPECT_EQ(*before == *after, c.same) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileStamps,
    ::testing::Values(
        StampCase{"nothing done", [](const QString&, const QString&) {}, true},
        StampCase{"read through",
                  [](const QString&, const QString& path) { support::readBytes(path); }, true},
        StampCase{"appended to",
                  [](const QString&, const QString& path) {
                      QFile f(path);
                      // A failed ASSERT leaves the lambda only; the test body still takes its
                      // second stamp. On success f is closed at the end of the lambda, so the
                      // stamp sees 9 + 3 = 12 bytes.
                      ASSERT_TRUE(f.open(QIODevice::Append));
                      f.write("4\r\n");
                  },
                  false},
        StampCase{"rewritten in place to the same size, its old time put back",
                  [](const QString&, const QString& path) {
                      const auto time = timeOf(path);
                      QFile f(path);
                      // ReadWrite does not cut the file short, so the 7 takes the place of the
                      // first byte and the size stays 9. WriteOnly would leave a file of one byte,
                      // which the size alone would give away.
                      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                      f.write("7");
                      // Closed before the time is put back: bytes flushed at a later close would
                      // set a new modification time over the old one.
                      f.close();
                      putTimeBack(path, time);
                  },
                  false},
        StampCase{"replaced by a file of the same size and time",
                  [](const QString& root, const QString& path) {
                      // Read before the rename, while path still leads to the old file. With size
                      // and modification time alike, the two stamps can differ only by something
                      // else they hold.
                      const auto time = timeOf(path);
                      const QString other = root + "/other.txt";
                      support::WorkRoot::writeAt(other, "7\r\n2\r\n3\r\n");
                      putTimeBack(other, time);
                      // The rename takes the place of the file already at path and keeps the time
                      // just set on the new one.
                      std::filesystem::rename(folders::nativePath(other),
                                              folders::nativePath(path));
                  },
                  false}),
    support::CaseName());

TEST(FileStamps, FollowALinkToItsFileAndKnowNothingOfAMissingOne) {
    support::WorkRoot root;
    const QString file = root.path() + "/file.txt";
    support::WorkRoot::writeAt(file, "1\r\n");
    // Asked before the links, so that it is checked even where the rest is skipped.
    EXPECT_FALSE(folders::fileStamp(root.path() + "/missing.txt").has_value());
    const QString link = root.path() + "/link.txt";
    // The link is tried only where canLinkFiles has said yes.
    if (!support::canLinkFiles(root.path()) || !support::makeLink(file, link))
        GTEST_SKIP() << "no links to files here";
    ASSERT_TRUE(folders::fileStamp(link).has_value());
    // Only the identities are compared here, not the whole stamps.
    EXPECT_EQ(folders::fileStamp(link)->identity, folders::fileStamp(file)->identity);
}

struct EntryCase {
    const char* description;
    // Makes the entry at path; false when this system cannot.
    std::function<bool(const QString& root, const QString& path)> make;
    // What entryStatus must report. A link has regular false even when it leads to a plain file,
    // and exists true even when it leads nowhere.
    bool exists, regular, link;
};

class EntryKinds : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryKinds, AreToldWithoutFollowingALink) {
    const EntryCase& c = GetParam();
    support::WorkRoot root;
    const QString path = root.path() + "/entry";
    // The false of a case's make means that the entry could not be made, which skips the case and
    // does not fail it.
    if (!c.make(root.path(), path)) GTEST_SKIP() << c.description << ": not on this system";
    const folders::EntryStatus st = folders::entryStatus(path);
    EXPECT_EQ(st.exists, c.exists) << c.description;
    EXPECT_EQ(st.regular, c.regular) << c.description;
    EXPECT_EQ(st.link, c.link) << c.description;
    // isLink has to agree with the link flag of entryStatus for each kind of entry.
    EXPECT_EQ(folders::isLink(path), c.link) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryKinds,
    ::testing::Values(EntryCase{"nothing", [](const QString&, const QString&) { return true; },
                                false, false, false},
                      EntryCase{"a plain file",
                                [](const QString&, const QString& path) {
                                    support::WorkRoot::writeAt(path, "1");
                                    return true;
                                },
                                true, true, false},
                      EntryCase{
                          "a folder",
                          [](const QString&, const QString& path) { return QDir().mkpath(path); },
                          true, false, false},
                      EntryCase{"a link to a folder",
                                [](const QString& root, const QString& path) {
                                    return QDir().mkpath(root + "/target") &&
                                           support::makeLink(root + "/target", path);
                                },
                                true, false, true},
                      EntryCase{"a link to a file",
                                [](const QString& root, const QString& path) {
                                    support::WorkRoot::writeAt(root + "/target.txt", "1");
                                    return support::canLinkFiles(root) &&
                                           support::makeLink(root + "/target.txt", path);
                                },
                                true, false, true},
                      EntryCase{"a link that leads nowhere",
                                [](const QString& root, const QString& path) {
                                    // The target gone.txt is not made in this work root, so only
                                    // the link itself can account for exists being true.
                                    return support::canLinkFiles(root) &&
                                           support::makeLink(root + "/gone.txt", path);
                                },
                                true, false, true}),
    support::CaseName());

TEST(LinkTarget, NamesWhereALinkLeads) {
    support::WorkRoot root;
    const QString target = root.path() + "/target";
    ASSERT_TRUE(QDir().mkpath(target));
    const QString link = root.path() + "/link";
    if (!support::makeLink(target, link)) GTEST_SKIP() << "no links here";
    // Both sides are made canonical, since the target may be told in another spelling than the one
    // it was given in. The folder exists, so neither path should come out empty.
    EXPECT_EQ(QFileInfo(folders::linkTarget(link)).canonicalFilePath(),
              QFileInfo(target).canonicalFilePath());
    // A folder that is no link has no target, told by an empty string and not by its own path.
    EXPECT_TRUE(folders::linkTarget(target).isEmpty());
}

}  // namespace
