#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fs/file_steps.h"
#include "processor/processor.h"
#include "records/outside_services.h"
#include "workflow/workflow.h"

// Helpers shared by the tests: a temporary work root, position file fixtures and
// fakes for the outside services.
namespace support {

// Message sink that remembers every message box, and the thread that showed it.
struct RecordingSink : MessageSink {
    struct Box {
        QString text, caption;
        MessageIcon icon;
        QThread* thread;
    };
    std::vector<Box> boxes;
    void message(const QString& text, const QString& caption, MessageIcon icon) override {
        boxes.push_back({text, caption, icon, QThread::currentThread()});
    }
};

// Launcher that remembers what it was asked to start, and from which thread.
struct RecordingLauncher : Launcher {
    struct Start {
        OutsideProgram program;
        QString path;
        QThread* thread;
    };
    std::vector<Start> starts;
    void start(OutsideProgram program, const QString& path) override {
        starts.push_back({program, path, QThread::currentThread()});
    }
};

// A position record in memory, written out as a position file.
// A stream for a writer that takes a FILE* (kemdra-batch's output, its
// progress), in a folder of its own, and what was written to it. Not
// std::tmpfile(): on Windows its names are drawn from the clock, and with many
// test programs at once (one just deleting its file under a drawn name) it
// hands back no stream at all.
class CapturedStream {
  public:
    CapturedStream();
    ~CapturedStream();
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::FILE* file() const { return file_; }
    // Everything written so far.
    std::string text() const;

  private:
    QTemporaryDir dir_;
    std::FILE* file_ = nullptr;
};

struct PositionFixture {
    std::int32_t fields[3][3][4][22] = {};
    std::array<std::string, 7> nav = {"180", "0", "101325", "0", "55.5", "37.25", "150"};

    // Every record gets the same field value.
    void setAll(int field, std::int32_t value);
    // The 799 lines, each ended by CR LF.
    std::string text() const;
    std::vector<std::string> lines() const;
};

// A temporary work root that disappears with the object.
class WorkRoot {
  public:
    WorkRoot();
    const QString& path() const { return path_; }
    WorkPaths paths() const { return WorkPaths(path_); }

    // Writes In/{p}/{n}.txt.
    void writePosition(int p, int n, const PositionFixture& fixture) const;
    void writeFile(const QString& relative, const std::string& bytes) const;
    // Writes a file by its full path, making its folders.
    static void writeAt(const QString& path, const std::string& bytes);

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// Position file n of a survey whose echoes and counters give the drawing
// something to draw on every picture.
PositionFixture positionAt(int n);

// Whole file as bytes; "" when missing.
std::string readBytes(const QString& path);
// Writes the file whole with these bytes (a test's fixture; throws when it
// cannot).
void writeBytes(const QString& path, const std::string& bytes);
// Lines split on CR LF (the file must use CR LF throughout).
std::vector<std::string> readLines(const QString& path);

// Names table cases after their description ("bad integer on line 16" ->
// "bad_integer_on_line_16") so that test lists say what each case is.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return identifier(info.param.description, info.index);
    }
    static std::string identifier(const std::string& text, size_t index);
};

// All files below a folder with their sizes, to show that nothing changed.
std::vector<std::string> snapshot(const QString& folder);

// Watches the program's file steps for the length of its life: records them,
// and can stop the k-th step (counted from 1) either as the system would refuse
// it (failWith: the writer gets that errno) or as a kill would (Crash is thrown
// and nothing after that step happens). Steps may come from the picture-saving
// thread as well; they are counted under a lock, so the k-th step is the k-th
// in the order the threads took it. Read `seen` once the command has returned.
class StepWatch : public filesteps::Observer {
  public:
    struct Crash {};
    struct Seen {
        filesteps::Step step;
        QString path;
    };
    enum class Stop { Never, Fail, Crash };

    explicit StepWatch(Stop stop = Stop::Never, int at = 0, int failWith = 5 /* EIO */);
    ~StepWatch() override;
    StepWatch(const StepWatch&) = delete;
    StepWatch& operator=(const StepWatch&) = delete;

    int before(filesteps::Step step, const QString& path) override;
    // The name of the step last told to the watch alive now ("" without one).
    static std::string lastStepName();

    std::vector<Seen> seen;
    bool stopped = false;  // the k-th step was reached

  private:
    std::mutex mutex_;
    Stop stop_;
    int at_;
    int failWith_;
};

// Every temporary file left anywhere below the root.
QStringList temporaries(const QString& root);

// A small real BMP picture whose pixels spell the tag: what the archive takes
// for a merged picture, told apart from others by its bytes.
std::string pictureBytes(const std::string& tag);

// "Delete selected" of the named pictures of project p's archive, killed right
// before its nth step of the given kind in the archive folder (a removal or a
// rename): what a run stopped part-way leaves, with the plan Kemdra wrote.
void interruptDeletion(const WorkPaths& paths, int p, const QStringList& names,
                       filesteps::Step kind, int nth);

// Refuses one step of the program's on one path, with an errno, as the system
// refuses what the user may not do (listing another user's folder) or cannot
// (a new file on a disk without free inodes), and records the paths of every
// step it was told of. Installed for its life.
class RefuseStep : public filesteps::Observer {
  public:
    RefuseStep(filesteps::Step step, const QString& path, int err);
    ~RefuseStep() override;
    RefuseStep(const RefuseStep&) = delete;
    RefuseStep& operator=(const RefuseStep&) = delete;

    int before(filesteps::Step step, const QString& path) override;
    // Whether a step of that kind was told for the path.
    bool saw(filesteps::Step step, const QString& path) const;

  private:
    mutable std::mutex mutex_;
    filesteps::Step step_;
    QString path_;
    int err_;
    std::vector<std::pair<filesteps::Step, QString>> seen_;
};

// Holds the thread that takes the first step of a kind on a path beginning
// with the given text, right before the step, until release() (or the end of
// the gate's life): a long command stopped at a known place while a test looks
// at the window or asks the command to stop. Installed for its life; every
// other step goes on at once, from whatever thread.
class StepGate : public filesteps::Observer {
  public:
    StepGate(filesteps::Step step, const QString& pathStart);
    ~StepGate() override;
    StepGate(const StepGate&) = delete;
    StepGate& operator=(const StepGate&) = delete;

    int before(filesteps::Step step, const QString& path) override;
    // Whether a thread waits at the gate now.
    bool holding() const;
    void release();

  private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    filesteps::Step step_;
    QString pathStart_;
    bool used_ = false;
    bool holding_ = false;
    bool released_ = false;
};

// The operator's workflow and its processor over a work root, with recording fakes.
struct Rig {
    explicit Rig(const NumberFormat& fmt = NumberFormat('.', ','));
    // Opens project p as the operator does, then sets the other slots of the
    // record as the panel would.
    void openProject(int p, const ControlRecord& record = kControlDefaults);
    // The record handed over to the processing side as the window hands it:
    // written as the control file, then read by ReadVar. Any value goes, also
    // one the panel would refuse.
    void handOver(const ControlRecord& record);

    WorkRoot root;
    RecordingSink sink;
    RecordingLauncher launcher;
    Workflow workflow;
    Processor& proc;
};

}  // namespace support
