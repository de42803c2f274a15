// A long command through the window: Cancel and Esc stop Generate and Merge
// at their next picture, and the progress bar is given a count at most every
// 50 ms of the command's clock.

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "fs/file_steps.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "window/checked_list_box.h"
#include "window/command_progress.h"
#include "window/command_worker.h"
#include "window/progress_bar.h"

namespace {

// --- the bar's throttle, on a clock the test moves ------------------------------

struct Report {
    qint64 at;  // ms on the command's clock
    ProgressStage stage;
    int done;
    int total;
    bool shown;  // whether the bar is given this count
    const char* why;
};

// --- the worker: one thread for every command, each end told once -----------

TEST(CommandWorkerThread, RunsEveryCommandOnOneThreadAndTellsEachEndOnceInOrder) {
    support::RecordingSink sink;
    support::RecordingLauncher launcher;
    CommandWorker worker(sink, launcher);
    std::vector<Qt::HANDLE> threads;
    // Written only on the test's thread: onWindow() brings its call there, and the ends are told
    // from the event loop that the test turns below.
    std::vector<std::string> ends;
    // Each end starts the next command, as the window's next command may.
    std::function<void(int)> start = [&](int n) {
        // The number is captured by value because start's argument is gone by the time the command
        // runs; the rest is captured by reference and outlives the commands, which the loop below
        // waits for.
        worker.run(
            [&, n] {
                threads.push_back(QThread::currentThreadId());
                // A call back into the window's thread, waited for.
                worker.onWindow([&, n] { ends.push_back("window " + std::to_string(n)); });
                // Thrown after "window 1" is recorded, so that command reaches its end handler
                // with a non-null failure. The handler still starts command 2: a failure must not
                // stop the thread from taking further work.
                if (n == 1) throw KemdraError(QStringLiteral("second fails"));
            },
            [&, n](std::exception_ptr failure) {
                ends.push_back((failure ? "failed " : "ended ") + std::to_string(n));
                if (n < 2) start(n + 1);
            });
    };
    start(0);
    QElapsedTimer clock;
    // Ends arrive through the event loop, so the test has to turn it. Three commands add two
    // entries each, hence six; the ten seconds turn a lost end into a failure instead of a hang.
    clock.start();
    while (ends.size() < 6 && clock.elapsed() < 10000) QCoreApplication::processEvents();
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(ends, (std::vector<std::string>{"window 0", "ended 0", "window 1", "failed 1",
                                              "window 2", "ended 2"}));
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_NE(threads[0], QThread::currentThreadId());

    // waitForEnd() takes the end of the command under way itself; its end is
    // never told after, nor does it end the command after it.
    bool told = false;
    // The command needs this thread for its onWindow() call while waitForEnd() occupies it, so the
    // wait has to serve that call or both sides would wait for each other.
    worker.run([&] { worker.onWindow([] {}); }, [&](std::exception_ptr) { told = true; });
    worker.waitForEnd();
    EXPECT_FALSE(worker.running());
    bool laterEnded = false;
    // The sleep keeps this command under way while events are processed once, the moment when a
    // leftover end of the command before would be delivered.
    worker.run([] { QThread::msleep(50); }, [&](std::exception_ptr) { laterEnded = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(worker.running()) << "the end of the command before ended this one";
    clock.restart();
    while (!laterEnded && clock.elapsed() < 10000) QCoreApplication::processEvents();
    EXPECT_TRUE(laterEnded);
    EXPECT_FALSE(told);
}

TEST(CommandProgressThrottle, GivesTheBarACountEveryFiftyMillisecondsAndAtEachStagesEndsAndStart) {
    support::RecordingSink sink;
    support::RecordingLauncher launcher;
    CommandWorker worker(sink, launcher);
    qint64 now = 0;
    // The last argument is the clock. It reads now by reference, so the loop below moves the
    // command's time by assigning to it, without real waiting.
    CommandProgress progress(
        worker, [] {}, [] {}, [&] { return now; });
    ProgressBar bar;
    progress.showOn(&bar);

    using S = ProgressStage;
    // The rows build on each other: the 50 ms count from the last shown report, not from the last
    // one made. After the count at 0 ms, 49 is held back and 50 is shown; 60 is then only 10 ms
    // on. The end at 61 is shown all the same, because done equals total, and so is 62, because
    // the stage changes.
    const Report reports[] = {
        {0, S::ReadingPositions, 1, 400, true, "the first count"},
        {10, S::ReadingPositions, 2, 400, false, "10 ms later"},
        {49, S::ReadingPositions, 3, 400, false, "49 ms after the last shown"},
        {50, S::ReadingPositions, 4, 400, true, "50 ms after the last shown"},
        {60, S::ReadingPositions, 5, 400, false, "10 ms later"},
        {61, S::ReadingPositions, 400, 400, true, "the stage's end"},
        {62, S::DrawingChannels, 1, 36, true, "a new stage begins"},
        {63, S::DrawingChannels, 2, 36, false, "1 ms later"},
        {200, S::DrawingChannels, 3, 36, true, "long after"},
        {201, S::DrawingChannels, 36, 36, true, "the stage's end"},
        {202, S::ReadingPositions, 1, 10, true, "the next command's first stage"},
    };
    // The count the bar should still hold. A withheld report leaves it alone: at 49 ms, 3 is
    // reported and the bar stays at 1.
    int shownDone = -1;
    for (const Report& r : reports) {
        now = r.at;
        progress.progress(r.stage, r.done, r.total);
        if (r.shown) shownDone = r.done;
        EXPECT_EQ(bar.value(), shownDone) << "at " << r.at << " ms: " << r.why;
        if (r.shown) {
            EXPECT_EQ(bar.maximum(), r.total) << "at " << r.at << " ms: " << r.why;
        }
    }
}

// --- Cancel and Esc --------------------------------------------------------------

struct CancelCase {
    std::string description;
    bool merge;     // Merge of 000 and 101 after a Generate; else Generate apart
    bool byEscape;  // Esc; else a click on Cancel
    const char* said;
};

// GoogleTest finds this by the parameter's type and prints the description in place of the raw
// bytes.
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.description;
}

class CancelThroughTheWindow : public FormTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelThroughTheWindow, StopsAtTheNextPictureAndSaysWhatStays) {
    const CancelCase& c = GetParam();
    for (int n = 0; n < 3; ++n) root.writePosition(7, n, positionAt(n));
    build();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    openProject("7");
    // Merge needs drawn pictures, so a whole Generate runs first; trigger() returns only once it
    // has ended, and the list can then be filled and ticked.
    if (c.merge) {
        trigger("generateToolStripMenuItem");
        trigger("MenuItem3");
        for (const char* entry : {"000.bmp", "101.bmp"})
            form->checkedListBox1->findItems(entry, Qt::MatchExactly)
                .first()
                ->setCheckState(Qt::Checked);
    }
    // The streamed text is evaluated only when the assertion fails, so boxes[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    EXPECT_FALSE(form->buttonCancel->isVisible()) << "offered only while a command runs";

