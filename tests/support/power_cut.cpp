/*
 * Snapshots a work root as a map of paths to bytes, keeps one snapshot for each file step of a
 * command, and works out from them which roots a power cut could leave. StepRecorder fills a
 * Recording; crashPoints hands it to one Replay, which by turns takes in a step and lists the
 * states possible after it. Replay works on the snapshots alone, never on the disk, and puts what
 * it cannot follow into problems as text. A listed tree becomes a real folder through writeTree,
 * which relies on the stash filled during recording to give archived pictures their file identity
 * back.
 */
#include "power_cut.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "file_links.h"

namespace support::powercut {

// Files decide first and folders only on a tie, the same two members that == compares, so trees
// can be sorted or kept in a set without duplicates.
bool operator<(const Tree& a, const Tree& b) {
    return std::tie(a.files, a.folders) < std::tie(b.files, b.folders);
}

Tree readTree(const QString& root) {
    Tree tree;
    const QDir base(root);
    // Hidden and system entries are listed too, so a dot-named leftover is part of the snapshot
    // and cannot escape the comparison of steps with the disk.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = base.relativeFilePath(it.filePath());
        if (it.fileInfo().isDir()) {
            tree.folders.insert(relative);
            continue;
        }
        // A file that cannot be opened throws instead of being skipped: left out, it would look to
        // the model like a file that vanished without a step.
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + it.filePath().toStdString());
        const QByteArray bytes = f.readAll();
        tree.files[relative] = std::string(bytes.constData(), size_t(bytes.size()));
    }
    return tree;
}

namespace {

// Takes exactly one all-digit folder below Out and a file directly in it: "Out/7/1Pr7.bmp"
// matches, "Out/x/1Pr7.bmp" and "Out/7/old/1Pr7.bmp" do not.
bool isArchivedPicture(const QString& relative) {
    static const QRegularExpression picture(QStringLiteral("^Out/[0-9]+/[^/]+$"));
    return picture.match(relative).hasMatch();
}

// The name depends on the bytes alone, so a picture is found again after a rename, and pictures of
// equal content share one stash entry.
QString stashName(const QString& stash, const std::string& bytes) {
    return stash + QLatin1Char('/') +
           QString::fromLatin1(
               QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                        QCryptographicHash::Sha256)
                   .toHex());
}

}  // namespace

void stashPictures(const QString& root, const QString& stash) {
    QDir().mkpath(stash);
    // The loop's hold on the files member keeps the whole temporary tree alive until the loop
    // ends. Of several pictures with the same bytes the first one met gives the stash its file;
    // the others find the name taken.
    for (const auto& [relative, bytes] : readTree(root).files) {
        if (!isArchivedPicture(relative)) continue;
        const QString kept = stashName(stash, bytes);
        if (!QFileInfo::exists(kept))
            support::makeHardLink(root + QLatin1Char('/') + relative, kept);
    }
}

