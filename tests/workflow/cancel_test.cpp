// Cancelling Generate and Merge: the command stops at the next position file
// or picture and leaves the work folders byte for byte as a failure at the
// same point leaves them (a bad position file there, or a picture save that
// fails there), with a message that says what was done.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fs/kemdra_error.h"
#include "test_support.h"
#include "workflow/workflow.h"

namespace {

using support::PositionFixture;

constexpr int kPositions = 6;
// The ticked channels of the merges (entry i of "Edit" is channel code i).
const std::vector<int> kTicked = {0, 5, 13, 35};

using support::positionAt;

// The progress of a command whose cancel is asked for once a stage's count
// has reached a number (0: from the start), as the operator presses Cancel
// right after the bar showed that count.
class CancelAt : public ProgressSink {
  public:
    CancelAt(ProgressStage stage, int count) : stage_(stage), count_(count), asked_(count == 0) {}
    void progress(ProgressStage stage, int done, int) override {
        if (stage == stage_ && done >= count_) asked_ = true;
    }
    bool cancelRequested() const override { return asked_; }

  private:
    ProgressStage stage_;
    int count_;
    std::atomic<bool> asked_;
};

// A failure of a picture's save: after `saved` pictures have taken their names
// below `target` (a folder with its separator, or the merged picture), the
// next save's first step there fails by a throw, as a kill would stop it.
class FailNextSave : public filesteps::Observer {
  public:
    struct Failed {};
    FailNextSave(QString target, int saved) : target_(std::move(target)), saved_(saved) {
        filesteps::setObserver(this);
    }
    ~FailNextSave() override { filesteps::setObserver(nullptr); }
    int before(filesteps::Step step, const QString& path) override {
        if (!path.startsWith(target_)) return 0;
        if (step == filesteps::Step::Rename) ++renamed_;
        if ((step == filesteps::Step::Create || step == filesteps::Step::Remove) &&
            renamed_ == saved_)
            throw Failed{};
        return 0;
    }

  private:
    QString target_;
    int saved_;
    std::atomic<int> renamed_{0};
};

enum class Command { Generate, Merge };
enum class Failure { BadPositionFile, PictureSave };

struct CancelCase {
    std::string description;
    Command command;
    ProgressStage stage;  // the cancel: the count the bar showed last
    int count;
    Failure failure;   // the failure at the same point
    int at;            // the bad position file, or the pictures saved before the failing save
    const char* said;  // what the message says of what stays
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.description;
}

// Every file below the root but the survey, with its bytes.
std::map<QString, std::string> workFiles(const QString& root) {
    std::map<QString, std::string> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (relative.startsWith(QLatin1String("In/"))) continue;
        files[relative] = support::readBytes(path);
    }
    return files;
}

class Cancelling : public ::testing::TestWithParam<CancelCase> {
  protected:
    // A Generate apart (and, for a merge, its Edit and Merge of kTicked) on
    // the rig; the hook runs right before the command that is to stop.
    static void run(support::Rig& rig, Command command, const std::function<void()>& before) {
        for (int n = 0; n < kPositions; ++n) rig.root.writePosition(7, n, positionAt(n));
        rig.openProject(7);
        if (command == Command::Generate) {
            before();
            rig.workflow.generate(GenerateMode::Apart);
            return;
        }
        rig.workflow.generate(GenerateMode::Apart);
        const QStringList entries = rig.workflow.edit().entries;
        ASSERT_EQ(entries.size(), 36);
        std::vector<bool> ticked(36, false);
        for (int i : kTicked) ticked[size_t(i)] = true;
        before();
        rig.workflow.merge(ticked);
    }
};

