#include "archive/archive_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "archive/archive_files.h"
#include "records/durable_file.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/number_format.h"
#include "records/text_file.h"

namespace archive {
namespace {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QStringView leadingDigits(const QString& name) {
    qsizetype n = 0;
    while (n < name.size() && isAsciiDigit(name[n])) ++n;
    return QStringView(name).left(n);
}

// The digits without leading zeros ("" for zero), so that numbers of any length
// compare by length first and then digit by digit.
QStringView significant(QStringView digits) {
    qsizetype i = 0;
    while (i < digits.size() && digits[i] == QLatin1Char('0')) ++i;
    return digits.mid(i);
}

// File names as the file system tells them apart: on Windows "2pr7.bmp" and
// "2Pr7.bmp" name the same file.
QString nameKey(const QString& name) {
#ifdef Q_OS_WIN
    return name.toCaseFolded();
#else
    return name;
#endif
}

// Anything at all under that path, a dangling link included.
bool entryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

using files::inFolder;

}  // namespace

std::optional<std::int64_t> sequenceNumber(const QString& name) {
    const QStringView digits = leadingDigits(name);
    if (digits.isEmpty()) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const QChar c : digits) {
        const int d = c.unicode() - '0';
        if (value > (kMax - d) / 10) return kMax;
        value = value * 10 + d;
    }
    return value;
}

bool comesBefore(const QString& a, const QString& b) {
    const QStringView da = leadingDigits(a);
    const QStringView db = leadingDigits(b);
    if (da.isEmpty() != db.isEmpty()) return !da.isEmpty();
    if (!da.isEmpty()) {
        const QStringView sa = significant(da);
        const QStringView sb = significant(db);
        if (sa.size() != sb.size()) return sa.size() < sb.size();
        if (const int c = sa.compare(sb); c != 0) return c < 0;
    }
    return a.compare(b) < 0;
}

QStringList picturesInOrder(const QString& folder) {
    QStringList names = folders::files(folder, QStringLiteral("*.bmp"));
    std::sort(names.begin(), names.end(), comesBefore);
    return names;
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty()) return false;
    // Only dots and spaces: ".", ".." and, on Windows, names such as "..." or
    // ". " that it trims to one of those.
    const bool dotsAndSpaces = std::all_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('.') || c == QLatin1Char(' ');
    });
    if (dotsAndSpaces) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() == 0)
            return false;
    return true;
}

void renameNoReplace(const QString& from, const QString& to) {
    if (!entryExists(from))
        throw KemdraError(
            QStringLiteral("Cannot rename %1: the file does not exist").arg(displayPath(from)));
    // A change of letter case alone names the same file where the file system
    // ignores case; that is no clash.
    if (entryExists(to) && nameKey(from) != nameKey(to))
        throw KemdraError(
            QStringLiteral("Cannot rename %1 to %2: a file of that name is already there")
                .arg(displayPath(from), displayPath(to)));
    // The rename itself refuses an existing target, atomically, so a file that
    // appears in between is not replaced either.
    durable::renameNoReplace(from, to);
}

std::vector<folders::ListedFile> listArchive(const WorkPaths& paths, int p) {
    const QString folder = paths.archiveDir(p);
    std::vector<folders::ListedFile> listed;
    for (const QString& name : picturesInOrder(folder))
        listed.push_back({name, folders::entryStatus(inFolder(folder, name)).identity});
    return listed;
}

namespace files {

QByteArray digestOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex();
}

QByteArray digestOf(const char* data, qsizetype size) {
    return QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Sha256).toHex();
}

std::vector<QStringList> readSteps(const QString& path) {
    std::vector<QStringList> steps;
    textfile::LineReader reader(path);
    std::string_view line;
    while (reader.next(line)) {
        const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
        if (text.toUtf8() != QByteArray(line.data(), qsizetype(line.size())))
            reader.fail(line, "is not UTF-8 text");
        steps.push_back(text.split(QLatin1Char('\t')));
    }
    return steps;
}

