#pragma once

#include <QString>

// The steps by which the program changes the disk (and lists a folder), and a
// seam through which a test can watch them or make one of them fail.
//
// The durable writes, copies, renames and deletions, the canvas writer, the
// one-off appends (append()) and the folder listings call before() right
// before each step; the prepared channel files, appended to through a buffer
// for a whole pass (AppendFile), are not watched. Without an observer that is
// all before() does. A test installs an observer to see the order of the steps
// (a file is flushed to the disk before it takes its name) or to stop a
// command at its k-th step, either as the system would refuse it (before()
// returns an errno, and the writer handles it like the real failure) or as a
// kill would (the observer throws, and nothing after that step happens).
namespace filesteps {

enum class Step {
    Create,      // a new file is opened for writing (a temporary one, mostly)
    Write,       // bytes go into a file
    Sync,        // a file's content is flushed to the disk
    Rename,      // a file takes another name
    Remove,      // a file is deleted
    SyncFolder,  // a folder's list of names is flushed to the disk
    List,        // a folder is listed
};

const char* stepName(Step step);

class Observer {
  public:
    virtual ~Observer() = default;
    // Returns 0 to let the step happen, or the errno with which it fails.
    // Called from whichever thread takes the step.
    virtual int before(Step step, const QString& path) = 0;
};

// The system call by which the durable writes put a file's content, or a
// folder's names, on the disk (fsync; _commit on Windows): 0, or -1 with
// errno. A test may put a wrapper of its own in its place that counts the
// calls and makes the real one, so that a flush taken out of the code fails
// a test instead of going unnoticed.
using FlushCall = int (*)(int descriptor);
FlushCall systemFlush();
int flush(int descriptor);
void setFlush(FlushCall call);  // nullptr: the system's own again

// Installs the observer (tests alone do); nullptr removes it.
void setObserver(Observer* observer);

// Told by the writers right before each step; 0, or the errno the step is to
// fail with.
int before(Step step, const QString& path);

// Tells the observer of the step and, unless it makes the step fail, makes the
// system call: 0, or the errno of the observer or of the call. The step and the
// call are one expression, so no call can be taken out and leave its step seen.
template <typename Call>
int perform(Step step, const QString& path, Call&& call) {
    if (const int err = before(step, path)) return err;
    return call();
}

}  // namespace filesteps
