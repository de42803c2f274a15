#pragma once

#include <QString>
#include <atomic>
#include <thread>

namespace support {

// Makes `link` a link to `target` (a file or a folder, which need not exist)
// the way the platform's users meet one: a symbolic link on Linux; on Windows
// a junction for a folder and a symbolic link for a file, where the user may
// make one; under Wine, which makes neither, a symbolic link of the host file
// system to a folder, which Wine shows as a reparse point. False when the link
// cannot be made.
bool makeLink(const QString& target, const QString& link);

// True when the entry itself is a link of any kind makeLink makes (on Windows
// any reparse point: a junction, a symbolic link, or a host link under Wine).
bool isLink(const QString& path);

// Removes the link itself, never what it leads to (under Wine a host link
// through the host's `rm`, as the system's own calls cannot). False when it
// is not removed.
bool removeLink(const QString& link);

// Removes the folder and all it holds, a link among it (or the folder itself
// being one) as a link: what a link leads to stays. False when anything stays.
bool removeTree(const QString& path);

// True when makeLink can make a link to a file in that folder here: Windows
// lets only administrators and the developer mode make one, and Wine none.
bool canLinkFiles(const QString& folder);

// Gives the existing file a second name, `link` (a hard link), as a rename by
// link leaves it between its two steps. False when it cannot be made.
bool makeHardLink(const QString& existing, const QString& link);

// A named pipe put where a file is expected, as `mkfifo` by hand makes one.
// While it lives it keeps trying to open the pipe's writing end: a reader that
// opened the pipe and waits for a writer is let go at once (and reads nothing),
// so a reader that waits fails its test instead of holding it for ever.
// made() is false where files cannot be pipes (Windows).
class PipeInPlace {
  public:
    explicit PipeInPlace(const QString& path);
    ~PipeInPlace();
    PipeInPlace(const PipeInPlace&) = delete;
    PipeInPlace& operator=(const PipeInPlace&) = delete;
    bool made() const { return made_; }

  private:
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::thread writer_;
};

}  // namespace support