TEST_P(Cancelling, LeavesTheFoldersAsAFailureAtThatPointDoes) {
    const CancelCase& c = GetParam();

    support::Rig cancelled;
    CancelAt cancel(c.stage, c.count);
    QString message;
    try {
        run(cancelled, c.command, [&] { cancelled.proc.setProgressSink(&cancel); });
        FAIL() << "the command came to its end";
    } catch (const Cancelled& e) {
        message = QString::fromUtf8(e.what());
    }
    cancelled.proc.setProgressSink(nullptr);

    support::Rig failed;
    const WorkPaths paths = failed.root.paths();
    std::unique_ptr<FailNextSave> failSave;
    try {
        run(failed, c.command, [&] {
            if (c.failure == Failure::BadPositionFile)
                failed.root.writeFile(QStringLiteral("In/7/%1.txt").arg(c.at), "1\r\n");
            else
                failSave = std::make_unique<FailNextSave>(
                    c.command == Command::Merge ? paths.mergedPicture(7) : paths.picture() + "/",
                    c.at);
        });
        FAIL() << "the command came to its end";
    } catch (const KemdraError&) {
    } catch (const FailNextSave::Failed&) {
    }
    failSave.reset();

    const auto left = workFiles(cancelled.root.path());
    const auto expected = workFiles(failed.root.path());
    EXPECT_EQ(left.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        const auto it = left.find(name);
        if (it == left.end()) {
            ADD_FAILURE() << name.toStdString() << " is missing after the cancel";
            continue;
        }
        EXPECT_TRUE(it->second == bytes) << name.toStdString() << " differs";
    }
    for (const auto& [name, bytes] : left)
        EXPECT_TRUE(expected.count(name))
            << name.toStdString() << " is there only after the cancel";
    EXPECT_TRUE(support::temporaries(cancelled.root.path()).isEmpty());
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.said))) << message.toStdString();
    // Nothing to merge from a Generate that stopped, nothing to archive from a Merge.
    if (c.command == Command::Generate)
        EXPECT_FALSE(cancelled.workflow.state().flmer);
    else
        EXPECT_FALSE(cancelled.workflow.state().archiveOffered);
}

INSTANTIATE_TEST_SUITE_P(
    Points, Cancelling,
    ::testing::Values(
        CancelCase{"Generate before the first position file", Command::Generate,
                   ProgressStage::ReadingPositions, 0, Failure::BadPositionFile, 0,
                   "hold no position"},
        CancelCase{"Generate after one position file", Command::Generate,
                   ProgressStage::ReadingPositions, 1, Failure::BadPositionFile, 1,
                   "positions 0 to 0 of 6"},
        CancelCase{"Generate after five of six position files", Command::Generate,
                   ProgressStage::ReadingPositions, 5, Failure::BadPositionFile, 5,
                   "positions 0 to 4 of 6"},
        CancelCase{"Generate after every position file, before the first picture",
                   Command::Generate, ProgressStage::ReadingPositions, kPositions,
                   Failure::PictureSave, 0, "no picture"},
        CancelCase{"Generate after one picture", Command::Generate, ProgressStage::DrawingChannels,
                   1, Failure::PictureSave, 1, "1 of the 36 pictures"},
        CancelCase{"Generate after seventeen pictures", Command::Generate,
                   ProgressStage::DrawingChannels, 17, Failure::PictureSave, 17,
                   "17 of the 36 pictures"},
        CancelCase{"Generate before the last picture", Command::Generate,
                   ProgressStage::DrawingChannels, 35, Failure::PictureSave, 35,
                   "35 of the 36 pictures"},
        CancelCase{"Merge before the first channel", Command::Merge, ProgressStage::DrawingChannels,
                   0, Failure::PictureSave, 0, "no merged picture"},
        CancelCase{"Merge after one channel", Command::Merge, ProgressStage::DrawingChannels, 1,
                   Failure::PictureSave, 1, "holds 1 of the 4 ticked channels"},
        CancelCase{"Merge before the last channel", Command::Merge, ProgressStage::DrawingChannels,
                   3, Failure::PictureSave, 3, "holds 3 of the 4 ticked channels"}),
    support::CaseName());

}  // namespace