void writeTree(const Tree& tree, const QString& root, const QString& stash) {
    QDir().mkpath(root);
    for (const QString& folder : tree.folders) QDir(root).mkpath(folder);
    for (const auto& [relative, bytes] : tree.files) {
        const QString path = root + QLatin1Char('/') + relative;
        // Needed even after the folder loop: a crash state takes its folders from the snapshot at
        // that point, but its files may include one whose removal was not flushed and whose folder
        // is gone from that snapshot.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // When the stash lacks the bytes or the hard link fails, control falls through to a plain
        // write: the content is then right, but the file is a new one.
        if (!stash.isEmpty() && isArchivedPicture(relative) &&
            QFileInfo::exists(stashName(stash, bytes)) &&
            support::makeHardLink(stashName(stash, bytes), path))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// The observer is installed last, when the start snapshot is complete, so a step reported right
// away already finds a finished recording to add to.
StepRecorder::StepRecorder(const QString& root, const QString& stash) : root_(root), stash_(stash) {
    stashPictures(root_, stash_);
    recording_.start = readTree(root_);
    filesteps::setObserver(this);
}

StepRecorder::~StepRecorder() {
    // After finish() the observer slot may belong to another recorder, so it is cleared here only
    // when finish() was not called.
    if (watching_) filesteps::setObserver(nullptr);
}

int StepRecorder::before(filesteps::Step step, const QString& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The slash keeps a sibling with a longer name out: with root "/t/work", "/t/work2/a" is not
    // taken for a path inside it.
    const QString prefix = root_ + QLatin1Char('/');
    // A path outside the root is kept whole; the model reports it.
    const QString relative = path == root_             ? QString()
                             : path.startsWith(prefix) ? path.mid(prefix.size())
                                                       : path;
    // Stashed at each step, because the step about to run may remove or replace a picture's last
    // name, and with it the file.
    stashPictures(root_, stash_);
    recording_.steps.push_back({step, relative, readTree(root_)});
    return 0;
}

Recording StepRecorder::finish() {
    // Unregistering comes before the lock: a call to before() that already holds the mutex
    // completes its step first, and the end snapshot is read after it.
    filesteps::setObserver(nullptr);
    watching_ = false;
    const std::lock_guard<std::mutex> lock(mutex_);
    stashPictures(root_, stash_);
    recording_.end = readTree(root_);
    return recording_;
}

namespace {

using filesteps::Step;

// "Out/7/1Pr7.bmp" gives "Out/7"; a file directly in the root gives "", the same key before()
// records for the root itself, so a SyncFolder of the root finds that file's changes.
QString folderOf(const QString& relative) {
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

QString nameOf(const QString& relative) {
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole name is returned.
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}

std::string shown(const QString& relative) {
    return relative.isEmpty() ? std::string("the root") : relative.toStdString();
}

// A file as the model follows it across renames: the content its last Sync put
// on the disk, and the content the program last saw in it.
struct Node {
    // The two differ exactly while content is unflushed; a file created during the command starts
    // with both empty.
    std::string synced, last;
};

// A change to a folder's entries that is not yet on the disk.
struct EntryChange {
    enum Kind { Create, Rename, Remove } kind;
    QString from, to;  // Create: to; Rename: from -> to; Remove: from
    // An index into Replay's nodes_, so the content follows the file whatever name it has.
    int node;

    std::string text() const {
        switch (kind) {
            case Create:
                return "create " + nameOf(to).toStdString();
            case Rename:
                return "rename " + nameOf(from).toStdString() + " -> " + nameOf(to).toStdString();
            case Remove:
                return "remove " + nameOf(from).toStdString();
        }
        return "?";
    }
    // A rename drops the old name and points the new one at the moved node, replacing the node
    // that had that name. A create or rename thus sets a whole entry, and no half-done rename can
    // arise.
    void applyTo(std::map<QString, int>& entries) const {
        if (kind != Create) entries.erase(from);
        if (kind != Remove) entries[to] = node;
    }
};

class Replay {
  public:
    Replay(const Recording& recording, std::vector<std::string>& problems)
        : recording_(recording), problems_(problems) {
        // Synced and last start equal and both name maps point to the same node, so nothing of the
        // starting root can be lost until a step changes it.
        for (const auto& [path, bytes] : recording.start.files) {
            nodes_.push_back({bytes, bytes});
            view_[path] = durable_[path] = int(nodes_.size() - 1);
        }
    }

    // Carries step i (0-based) into the model.
    void apply(size_t i) {
        const RecordedStep& s = recording_.steps[i];
        const Tree& now = s.before;
        const Tree& next = recording_.after(i);
        // Only the first step needs this check: the snapshot before any later step is the one
        // compared at the end of the previous apply(). Steps must therefore be applied in order
        // from 0.
        if (i == 0) compare(now, "before the first step");
        const QString& path = s.path;
        switch (s.step) {
            case Step::Create:
                // Opening an existing file anew keeps its entry; only a new name
                // is an entry change.
                if (!view_.count(path)) {
                    nodes_.push_back({});
                    view_[path] = int(nodes_.size() - 1);
                    pending_[folderOf(path)].push_back(
                        {EntryChange::Create, {}, path, view_[path]});
                }
                break;
            case Step::Sync: {
                // The content comes from the snapshot before the step, which is what the sync
                // flushes. The file's entry stays pending: a new file that is synced can still
                // vanish until its folder is synced.
                const auto it = view_.find(path);
                const auto content = now.files.find(path);
                if (it == view_.end() || content == now.files.end())
                    problems_.push_back("a sync of " + shown(path) + ", which is not there");
                else
                    nodes_[size_t(it->second)].synced = content->second;
                break;
            }
            case Step::Rename:
                rename(path, next);
                break;
            case Step::Remove:
                // Counts only if the file is really gone afterwards; a removal that failed, or one
                // of a name not followed, leaves the model as it was.
                if (view_.count(path) && !next.files.count(path)) {
                    pending_[folderOf(path)].push_back(
                        {EntryChange::Remove, path, {}, view_[path]});
                    view_.erase(path);
                }
                break;
            case Step::SyncFolder: {
                // Changes are applied in the order they were made, since a later one may build on
                // an earlier one, such as a create followed by a rename. Subfolders have their own
                // keys and stay pending.
                for (const EntryChange& c : pending_[path]) c.applyTo(durable_);
                pending_.erase(path);
                break;
            }
            case Step::Write:
            case Step::List:
                break;
        }
        // Runs after each kind of step, so that the new bytes of a Write, or the emptying of a
        // file by Create, reach last while synced keeps the older content.
        for (const auto& [name, node] : view_) {
            const auto content = next.files.find(name);
            if (content != next.files.end()) nodes_[size_t(node)].last = content->second;
        }
        compare(next, "after step " + std::to_string(i + 1) + " (" + filesteps::stepName(s.step) +
                          " " + shown(path) + ")");
    }

    // The states a power cut may leave now.
    std::vector<CrashState> states(const Tree& now, const std::string& point, size_t cap) {
        std::vector<std::pair<QString, const std::vector<EntryChange>*>> folders;
        size_t combinations = 1;
        for (const auto& [folder, changes] : pending_) {
            if (changes.empty()) continue;
            folders.push_back({folder, &changes});
            // A folder with n changes has n + 1 prefixes, the empty one included: folders with 2
            // and 1 changes give 3 * 2 = 6 combinations.
            combinations *= changes.size() + 1;
        }
        if (combinations > cap) {
            problems_.push_back(point + ": " + std::to_string(combinations) +
                                " combinations of unflushed folder entries, more than the " +
                                std::to_string(cap) + " the test enumerates");
            combinations = cap;
        }
        std::vector<CrashState> out;
        for (size_t combination = 0; combination < combinations; ++combination) {
            std::map<QString, int> entries = durable_;
            std::string how;
            // The combination number is read as one digit per folder, each in base changes + 1.
            // With 2 and 1 changes, number 4 gives 4 % 3 = 1 kept in the first folder, then 1 % 2
            // = 1 in the second; number 0 keeps none anywhere.
            size_t rest = combination;
            for (const auto& [folder, changes] : folders) {
                const size_t kept = rest % (changes->size() + 1);
                rest /= changes->size() + 1;
                std::string list;
                for (size_t c = 0; c < kept; ++c) {
                    (*changes)[c].applyTo(entries);
                    list += (c ? ", " : "") + (*changes)[c].text();
                }
                how += "; " + shown(folder) + " keeps " + std::to_string(kept) + " of its " +
                       std::to_string(changes->size()) + " unflushed entry changes" +
                       (kept ? " (" + list + ")" : "");
            }
            // Gathered anew for each combination, as the names differ: a file whose create was
            // dropped is absent and has no content to lose.
            std::vector<QString> unsynced;
            for (const auto& [name, node] : entries)
                if (nodes_[size_t(node)].last != nodes_[size_t(node)].synced)
                    unsynced.push_back(name);
            // Each unflushed file's content kept or lost: every choice while the
            // states stay within the cap, else only all kept and all lost.
            const bool every =
                unsynced.size() < 16 && combinations * (size_t(1) << unsynced.size()) <= cap;
            // With a cap of 64 and 6 combinations, 3 unflushed files give 6 * 8 = 48 states and
            // all 8 choices; 4 files would give 96, so just 2 choices remain. That fallback can
            // itself pass the cap, up to twice its value.
            const size_t choices = every ? size_t(1) << unsynced.size() : unsynced.empty() ? 1 : 2;
            for (size_t choice = 0; choice < choices; ++choice) {
                CrashState state;
                state.tree.folders = now.folders;
                std::string lost;
                for (const auto& [name, node] : entries) {
                    // A file's position in unsynced is its bit in choice: choice 5 (binary 101)
                    // loses the first and third. In the narrowed case choice 0 keeps all and
                    // choice 1 loses all.
                    const auto at = std::find(unsynced.begin(), unsynced.end(), name);
                    const size_t bit = size_t(at - unsynced.begin());
                    const bool loses =
                        at != unsynced.end() && (every ? (choice >> bit) & 1 : choice == 1);
                    state.tree.files[name] =
                        loses ? nodes_[size_t(node)].synced : nodes_[size_t(node)].last;
                    if (loses) lost += (lost.empty() ? "" : ", ") + name.toStdString();
                }
                state.description =
                    point + how + (lost.empty() ? "" : "; unflushed content lost: " + lost);
                out.push_back(std::move(state));
            }
        }
        return out;
    }

  private:
    // The target is named by the step; its source is the one name the program
    // saw before the step that is gone after it, with the content now at the
    // target.
    void rename(const QString& to, const Tree& next) {
        const auto target = next.files.find(to);
        std::vector<QString> sources;
        for (const auto& [name, node] : view_)
            if (name != to && !next.files.count(name) && target != next.files.end() &&
                nodes_[size_t(node)].last == target->second)
                sources.push_back(name);
        // No candidate, or two vanished files of equal content, leaves the names untouched, so the
        // compare() that follows reports the mismatch as well.
        if (sources.size() != 1) {
            problems_.push_back("a rename to " + shown(to) + " whose source cannot be told (" +
                                std::to_string(sources.size()) + " candidates)");
            return;
        }
        const QString from = sources.front();
        if (folderOf(from) != folderOf(to))
            problems_.push_back("a rename across folders, " + shown(from) + " -> " + shown(to) +
                                ", which the model does not follow");
        const int node = view_[from];
        view_.erase(from);
        // A file that had the target name loses it only in view_. In durable_ it stays until the
        // folder is synced, so a cut before that may still bring the old file back under this
        // name.
        view_[to] = node;
        pending_[folderOf(to)].push_back({EntryChange::Rename, from, to, node});
    }

    // The names the model follows must be the files on the disk: a change that
    // no step told of would be missed.
    void compare(const Tree& disk, const std::string& when) {
        // Compares names, not bytes. The model is not corrected to match, so one untold change is
        // reported again after later steps while it lasts.
        for (const auto& [name, node] : view_)
            if (!disk.files.count(name))
                problems_.push_back(when + ": " + shown(name) + " is gone without a step");
        for (const auto& [name, bytes] : disk.files)
            if (!view_.count(name))
                problems_.push_back(when + ": " + shown(name) + " appeared without a step");
    }

    const Recording& recording_;
    std::vector<std::string>& problems_;
    // Grows only, even when a file is removed, because the name maps and pending changes refer to
    // nodes by index.
    std::vector<Node> nodes_;
    std::map<QString, int> view_;                          // the names the program sees
    std::map<QString, int> durable_;                       // the names surely on the disk
    std::map<QString, std::vector<EntryChange>> pending_;  // per folder, in order
};

}  // namespace

std::vector<CrashPoint> crashPoints(const Recording& recording, size_t cap,
                                    std::vector<std::string>& problems) {
    Replay replay(recording, problems);
    std::vector<CrashPoint> points;
    for (size_t i = 0; i < recording.steps.size(); ++i) {
        // Must come before states(), which describes the model as it stands after step i. One
        // Replay serves all steps, since unflushed changes carry over from step to step.
        replay.apply(i);
        const RecordedStep& s = recording.steps[i];
        const std::string text = std::string(filesteps::stepName(s.step)) + " " + shown(s.path);
        const std::string point =
            "power cut after step " + std::to_string(i + 1) + " (" + text + ")";
        points.push_back({i + 1, text, replay.states(recording.after(i), point, cap)});
    }
    return points;
}

}  // namespace support::powercut
