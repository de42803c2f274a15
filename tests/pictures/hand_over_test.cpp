// The two hand-overs between threads of a drawing run, used wrongly: each
// misuse is loud instead of hanging the run or passing a failure over.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <stdexcept>
#include <string>

#include "pictures/block_feed.h"
#include "pictures/ordered_saves.h"
#include "records/kemdra_error.h"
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