    // Held at the save of the first picture, the command is cancelled.
    {
        support::StepGate gate(filesteps::Step::Create,
                               c.merge ? paths.mergedPicture(7) : paths.picture() + "/");
        // start() and not trigger(), which would wait for an end that cannot come while the gate
        // holds the command.
        start(c.merge ? "MenuItem4" : "generateToolStripMenuItem");
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.holding(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->buttonCancel->isVisible(); }));
        ASSERT_TRUE(form->buttonCancel->isEnabled());
        if (c.byEscape)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(form->buttonCancel, Qt::LeftButton);
        // Released only after the gesture, so the request is already made when the first save goes
        // on. That picture is finished, and the command stops before the second.
        gate.release();
        // Waited for inside the block, so that the gate outlives the command it held.
        waitUntilIdle();
    }

    ASSERT_EQ(sink.boxes.size(), 1u);
    const QString said = sink.boxes[0].text;
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
    EXPECT_FALSE(form->buttonCancel->isVisible());
    EXPECT_FALSE(form->progressBar1->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form->menuStrip1->isEnabled());
    EXPECT_TRUE(form->pictureToolStripMenuItem->isEnabled());
    EXPECT_TRUE(form->textBox1->isEnabled());
    if (c.merge) {
        EXPECT_FALSE(form->MenuItem5->isEnabled()) << "a cancelled merge is not archived";
        // The picture with the first channel stays, but without the record of a finished merge.
        EXPECT_TRUE(QFileInfo::exists(paths.mergedPicture(7)));
        EXPECT_FALSE(QFileInfo::exists(paths.mergeRecord(7)));
    } else {
        EXPECT_FALSE(state().flmer) << "a cancelled Generate offers no Merge";
        EXPECT_EQ(folders::files(paths.picture()), QStringList{"000.bmp"});
    }
    EXPECT_TRUE(support::temporaries(root.path()).isEmpty());

    // The next command runs whole, uncancelled.
    sink.boxes.clear();
    // A cancel request left over from the command before would stop this one early. It must draw
    // all 36, with 000.bmp already in the folder in the Generate cases.
    trigger("generateToolStripMenuItem");
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    EXPECT_TRUE(state().flmer);
    EXPECT_EQ(folders::files(paths.picture()).size(), 36);
}

// The counts follow from the gate: 000.bmp is being saved when the cancel comes, so Generate keeps
// 1 of 36 and names 001.bmp as the next. Merge has added 000 and stops before 101, 1 of 2; its two
// cases check different parts of the message.
INSTANTIATE_TEST_SUITE_P(
    Gestures, CancelThroughTheWindow,
    ::testing::Values(
        CancelCase{"Cancel clicked in Generate", false, false,
                   "Generate was cancelled before 001.bmp was drawn: 1 of the 36 pictures"},
        CancelCase{"Esc pressed in Generate", false, true,
                   "Generate was cancelled before 001.bmp was drawn: 1 of the 36 pictures"},
        CancelCase{"Cancel clicked in Merge", true, false,
                   "Merge was cancelled before channel 101 was added"},
        CancelCase{"Esc pressed in Merge", true, true, "holds 1 of the 2 ticked channels"}),
    support::CaseName());

}  // namespace
