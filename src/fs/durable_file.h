#pragma once

#include <QString>
#include <functional>
#include <string_view>
#include <vector>

// Every change to the disk that must survive a kill or a power cut: a file
// replaced whole, a copy that never replaces, a rename that never replaces, a
// deletion, and the flush of a folder's names. Failures throw KemdraError
// naming the path and the system's reason.
//
// Each system call that changes the disk is made through filesteps::perform()
// (file_steps.h), which tells a test's observer of the step and then makes the
// call itself: a test that watches the steps sees the real calls, so a flush
// that is taken out of the code is missed by the test that expects it.
namespace durable {

// Whether a change is flushed to the disk (the file and its folder's names), or
// left to the system to write back in its own time: a change that a later one
// of the same file supersedes (the merged picture saved once per channel)
// need not wait for the disk; only the last one must.
enum class Flush { ToDisk, Later };

// Replaces the file whole: the content goes to a temporary file in the same
// folder, is flushed to the disk, and the temporary file then takes the
// target's name (the folder is flushed after), so neither a failure part-way
// nor a power cut ever leaves half a file behind. With Flush::Later neither
// the file nor the folder is flushed: a reader still never sees half a file,
// but a power cut may leave the old file, the new one or an empty one.
void writeAll(const QString& path, std::string_view content, Flush flush = Flush::ToDisk);

// The same for a content made piece by piece: produce(put) hands each piece
// to put in order, and only a piece at a time need be in memory. What produce
// throws ends the write and leaves the old file.
using PieceSink = std::function<void(std::string_view)>;
void writePieces(const QString& path, const std::function<void(const PieceSink&)>& produce,
                 Flush flush = Flush::ToDisk);

// Copies a file; never replaces an existing target (fails instead). The copy is
// written to a temporary file beside the target, flushed to the disk and only
// then given the target's name, so a crash leaves either no target or the
// whole copy.
void copyNoReplace(const QString& from, const QString& to);

// Gives a file another name in the same folder, never replacing an entry of
// that name: the check and the rename are one step of the system.
void renameNoReplace(const QString& from, const QString& to);

// Gives a folder another name on the same disk (a sibling name, mostly),
// never replacing an entry of that name, then flushes the parent folders' names
// to the disk: with two such renames a folder is swapped for another whole.
void renameFolder(const QString& from, const QString& to);

// Deletes a folder and everything below it; a missing folder is no failure. A
// symbolic link (or junction) inside goes as a link, never what it points to;
// the path itself being a link, only the link goes. Each file is one Remove
// step, each emptied folder another; the parent folder is flushed after.
void removeFolder(const QString& path);

// Deletes one file (a symbolic link as a link); a missing file is no failure.
// The folder is flushed after (with Flush::ToDisk), so the file stays gone
// after a power cut.
void removeFile(const QString& path, Flush flush = Flush::ToDisk);

// Flushes the content of files written with Flush::Later to the disk, several
// at a time, then their folders' names: after it the files are as safe as if
// each had been written with Flush::ToDisk. The first file that cannot be
// flushed, in the order given, is thrown.
void flushFiles(const std::vector<QString>& files);

// Flushes the folder's list of names to the disk, so that a file just renamed
// into it or removed from it stays so after a power cut.
void syncFolder(const QString& folder);

}  // namespace durable