void writeSteps(const QString& path, const std::vector<QStringList>& steps) {
    textfile::LineWriter w;
    for (const QStringList& step : steps) {
        const QByteArray utf8 = step.join(QLatin1Char('\t')).toUtf8();
        w.line(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    durable::writeAll(path, w.text());
}

}  // namespace files

void writeCheckList(const WorkPaths& paths, const QStringList& names) {
    const QString file = paths.checkListFile();
    folders::refuseLinks(paths.root(), paths.merge());
    textfile::LineWriter out;
    for (const QString& name : names) {
        if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
            throw KemdraError(
                QStringLiteral("Cannot write %1: the name \"%2\" holds a line break")
                    .arg(displayPath(file), QString(name)
                                                .replace(QLatin1Char('\r'), QLatin1Char(' '))
                                                .replace(QLatin1Char('\n'), QLatin1Char(' '))));
        const QByteArray utf8 = name.toUtf8();
        out.line(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    durable::writeAll(file, out.text());
}

namespace {

struct Move {
    QString from, to;  // names within the folder
};

// Every rename that numbers the folder's pictures 1..n, planned against the
// names as they will be at that point, so that a clash is found before the
// first file has moved.
std::vector<Move> planRenumbering(const QString& folder, int p) {
    const QStringList pictures = picturesInOrder(folder);
    QSet<QString> pictureKeys;
    for (const QString& name : pictures) pictureKeys.insert(nameKey(name));
    std::vector<Move> moves;
    QSet<QString> held = pictureKeys;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QString& name = pictures[i];
        const QString target = WorkPaths::archiveName(p, int(i + 1));
        if (name == target) continue;
        const QString key = nameKey(name), targetKey = nameKey(target);
        const bool takenByPicture = targetKey != key && held.contains(targetKey);
        const bool takenByOther =
            !pictureKeys.contains(targetKey) && entryExists(inFolder(folder, target));
        if (takenByPicture || takenByOther)
            throw KemdraError(
                QStringLiteral(
                    "Cannot renumber the archive %1: %2 would take the name %3, which is "
                    "already taken. Nothing was renamed; move the file that does not "
                    "belong to the archive out of the folder.")
                    .arg(displayPath(folder), name, target));
        held.remove(key);
        held.insert(targetKey);
        moves.push_back({name, target});
    }
    return moves;
}

// A plan file: one step a line, "delete<TAB>name" or "rename<TAB>from<TAB>to".
const QString kDelete = QStringLiteral("delete");
const QString kRename = QStringLiteral("rename");
const QString kDone = QStringLiteral("done");

// The archive's pictures as they stand, names and files, in one digest.
QByteArray listingDigest(const WorkPaths& paths, int p) {
    QByteArray all;
    for (const folders::ListedFile& f : listArchive(paths, p))
        all += f.name.toUtf8() + ':' + QByteArray::number(qulonglong(f.identity.device)) + ':' +
               QByteArray::number(qulonglong(f.identity.file)) + ':' +
               QByteArray::number(f.identity.size) + ':' + QByteArray::number(f.identity.modified) +
               '/';
    return files::digestOf(all.constData(), all.size());
}

// The plan of the last deletion, kept once done: "done<TAB><listing digest>".
std::optional<QByteArray> doneDigest(const QString& planFile) {
    if (!QFileInfo(planFile).isFile()) return std::nullopt;
    try {
        const std::vector<QStringList> steps = files::readSteps(planFile);
        if (steps.size() == 1 && steps[0].size() == 2 && steps[0][0] == kDone)
            return steps[0][1].toLatin1();
    } catch (const KemdraError&) {
    }
    return std::nullopt;
}

struct Plan {
    QStringList deletions;
    std::vector<Move> moves;
};

void writePlan(const QString& planFile, const Plan& plan) {
    std::vector<QStringList> steps;
    for (const QString& name : plan.deletions) steps.push_back({kDelete, name});
    for (const Move& m : plan.moves) steps.push_back({kRename, m.from, m.to});
    files::writeSteps(planFile, steps);
}

bool isPictureName(const QString& name) {
    return isPlainFileName(name) && !name.contains(QLatin1Char('\t')) &&
           name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
}

// A plan as Kemdra writes it, or a failure naming the file: every step is
// checked before the first is made, so a plan from elsewhere (or garbled)
// changes nothing. Names are pictures of the archive folder itself; a rename
// goes to a sequence name of the project, never onto its own name, never
// onto a name another step renames to or deletes; every picture the plan
// names that is there is a plain file with no second name, so no step reaches
// through a link or takes a file that is also elsewhere.
Plan readPlan(const QString& planFile, const QString& folder, int p) {
    Plan plan;
    auto refuse = [&](int line, const QString& why) {
        throw KemdraError(
            QStringLiteral("The archive plan %1 is not one Kemdra wrote (line %2: %3); nothing "
                           "was changed in %4. Move the plan out of the folder if the archive "
                           "is as it should be.")
                .arg(displayPath(planFile))
                .arg(line)
                .arg(why, displayPath(folder)));
    };
    const std::vector<QStringList> steps = files::readSteps(planFile);
    QSet<QString> targets, named;
    for (size_t i = 0; i < steps.size(); ++i) {
        const QStringList& f = steps[i];
        const int line = int(i + 1);
        const bool isDelete = f.size() == 2 && f[0] == kDelete;
        const bool isRename = f.size() == 3 && f[0] == kRename;
        if (!isDelete && !isRename) refuse(line, QStringLiteral("no step of an archive plan"));
        for (qsizetype k = 1; k < f.size(); ++k)
            if (!isPictureName(f[k]))
                refuse(line, QStringLiteral("\"%1\" is no picture name").arg(f[k]));
        if (isRename) {
            const std::optional<std::int64_t> k = sequenceNumber(f[2]);
            if (!k || *k < 1 || *k > std::numeric_limits<int>::max() ||
                f[2] != WorkPaths::archiveName(p, int(*k)))
                refuse(line, QStringLiteral("%1 is no name of the archive's sequence").arg(f[2]));
            if (nameKey(f[1]) == nameKey(f[2]))
                refuse(line, QStringLiteral("%1 is renamed onto itself").arg(f[1]));
            if (targets.contains(nameKey(f[2])))
                refuse(line, QStringLiteral("%1 is the target of two renames").arg(f[2]));
            targets.insert(nameKey(f[2]));
            plan.moves.push_back({f[1], f[2]});
        } else {
            plan.deletions << f[1];
        }
        for (qsizetype k = 1; k < f.size(); ++k) named.insert(f[k]);
    }
    for (const QString& name : plan.deletions)
        if (targets.contains(nameKey(name)))
            refuse(0, QStringLiteral("%1 is both deleted and renamed to").arg(name));
    for (const QString& name : named) {
        const folders::EntryStatus st = folders::entryStatus(inFolder(folder, name));
        if (!st.exists) continue;
        if (!st.regular)
            refuse(0, QStringLiteral("%1 is not a plain file (a link or a folder)").arg(name));
        if (st.links != 1)
            refuse(0, QStringLiteral("%1 has %2 names on the disk").arg(name).arg(st.links));
    }
    return plan;
}

// Carries out a plan, as far as it has not been carried out yet, so that each
// step is safe to repeat after a crash, and returns what it did. A name to be
// deleted that is gone was deleted already. The renames run in sequence order
// and move each picture once, down to a name that was free when the plan was
// made; so a rename whose source is gone was made, and one whose target
// stands was made too (its source may since have been taken by the next
// rename).
QStringList carryOut(const QString& folder, const Plan& plan) {
    QStringList done;
    for (const QString& name : plan.deletions) {
        const QString path = inFolder(folder, name);
        if (!entryExists(path) || QFileInfo(path).isDir()) continue;
        durable::removeFile(path);
        done << QStringLiteral("%1 deleted").arg(name);
    }
    for (const Move& m : plan.moves) {
        const QString from = inFolder(folder, m.from), to = inFolder(folder, m.to);
        if (!entryExists(from) || entryExists(to)) continue;
        renameNoReplace(from, to);
        done << QStringLiteral("%1 renamed %2").arg(m.from, m.to);
    }
    return done;
}

bool numberedOneToN(const QStringList& pictures, int p) {
    for (qsizetype i = 0; i < pictures.size(); ++i)
        if (pictures[i] != WorkPaths::archiveName(p, int(i + 1))) return false;
    return true;
}

// The names of the check list, each once, that can name a picture of the folder.
QStringList checkListNames(const WorkPaths& paths) {
    // The reader takes the whole file at once, so it is closed again before the
    // first deletion and can be written anew by the next "Delete selected".
    // A name is a few dozen bytes: a megabyte holds tens of thousands of them,
    // more than any archive, and anything larger is refused before it is read.
    constexpr std::int64_t kCheckListBytes = 1 << 20;
    QStringList names;
    textfile::LineReader reader(paths.checkListFile(), kCheckListBytes);
    std::string_view line;
    while (reader.next(line)) {
        const QString name = QString::fromUtf8(line.data(), qsizetype(line.size()));
        if (isPlainFileName(name) && !name.contains(QLatin1Char('\t')) && !names.contains(name))
            names << name;
    }
    return names;
}

}  // namespace

QStringList deleteListed(const WorkPaths& paths, int p,
                         const std::vector<folders::ListedFile>& shown) {
    const QString folder = paths.archiveDir(p);
    const QString planFile = paths.archivePlan(p);
    folders::refuseLinks(paths.root(), folder);

    // What each ticked name stood for, before anything moves: a repair below
    // may renumber the archive, and an old name must never reach the picture
    // that now bears it.
    std::vector<folders::ListedFile> wanted;
    for (const QString& name : checkListNames(paths)) {
        if (!shown.empty()) {
            const auto it =
                std::find_if(shown.begin(), shown.end(),
                             [&](const folders::ListedFile& f) { return f.name == name; });
            if (it != shown.end()) wanted.push_back(*it);
            continue;
        }
        const folders::EntryStatus st = folders::entryStatus(inFolder(folder, name));
        if (st.regular) wanted.push_back({name, st.identity});
    }

    QStringList notes = heal(paths, p);

    Plan plan;
    const std::vector<folders::ListedFile> now = listArchive(paths, p);
    for (const folders::ListedFile& w : wanted) {
        const auto it = std::find_if(now.begin(), now.end(), [&](const folders::ListedFile& f) {
            return f.identity == w.identity;
        });
        if (it == now.end())
            notes << QStringLiteral(
                         "%1 is no longer in the archive %2: nothing was deleted for it.")
                         .arg(w.name, displayPath(folder));
        else
            plan.deletions << it->name;
    }
    if (!plan.deletions.isEmpty()) {
        writePlan(planFile, plan);
        const QString first = inFolder(folder, plan.deletions.front());
        try {
            carryOut(folder, plan);
        } catch (const KemdraError&) {
            // Nothing deleted yet: no plan is left to finish, the archive is as
            // it was, and a new "Delete selected" starts afresh.
            if (entryExists(first)) durable::removeFile(planFile);
            throw;
        }
    }
    // Should the renumbering fail (a file from outside in the way, the folder
    // unreadable), the plan of the deletions stays: the next run finishes it
    // and closes the gaps once it can.
    plan = {{}, planRenumbering(folder, p)};
    if (!plan.moves.empty()) {
        writePlan(planFile, plan);
        carryOut(folder, plan);
    }
    // The plan stays, done, with what the archive holds after it: the same
    // deletion given again by a run that could not tell whether the last one
    // got through is found out (repeatsLastDeletion).
    files::writeSteps(planFile, {{kDone, QString::fromLatin1(listingDigest(paths, p))}});
    return notes;
}

bool deletionInterrupted(const WorkPaths& paths, int p) {
    const QString planFile = paths.archivePlan(p);
    return folders::entryStatus(planFile).exists && !doneDigest(planFile);
}

bool repeatsLastDeletion(const WorkPaths& paths, int p, const QStringList& names) {
    const std::optional<QByteArray> done = doneDigest(paths.archivePlan(p));
    if (!done || *done != listingDigest(paths, p)) return false;
    try {
        return checkListNames(paths) == names;
    } catch (const KemdraError&) {
        return false;
    }
}

void forgetLastDeletion(const WorkPaths& paths, int p) {
    if (doneDigest(paths.archivePlan(p))) durable::removeFile(paths.archivePlan(p));
}

QStringList heal(const WorkPaths& paths, int p) {
    const QString folder = paths.archiveDir(p);
    const QString planFile = paths.archivePlan(p);
    folders::refuseLinks(paths.root(), folder);
    QStringList notes = finishArchiving(paths, p);
    if (doneDigest(planFile)) {
        // The record of the last deletion, which was finished.
    } else if (QFileInfo(planFile).isFile()) {
        const QStringList done = carryOut(folder, readPlan(planFile, folder, p));
        durable::removeFile(planFile);
        notes << QStringLiteral("An interrupted \"Delete selected\" in %1 was finished%2")
                     .arg(displayPath(folder),
                          done.isEmpty() ? QStringLiteral(".")
                                         : QStringLiteral(": ") + done.join(QStringLiteral(", ")) +
                                               QLatin1Char('.'));
    } else if (entryExists(planFile)) {
        throw KemdraError(QStringLiteral("The archive plan %1 is not a file; nothing was changed "
                                         "in %2. Move it out of the folder.")
                              .arg(displayPath(planFile), displayPath(folder)));
    }
    if (!QFileInfo(folder).isDir()) return notes;
    folders::removeTemporaries(folder);
    if (numberedOneToN(picturesInOrder(folder), p)) return notes;
    std::vector<Move> moves;
    try {
        moves = planRenumbering(folder, p);
    } catch (const KemdraError&) {
        return notes;  // files from outside are in the way; the command says so
    }
    const QStringList done = carryOut(folder, {{}, moves});
    if (!done.isEmpty())
        notes << QStringLiteral("The archive %1 had a gap in its numbering, closed: %2.")
                     .arg(displayPath(folder), done.join(QStringLiteral(", ")));
    return notes;
}

QStringList finishInterrupted(const WorkPaths& paths) {
    QStringList notes;
    if (!QFileInfo(paths.out()).isDir()) return notes;
    QList<int> projects;
    try {
        // Folders too: a folder in a plan's place is said, not passed over.
        for (const QString& name : QDir(paths.out())
                                       .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                                  QDir::Hidden | QDir::System)) {
            const QString stem = QFileInfo(name).completeBaseName();
            const QString suffix = QFileInfo(name).suffix();
            std::int32_t p = 0;
            if ((suffix != QLatin1String("plan") && suffix != QLatin1String("journal")) ||
                !NumberFormat::parseInt(stem.toStdString(), p) || stem != QString::number(p))
                continue;
            if (!projects.contains(p)) projects << p;
        }
    } catch (const KemdraError& e) {
        return {QString::fromUtf8(e.what())};
    }
    for (int p : projects) {
        try {
            notes << heal(paths, p);
        } catch (const KemdraError& e) {
            notes << QString::fromUtf8(e.what());
        }
    }
    return notes;
}

}  // namespace archive
