#include "archive/archive_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_files.h"
#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "fs/platform.h"
#include "records/number_format.h"
#include "records/sha256.h"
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
    return fs::kNamesIgnoreCase ? name.toCaseFolded() : name;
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
    if (QFileInfo(folder).isDir()) files::requireOwnEntries(folder);
    for (const QString& name : picturesInOrder(folder))
        listed.push_back({name, folders::entryStatus(inFolder(folder, name)).identity});
    return listed;
}

namespace files {

QByteArray digestOf(const QString& path) {
    // Only a plain file is read: a pipe under a picture's name would never end.
    if (!folders::entryStatus(path).regular) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    Sha256 hash;
    std::string piece(std::size_t(1) << 16, '\0');
    for (;;) {
        const qint64 n = f.read(piece.data(), qint64(piece.size()));
        if (n < 0) return {};
        if (n == 0) break;
        hash.add(piece.data(), std::size_t(n));
    }
    return hash.hex();
}

QByteArray digestOf(const char* data, qsizetype size) {
    Sha256 hash;
    hash.add(data, std::size_t(size));
    return hash.hex();
}

std::vector<QStringList> readSteps(const QString& path, std::int64_t maxBytes) {
    std::vector<QStringList> steps;
    textfile::LineReader reader(path, maxBytes);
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

namespace {

const QString kCheck = QStringLiteral("check");

QString checkOf(const WorkPaths& paths, const std::vector<QStringList>& steps) {
    // The work root by its path as the system resolves it: the same root
    // reached by another spelling binds alike, another root never.
    QString root = QFileInfo(paths.root()).canonicalFilePath();
    if (root.isEmpty()) root = QFileInfo(paths.root()).absoluteFilePath();
    QByteArray all = "Kemdra archive file\n" + root.toUtf8() + '\n';
    for (const QStringList& step : steps) all += step.join(QLatin1Char('\t')).toUtf8() + '\n';
    return QString::fromLatin1(digestOf(all.constData(), all.size()));
}

}  // namespace

void writeChecked(const WorkPaths& paths, const QString& path, std::vector<QStringList> steps) {
    const QString check = checkOf(paths, steps);
    steps.push_back({kCheck, check});
    writeSteps(path, steps);
}

std::optional<std::vector<QStringList>> readChecked(const WorkPaths& paths, const QString& path,
                                                    std::int64_t maxBytes) {
    std::vector<QStringList> steps = readSteps(path, maxBytes);
    if (steps.empty() || steps.back().size() != 2 || steps.back()[0] != kCheck) return std::nullopt;
    const QString check = steps.back()[1];
    steps.pop_back();
    if (check != checkOf(paths, steps)) return std::nullopt;
    return steps;
}

QString identityText(const folders::FileIdentity& id) {
    return QStringLiteral("%1:%2:%3:%4")
        .arg(qulonglong(id.device))
        .arg(qulonglong(id.file))
        .arg(qlonglong(id.size))
        .arg(qlonglong(id.modified));
}

void requirePlainFile(const WorkPaths& paths, const QString& path) {
    folders::refuseLinks(paths.root(), QFileInfo(path).absolutePath());
    const folders::EntryStatus st = folders::entryStatus(path);
    if (st.link)
        throw KemdraError(QStringLiteral("%1 is a symbolic link; Kemdra archives only files of "
                                         "its own, never a file elsewhere. Nothing was changed; "
                                         "move the link out of the folder and merge again.")
                              .arg(displayPath(path)));
    if (st.exists && !st.regular)
        throw KemdraError(QStringLiteral("%1 is not a plain file (a link, a folder, a pipe or a "
                                         "device); Kemdra reads only files of its own there. "
                                         "Move it out of the folder.")
                              .arg(displayPath(path)));
}

void requireOwnEntries(const QString& folder) {
    for (const QString& name : folders::files(folder)) {
        const folders::EntryStatus st = folders::entryStatus(inFolder(folder, name));
        if (!st.exists || st.regular) continue;
        throw KemdraError(
            QStringLiteral("%1 is %2, not a picture of the archive: the archive holds its own "
                           "pictures only. Nothing was changed; move it out of the folder.")
                .arg(displayPath(inFolder(folder, name)),
                     st.link ? QStringLiteral("a symbolic link")
                             : QStringLiteral("no plain file (a pipe or a device)")));
    }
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

struct PlannedMove {
    QString from, to;  // names within the folder
};

// Every rename that numbers the pictures 1..n, in order, planned against the
// names as they will be at that point, so that a clash is found before the
// first file has moved. Pictures are the folder's as listed, less the names
// in leaving (deleted first).
std::vector<PlannedMove> planRenumbering(const QString& folder, int p,
                                         const std::vector<folders::ListedFile>& listed,
                                         const QSet<QString>& leaving = {}) {
    QStringList pictures;
    for (const folders::ListedFile& f : listed)
        if (!leaving.contains(f.name)) pictures << f.name;
    QSet<QString> pictureKeys;
    for (const QString& name : pictures) pictureKeys.insert(nameKey(name));
    std::vector<PlannedMove> moves;
    QSet<QString> held = pictureKeys;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QString& name = pictures[i];
        const QString target = WorkPaths::archiveName(p, int(i + 1));
        if (name == target) continue;
        const QString key = nameKey(name), targetKey = nameKey(target);
        const bool takenByPicture = targetKey != key && held.contains(targetKey);
        const bool takenByOther = !pictureKeys.contains(targetKey) && !leaving.contains(target) &&
                                  entryExists(inFolder(folder, target));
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

// A plan, written whole before its first step and checked whole before any
// step is made (a later run finishes it):
//   plan     <project>
//   have     <name>  <identity>              every picture of the archive then
//   want     <name>  <identity>              the pictures the operator chose
//   delete   <name>  <identity>  <SHA-256>
//   rename   <from>  <to>  <identity>
//   done     <digest of the archive after>   once every step is made
//   check    <SHA-256 over the work root and the lines above>
// Every step names its picture by its identity as well as its name, so that a
// step is made to that very file or to none: a name that has since come to
// stand for another file is never deleted or moved. A plan that is done stays
// as the record of the last change, with what the operator chose: the same
// command given again, by someone who could not know that it got through, is
// recognised.
const QString kPlan = QStringLiteral("plan");
const QString kHave = QStringLiteral("have");
const QString kWant = QStringLiteral("want");
const QString kDelete = QStringLiteral("delete");
const QString kRename = QStringLiteral("rename");
const QString kDone = QStringLiteral("done");

struct PlanStep {
    QString name, to;  // to: a rename's target
    QString identity;
    QByteArray digest;  // a deletion's: the content the operator chose
};

struct Plan {
    int project = 0;
    std::vector<PlanStep> have, want, deletions, renames;
    QByteArray done;  // the archive's digest once done; empty while pending
};

// A plan file may name every picture a few times over; the bound keeps a
// garbled or hostile file from being read into memory whole.
std::int64_t planBound(const QString& folder) {
    int pictures = 0;
    try {
        if (QFileInfo(folder).isDir()) pictures = folders::countFiles(folder);
    } catch (const KemdraError&) {
    }
    return std::int64_t(pictures + 64) * 4096;
}

// The archive's pictures as they stand, names and files, in one digest.
QByteArray listingDigest(const std::vector<folders::ListedFile>& listed) {
    QByteArray all;
    for (const folders::ListedFile& f : listed)
        all += f.name.toUtf8() + ':' + files::identityText(f.identity).toLatin1() + '/';
    return files::digestOf(all.constData(), all.size());
}

std::vector<QStringList> planLines(const Plan& plan) {
    std::vector<QStringList> lines{{kPlan, QString::number(plan.project)}};
    for (const PlanStep& s : plan.have) lines.push_back({kHave, s.name, s.identity});
    for (const PlanStep& s : plan.want) lines.push_back({kWant, s.name, s.identity});
    for (const PlanStep& s : plan.deletions)
        lines.push_back({kDelete, s.name, s.identity, QString::fromLatin1(s.digest)});
    for (const PlanStep& s : plan.renames) lines.push_back({kRename, s.name, s.to, s.identity});
    if (!plan.done.isEmpty()) lines.push_back({kDone, QString::fromLatin1(plan.done)});
    return lines;
}

bool isPictureName(const QString& name) {
    return isPlainFileName(name) && !name.contains(QLatin1Char('\t')) &&
           name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
}

bool isHex(const QString& text, qsizetype size) {
    return text.size() == size && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                      (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

bool isIdentity(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        bool ok = false;
        part.toLongLong(&ok);
        if (!ok && (part.toULongLong(&ok), !ok)) return false;
    }
    return true;
}

[[noreturn]] void refusePlan(const QString& planFile, const QString& folder, const QString& why) {
    throw KemdraError(QStringLiteral("The archive plan %1 is not one Kemdra wrote (%2); nothing "
                                     "was changed in %3. Move the plan out of the folder if the "
                                     "archive is as it should be.")
                          .arg(displayPath(planFile), why, displayPath(folder)));
}

// The plan file as Kemdra wrote it for this work root and project, or nothing
// when there is none. A plan with no fitting check, or of a shape Kemdra never
// writes, is refused naming it (what is done, too: the record of a change that
// is not this archive's would mistake another command for a repeat).
std::optional<Plan> readPlanFile(const WorkPaths& paths, int p) {
    const QString planFile = paths.archivePlan(p);
    const QString folder = paths.archiveDir(p);
    const folders::EntryStatus st = folders::entryStatus(planFile);
    if (!st.exists) return std::nullopt;
    if (!st.regular)
        throw KemdraError(QStringLiteral("The archive plan %1 is not a file (a link, a folder or "
                                         "a pipe); nothing was changed in %2. Move it out of the "
                                         "folder.")
                              .arg(displayPath(planFile), displayPath(folder)));
    const std::int64_t bound = planBound(folder);
    // The record an earlier Kemdra kept of its last deletion, done, before
    // plans were checked: it asks for nothing.
    if (const std::vector<QStringList> old = files::readSteps(planFile, bound);
        old.size() == 1 && old[0].size() == 2 && old[0][0] == kDone && isHex(old[0][1], 64))
        return std::nullopt;
    const std::optional<std::vector<QStringList>> lines =
        files::readChecked(paths, planFile, bound);
    if (!lines) refusePlan(planFile, folder, QStringLiteral("its check does not fit"));
    Plan plan;
    plan.project = p;
    const auto& l = *lines;
    const QStringList head{kPlan, QString::number(p)};
    if (l.empty() || l[0] != head)
        refusePlan(planFile, folder, QStringLiteral("it is no plan of project %1").arg(p));
    for (size_t i = 1; i < l.size(); ++i) {
        const QStringList& f = l[i];
        const QString& kind = f[0];
        if (kind == kDone && f.size() == 2 && isHex(f[1], 64) && i + 1 == l.size()) {
            plan.done = f[1].toLatin1();
            continue;
        }
        const bool shaped = ((kind == kHave || kind == kWant) && f.size() == 3) ||
                            (kind == kDelete && f.size() == 4 && isHex(f[3], 64)) ||
                            (kind == kRename && f.size() == 4);
        if (!shaped || !isIdentity(kind == kRename ? f[3] : f[2]))
            refusePlan(planFile, folder, QStringLiteral("line %1 is no step of a plan").arg(i + 1));
        for (qsizetype k = 1; k < (kind == kRename ? 3 : 2); ++k)
            if (!isPictureName(f[k]))
                refusePlan(planFile, folder, QStringLiteral("\"%1\" is no picture name").arg(f[k]));
        if (kind == kHave) plan.have.push_back({f[1], {}, f[2], {}});
        if (kind == kWant) plan.want.push_back({f[1], {}, f[2], {}});
        if (kind == kDelete) plan.deletions.push_back({f[1], {}, f[2], f[3].toLatin1()});
        if (kind == kRename) {
            const std::optional<std::int64_t> k = sequenceNumber(f[2]);
            if (!k || *k < 1 || *k > std::numeric_limits<int>::max() ||
                f[2] != WorkPaths::archiveName(p, int(*k)))
                refusePlan(planFile, folder,
                           QStringLiteral("%1 is no name of the archive's sequence").arg(f[2]));
            plan.renames.push_back({f[1], f[2], f[3], {}});
        }
    }
    return plan;
}

// Every picture the archive holds now must be one the plan saw, by its
// identity (links and pipes are refused before): then no step can reach a
// file from elsewhere, a copy restored from a backup, or a file dropped in
// since.
void requireFilesOfPlan(const WorkPaths& paths, int p, const Plan& plan) {
    const QString folder = paths.archiveDir(p);
    QSet<QString> known;
    for (const PlanStep& s : plan.have) known.insert(s.identity);
    for (const folders::ListedFile& f : listArchive(paths, p)) {
        if (!known.contains(files::identityText(f.identity)))
            refusePlan(paths.archivePlan(p), folder,
                       QStringLiteral("%1 is no picture it was made for").arg(f.name));
    }
}

// The identity of the file under a name of the folder; empty when none.
QString identityAt(const QString& folder, const QString& name) {
    const folders::EntryStatus st = folders::entryStatus(inFolder(folder, name));
    return st.regular ? files::identityText(st.identity) : QString();
}

// Makes the steps of a plan that are not made yet, each to the file it names
// and to no other, so that each is safe to repeat after a crash; returns what
// it did. A deletion whose file no longer bears its name was made; a rename
// whose file bears its target name was made, and one whose file is under
// neither name is passed over (the file left the archive by other means).
QStringList carryOut(const QString& folder, const Plan& plan) {
    QStringList done;
    for (const PlanStep& s : plan.deletions) {
        if (identityAt(folder, s.name) != s.identity) continue;
        durable::removeFile(inFolder(folder, s.name));
        done << QStringLiteral("%1 deleted").arg(s.name);
    }
    for (const PlanStep& s : plan.renames) {
        if (identityAt(folder, s.to) == s.identity) continue;
        if (identityAt(folder, s.name) != s.identity) continue;
        renameNoReplace(inFolder(folder, s.name), inFolder(folder, s.to));
        done << QStringLiteral("%1 renamed %2").arg(s.name, s.to);
    }
    return done;
}

// Writes the plan, makes its steps and marks it done.
QStringList runPlan(const WorkPaths& paths, int p, Plan plan) {
    const QString folder = paths.archiveDir(p);
    const QString planFile = paths.archivePlan(p);
    files::writeChecked(paths, planFile, planLines(plan));
    QStringList done;
    try {
        done = carryOut(folder, plan);
    } catch (const KemdraError&) {
        // Nothing changed yet: no plan is left to finish, the archive is as it
        // was, and the command given again starts afresh.
        bool untouched = true;
        for (const PlanStep& s : plan.deletions)
            untouched = untouched && identityAt(folder, s.name) == s.identity;
        for (const PlanStep& s : plan.renames)
            untouched = untouched && identityAt(folder, s.name) == s.identity;
        if (untouched) durable::removeFile(planFile);
        throw;
    }
    plan.done = listingDigest(listArchive(paths, p));
    files::writeChecked(paths, planFile, planLines(plan));
    return done;
}

Plan newPlan(int p, const std::vector<folders::ListedFile>& listed) {
    Plan plan;
    plan.project = p;
    for (const folders::ListedFile& f : listed)
        plan.have.push_back({f.name, {}, files::identityText(f.identity), {}});
    return plan;
}

void addRenames(Plan& plan, const std::vector<PlannedMove>& moves,
                const std::vector<folders::ListedFile>& listed) {
    for (const PlannedMove& m : moves) {
        const auto it =
            std::find_if(listed.begin(), listed.end(),
                         [&](const folders::ListedFile& f) { return f.name == m.from; });
        plan.renames.push_back({m.from, m.to, files::identityText(it->identity), {}});
    }
}

bool numberedOneToN(const std::vector<folders::ListedFile>& listed, int p) {
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].name != WorkPaths::archiveName(p, int(i + 1))) return false;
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

QStringList namesOf(const std::vector<PlanStep>& steps) {
    QStringList names;
    for (const PlanStep& s : steps) names << s.name;
    return names;
}

// Finishes a deletion that a kill or a failure interrupted, from its plan.
QStringList finishPlan(const WorkPaths& paths, int p, Plan plan) {
    const QString folder = paths.archiveDir(p);
    requireFilesOfPlan(paths, p, plan);
    const QStringList done = carryOut(folder, plan);
    plan.done = listingDigest(listArchive(paths, p));
    files::writeChecked(paths, paths.archivePlan(p), planLines(plan));
    return {QStringLiteral("An interrupted change of the archive %1 was finished%2")
                .arg(displayPath(folder), done.isEmpty() ? QStringLiteral(".")
                                                         : QStringLiteral(": ") +
                                                               done.join(QStringLiteral(", ")) +
                                                               QLatin1Char('.'))};
}

// What finishes an interrupted archiving or deletion, and clears the
// temporaries of an interrupted copy; no picture is renumbered.
QStringList finishPending(const WorkPaths& paths, int p) {
    const QString folder = paths.archiveDir(p);
    folders::refuseLinks(paths.root(), folder);
    if (QFileInfo(folder).isDir()) files::requireOwnEntries(folder);
    QStringList notes = finishArchiving(paths, p);
    if (const std::optional<Plan> plan = readPlanFile(paths, p); plan && plan->done.isEmpty())
        notes << finishPlan(paths, p, *plan);
    if (QFileInfo(folder).isDir()) folders::removeTemporaries(folder);
    return notes;
}

}  // namespace

QStringList deleteListed(const WorkPaths& paths, int p,
                         const std::vector<folders::ListedFile>& shown) {
    const QString folder = paths.archiveDir(p);
    folders::refuseLinks(paths.root(), folder);
    files::requireOwnRecords(paths, p);

    // What each ticked name stood for, before anything moves: finishing an
    // interrupted change may renumber the archive, and an old name must never
    // reach the picture that now bears it.
    const QStringList names = checkListNames(paths);
    std::vector<folders::ListedFile> wanted;
    for (const QString& name : names) {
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

    // The same deletion given again after a run that was stopped part-way: the
    // plan it wrote is finished, and that is all it asked for.
    const std::optional<Plan> pending = readPlanFile(paths, p);
    const bool sameAsPending =
        pending && pending->done.isEmpty() && !names.isEmpty() && namesOf(pending->want) == names;
    QStringList notes = finishPending(paths, p);
    if (sameAsPending) {
        notes << QStringLiteral(
                     "The deletion of %1 had been stopped part-way and is now "
                     "finished; nothing more was deleted.")
                     .arg(names.join(QStringLiteral(", ")));
        pruneDrawnRecords(paths, p);
        return notes;
    }

    const std::vector<folders::ListedFile> now = listArchive(paths, p);
    Plan plan = newPlan(p, now);
    QSet<QString> leaving;
    for (const folders::ListedFile& w : wanted) {
        const auto it = std::find_if(now.begin(), now.end(), [&](const folders::ListedFile& f) {
            return f.identity == w.identity;
        });
        plan.want.push_back({w.name, {}, files::identityText(w.identity), {}});
        if (it == now.end()) {
            notes << QStringLiteral(
                         "%1 is no longer in the archive %2: nothing was deleted for it.")
                         .arg(w.name, displayPath(folder));
            continue;
        }
        const QByteArray digest = files::digestOf(inFolder(folder, it->name));
        plan.deletions.push_back({it->name, {}, files::identityText(it->identity), digest});
        leaving.insert(it->name);
    }
    // The gaps left by the deletions, and any gap made by hand before, are
    // closed in the same plan: a run stopped at any step leaves a plan that
    // names every picture by its file, whatever numbers have moved.
    std::vector<PlannedMove> moves;
    std::optional<QString> clash;
    try {
        moves = planRenumbering(folder, p, now, leaving);
    } catch (const KemdraError& e) {
        // A file from outside is in the way of the renumbering: the deletions
        // go on, the gaps stay, and the command then says what is in the way.
        if (plan.deletions.empty()) throw;
        clash = QString::fromUtf8(e.what());
    }
    addRenames(plan, moves, now);
    if (plan.deletions.empty() && plan.renames.empty()) {
        pruneDrawnRecords(paths, p);
        return notes;
    }
    const bool gap = !numberedOneToN(now, p);
    const QStringList done = runPlan(paths, p, plan);
    // The records of the pictures deleted go once the plan is done; the
    // records of the others are keyed by content, and stay as they are.
    pruneDrawnRecords(paths, p);
    if (clash) throw KemdraError(*clash);
    if (gap)
        notes << QStringLiteral(
                     "The archive %1 had a gap in its numbering, closed with the "
                     "deletion: %2.")
                     .arg(displayPath(folder), done.join(QStringLiteral(", ")));
    return notes;
}

bool deletionInterrupted(const WorkPaths& paths, int p) {
    try {
        const std::optional<Plan> plan = readPlanFile(paths, p);
        return plan && plan->done.isEmpty();
    } catch (const KemdraError&) {
        // A plan that is not Kemdra's is in the way: the command says so.
        return true;
    }
}

std::optional<QStringList> interruptedDeletion(const WorkPaths& paths, int p) {
    try {
        const std::optional<Plan> plan = readPlanFile(paths, p);
        if (plan && plan->done.isEmpty()) return namesOf(plan->want);
    } catch (const KemdraError&) {
    }
    return std::nullopt;
}

bool repeatsLastDeletion(const WorkPaths& paths, int p, const QStringList& names) {
    try {
        const std::optional<Plan> plan = readPlanFile(paths, p);
        if (!plan || plan->done.isEmpty() || plan->done != listingDigest(listArchive(paths, p)))
            return false;
        return !names.isEmpty() && namesOf(plan->want) == names;
    } catch (const KemdraError&) {
        return false;
    }
}

QStringList heal(const WorkPaths& paths, int p) {
    const QString folder = paths.archiveDir(p);
    QStringList notes = finishPending(paths, p);
    if (!QFileInfo(folder).isDir()) return notes;
    const std::vector<folders::ListedFile> now = listArchive(paths, p);
    if (numberedOneToN(now, p)) return notes;
    std::vector<PlannedMove> moves;
    try {
        moves = planRenumbering(folder, p, now);
    } catch (const KemdraError&) {
        return notes;  // files from outside are in the way; the command says so
    }
    // Closing a gap renames pictures: under a plan like any deletion, so that a
    // run stopped half way leaves names that a later run can still tell apart.
    Plan plan = newPlan(p, now);
    addRenames(plan, moves, now);
    const QStringList done = runPlan(paths, p, plan);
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
    // Only what was interrupted is finished here; gaps are closed by the
    // archive's own commands, under their plans, so that a number a command
    // is given still means the picture it meant when the command was given.
    for (int p : projects) {
        try {
            notes << finishPending(paths, p);
        } catch (const KemdraError& e) {
            notes << QString::fromUtf8(e.what());
        }
    }
    return notes;
}

}  // namespace archive
