// The two hand-overs between threads of a drawing run, used wrongly: each
// misuse is loud instead of hanging the run or passing a failure over.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "fs/kemdra_error.h"
#include "pictures/block_feed.h"
#include "pictures/ordered_saves.h"
#include "test_support.h"

namespace {

// A prepared file of `blocks` blocks of 22 numbered lines.
QString preparedFile(const support::WorkRoot& root, int blocks) {
    std::string text;
    for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < BlockFeed::kLines; ++k) text += std::to_string(100 * b + k) + "\r\n";
    root.writeFile("Project/Prepare/000.txt", text);
    return root.path() + QStringLiteral("/Project/Prepare/000.txt");
}

class FeedPastItsEnd : public ::testing::TestWithParam<int> {};

TEST_P(FeedPastItsEnd, ThrowsInsteadOfWaitingForEver) {
    const int blocks = GetParam();
    support::WorkRoot root;
    BlockFeed feed(preparedFile(root, blocks), blocks, NumberFormat('.', ','));
    double values[BlockFeed::kLines];
    for (int b = 0; b < blocks; ++b) {
        feed.next(values);
        EXPECT_EQ(values[0], 100.0 * b);
        EXPECT_EQ(values[BlockFeed::kLines - 1], 100.0 * b + 21);
    }
    EXPECT_THROW(feed.next(values), std::logic_error);
    EXPECT_THROW(feed.next(values), std::logic_error);
}

// No block at all, one chunk, and more than one chunk of the reading thread.
INSTANTIATE_TEST_SUITE_P(Blocks, FeedPastItsEnd, ::testing::Values(0, 3, 1025));

TEST(FeedPastItsEnd, AFailureInTheFileStaysTheAnswer) {
    support::WorkRoot root;
    BlockFeed feed(preparedFile(root, 1), 2, NumberFormat('.', ','));
    double values[BlockFeed::kLines];
    feed.next(values);
    EXPECT_THROW(feed.next(values), KemdraError);
    EXPECT_THROW(feed.next(values), KemdraError);
}

// A prepared file that fails at one line: every block before it comes whole
// and right, the failing block brings the values before its failing line, and
// the failure names the line; it stays the answer.
struct BlockFailureCase {
    const char* description;
    int blocks;
    int line;           // 1-based line where the file fails
    const char* text;   // what stands there; nullptr: the file ends before it
    const char* named;  // a part of the failure's message
};

class FeedFailure : public ::testing::TestWithParam<BlockFailureCase> {};

TEST_P(FeedFailure, ComesAtItsBlockAfterEveryBlockBeforeIt) {
    const BlockFailureCase& c = GetParam();
    support::WorkRoot root;
    std::string text;
    for (int l = 0; l < c.line - 1; ++l) text += std::to_string(100 * (l / 22) + l % 22) + "\r\n";
    if (c.text) text += std::string(c.text) + "\r\n";
    root.writeFile("Project/Prepare/000.txt", text);
    BlockFeed feed(root.path() + QStringLiteral("/Project/Prepare/000.txt"), c.blocks,
                   NumberFormat('.', ','));
    const int failingBlock = (c.line - 1) / BlockFeed::kLines;
    const int before = (c.line - 1) % BlockFeed::kLines;
    double values[BlockFeed::kLines];
    for (int b = 0; b < failingBlock; ++b) {
        feed.next(values);
        for (int k = 0; k < BlockFeed::kLines; ++k) ASSERT_EQ(values[k], 100.0 * b + k) << b;
    }
    for (int round = 0; round < 2; ++round) {
        std::fill(std::begin(values), std::end(values), -1.0);
        try {
            feed.next(values);
            ADD_FAILURE() << "no failure at block " << failingBlock;
        } catch (const KemdraError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        for (int k = 0; k < before; ++k) EXPECT_EQ(values[k], 100.0 * failingBlock + k);
        EXPECT_EQ(values[before], -1.0) << "nothing of the failing line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedFailure,
    ::testing::Values(
        BlockFailureCase{"not a number on the first line", 3, 1, "x", "line 1:"},
        BlockFailureCase{"not a number within a block", 3, 2 * 22 + 5, "1.2.3", "line 49:"},
        BlockFailureCase{"file ends within a block", 3, 22 + 7, nullptr, "line 29:"},
        BlockFailureCase{"file ends at a block's start", 5, 4 * 22 + 1, nullptr, "line 89:"},
        BlockFailureCase{"last block of the first chunk", 1030, 1023 * 22 + 3, "y", "line 22509:"},
        BlockFailureCase{"first block of the second chunk", 1030, 1024 * 22 + 1, nullptr,
                         "line 22529:"},
        BlockFailureCase{"far on, in a reused chunk", 6 * 1024 + 9, 6 * 1024 * 22 + 40, "z",
                         "line 135208:"}),
    support::CaseName());

TEST(OrderedSaves, AStartBeforeTheOutcomeWasTakenIsRefusedAndLosesNothing) {
    support::WorkRoot root;
    const QString folder = root.path() + QStringLiteral("/Project/Picture");
    QDir().mkpath(folder);
    // The first save fails: a folder stands where its file must go.
    QDir().mkpath(folder + QStringLiteral("/000.bmp"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::white);
    OrderedSaves saves;
    saves.start(picture, folder + QStringLiteral("/000.bmp"), false);
    EXPECT_THROW(saves.start(picture, folder + QStringLiteral("/001.bmp"), false),
                 std::logic_error);
    QString message;
    EXPECT_FALSE(saves.finish(message));
    EXPECT_TRUE(message.contains(QStringLiteral("000.bmp"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/001.bmp")));
    // Once the outcome is taken, the next save goes on as usual.
    saves.start(picture, folder + QStringLiteral("/001.bmp"), false);
    EXPECT_TRUE(saves.finish(message));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/001.bmp")).isFile());
}

}  // namespace
