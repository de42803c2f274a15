#pragma once

#include <QString>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fs/file_steps.h"

// What a power cut can leave of a command's changes to the disk, in the manner
// of the crash-consistency checkers that record a program's file operations
// and replay every prefix the disk may have kept.
//
// A kill stops a command at a step and leaves everything before it on the
// disk. A power cut is harsher: what the system had not yet flushed may be
// lost. The recorder below watches a command's file steps and keeps the work
// root as it stood before each of them; the persistence model then says which
// states a power cut right after each step may leave, and writes each as a
// fresh work root for the next start to find.
namespace support::powercut {

// The files (path -> bytes) and folders of a work root, by their paths
// relative to it ("Out/7/1Pr7.bmp"; "" is the root itself).
struct Tree {
    std::map<QString, std::string> files;
    std::set<QString> folders;
    bool operator==(const Tree&) const = default;
};
bool operator<(const Tree& a, const Tree& b);

// Reads the whole tree below root; meant for small fixtures.
Tree readTree(const QString& root);
// Makes root hold exactly the tree (root must be empty or missing). An
// archived picture (a file in Out/{p}/) whose bytes the stash holds is put back
// as that very file, by a second name of it: a power cut leaves an archived
// picture the file it was, and the archive's plans name pictures by their
// file identity, which a copy would not have.
void writeTree(const Tree& tree, const QString& root, const QString& stash = {});
// Keeps a second name in the stash of every archived picture below root, by
// its bytes, for writeTree.
void stashPictures(const QString& root, const QString& stash);

// One step the program told of, with the work root as it stood right before it.
struct RecordedStep {
    filesteps::Step step;
    QString path;  // relative to the root
    Tree before;
};

struct Recording {
    Tree start;  // before the command, taken as wholly on the disk
    std::vector<RecordedStep> steps;
    Tree end;  // once the command returned
    // The root right after step i (0-based): before the next step, or the end.
    const Tree& after(size_t i) const { return i + 1 < steps.size() ? steps[i + 1].before : end; }
};

// Installs itself as the file-step observer for its life and records every step
// with a snapshot of the root taken before it, so that the snapshot before step
// i+1 is the result of step i.
class StepRecorder : public filesteps::Observer {
  public:
    // stash: a folder outside root where every archived picture met is kept.
    StepRecorder(const QString& root, const QString& stash);
    ~StepRecorder() override;
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    int before(filesteps::Step step, const QString& path) override;
    // Stops watching and returns what was seen.
    Recording finish();

  private:
    std::mutex mutex_;
    QString root_;
    QString stash_;
    Recording recording_;
    bool watching_ = true;
};

// A state a power cut may leave, and how it came about (for the failure message).
struct CrashState {
    std::string description;
    Tree tree;
};

// Every crash point of a recording (right after each of its steps) with the
// states the model allows there.
struct CrashPoint {
    size_t step;  // 1-based
    std::string stepText;
    std::vector<CrashState> states;
};

// The persistence model, applied to the recording:
//  - a file's content reaches the disk only by a Sync of that file. Until then
//    a power cut may keep the content the program last saw or lose it, leaving
//    the content of the file's last Sync (empty for a file created since);
//  - a folder's entries (a file created, renamed, removed) reach the disk only
//    by a SyncFolder of that folder. Until then a power cut may keep any prefix
//    of the folder's unflushed entry changes, in their order (none of them, the
//    first, the first two, ..., all), independently of every other folder. A
//    rename is an entry change of its target's folder (the program renames
//    within one folder only; one across folders is reported);
//  - folders themselves are made outside the file steps (mkpath) and are taken
//    as kept, as is everything the root held before the command.
// The states at one point are every combination of a prefix per folder and a
// kept or lost content per unflushed file. When they would number more than
// cap, the contents are narrowed to two choices (all kept, all lost) for each
// combination of prefixes; should the prefixes alone exceed the cap, the
// enumeration stops there and says so in problems, so that a command whose
// steps grow past what the test covers fails instead of passing unseen.
// A change of the disk that no step told of (a file that appears, vanishes or
// is renamed without its step) is said in problems too: the model would miss
// it.
std::vector<CrashPoint> crashPoints(const Recording& recording, size_t cap,
                                    std::vector<std::string>& problems);

}  // namespace support::powercut
