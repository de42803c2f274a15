#pragma once

#include <QString>

// The steps by which the program changes the disk, and a seam through which a
// test can watch them or make one of them fail.
//
// Every writer (whole-file writes, appends, copies, renames, deletions) calls
// before() right before each step. Without an observer that is all it does. A
// test installs an observer to see the order of the steps (a file is flushed to
// the disk before it takes its name) or to stop a command at its k-th step,
// either as the system would refuse it (before() returns an errno, and the
// writer handles it like the real failure) or as a kill would (the observer
// throws, and nothing after that step happens).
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

// Installs the observer (tests alone do); nullptr removes it.
void setObserver(Observer* observer);

// Told by the writers right before each step; 0, or the errno the step is to
// fail with.
int before(Step step, const QString& path);

}  // namespace filesteps
