#include "archive_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "folder_ops.h"
#include "kemdra_error.h"
#include "number_format.h"
#include "survey_track.h"
#include "text_file.h"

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

QString inFolder(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

void replaceArchivedCsv(const WorkPaths& paths, int p) {
    const QString corner = paths.cornerCsv(p);
    const QString archived = paths.archivedCsv(p);
    if (!QFileInfo(corner).isFile())
        throw KemdraError(
            QStringLiteral("Cannot archive the corner CSV: %1 does not exist; %2 is kept as it was")
                .arg(displayPath(corner), displayPath(archived)));
    // writeAll goes through a temporary file in Out/ that takes the archived
    // CSV's name only when written whole, so the old one is never lost first.
    textfile::writeAll(archived, textfile::readAll(corner));
}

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
    folders::renameNoReplace(from, to);
}

QString archiveMergedPicture(const WorkPaths& paths, int p) {
    const QString merged = paths.mergedPicture(p);
    if (!QFileInfo(merged).isFile())
        throw KemdraError(QStringLiteral("Cannot archive: the merged picture %1 does not exist")
                              .arg(displayPath(merged)));
    // The survey is read before the archive changes, so that a position file
    // that cannot be read leaves the archive as it was.
    const SurveyTrack track = SurveyTrack::read(paths, p);

    const QString folder = paths.archiveDir(p);
    folders::refuseLinks(paths.root(), folder);
    folders::create(folder);
    // A crash in an earlier run may have left the archive with gaps or a plan
    // half carried out; the next number is only right once it is whole again.
    heal(paths, p);
    // Every file counts, whatever its name: the folder holds the archive alone.
    const int k = folders::countFiles(folder) + 1;
    const QString name = WorkPaths::archiveName(p, k);
    folders::copyNoReplace(merged, inFolder(folder, name));

    replaceArchivedCsv(paths, p);
    track.write(paths.archivedTrack(p), SurveyTrack::Format::GeoJson);

    const QString pictout = paths.pictout();
    folders::refuseLinks(paths.root(), pictout);
    for (const QString& picture : picturesInOrder(folder))
        folders::copyNoReplace(inFolder(folder, picture), inFolder(pictout, picture));
    return name;
}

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
    textfile::writeAll(file, out.text());
}

void removeListed(const QString& folder, const QString& checkList) {
    // The reader takes the whole file at once, so it is closed again before the
    // first deletion and can be written anew by the next "Delete selected".
    textfile::LineReader reader(checkList);
    std::string_view line;
    while (reader.next(line)) {
        const QString name = QString::fromUtf8(line.data(), qsizetype(line.size()));
        if (!isPlainFileName(name)) continue;
        const QString path = inFolder(folder, name);
        const QFileInfo info(path);
        if (info.isDir() || !entryExists(path)) continue;
        folders::removeFile(path);
    }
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
const char* const kDelete = "delete";
const char* const kRename = "rename";

void writePlan(const QString& planFile, const QStringList& deletions,
               const std::vector<Move>& moves) {
    textfile::LineWriter w;
    auto add = [&w](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        w.line(std::string_view(utf8.constData(), size_t(utf8.size())));
    };
    for (const QString& name : deletions) add(QLatin1String(kDelete) + QLatin1Char('\t') + name);
    for (const Move& m : moves)
        add(QLatin1String(kRename) + QLatin1Char('\t') + m.from + QLatin1Char('\t') + m.to);
    textfile::writeAll(planFile, w.text());
}

// Carries out a plan, as far as it has not been carried out yet, so that each
// step is safe to repeat after a crash. A name to be deleted that is gone was
// deleted already. The renames run in sequence order and move each picture
// once, down to a name that was free when the plan was made; so a rename whose
// source is gone was made, and one whose target stands was made too (its
// source may since have been taken by the next rename). Where both names hold
// the one file, a rename by link was cut short between them: the old name goes.
void carryOut(const QString& folder, const QStringList& deletions, const std::vector<Move>& moves) {
    for (const QString& name : deletions) {
        const QString path = inFolder(folder, name);
        if (entryExists(path) && !QFileInfo(path).isDir()) folders::removeFile(path);
    }
    for (const Move& m : moves) {
        const QString from = inFolder(folder, m.from), to = inFolder(folder, m.to);
        if (!entryExists(from)) continue;
        if (entryExists(to)) {
            std::error_code ec;
            if (std::filesystem::equivalent(QFile::encodeName(from).toStdString(),
                                            QFile::encodeName(to).toStdString(), ec))
                folders::removeFile(from);
            continue;
        }
        renameNoReplace(from, to);
    }
}

void readPlan(const QString& planFile, QStringList& deletions, std::vector<Move>& moves) {
    textfile::LineReader reader(planFile);
    std::string_view line;
    while (reader.next(line)) {
        const QStringList parts =
            QString::fromUtf8(line.data(), qsizetype(line.size())).split(QLatin1Char('\t'));
        const bool names = std::all_of(parts.begin() + 1, parts.end(), isPlainFileName);
        if (parts.size() == 2 && parts[0] == QLatin1String(kDelete) && names)
            deletions << parts[1];
        else if (parts.size() == 3 && parts[0] == QLatin1String(kRename) && names)
            moves.push_back({parts[1], parts[2]});
        else
            reader.fail(line, "is no step of an archive plan");
    }
}

bool numberedOneToN(const QStringList& pictures, int p) {
    for (qsizetype i = 0; i < pictures.size(); ++i)
        if (pictures[i] != WorkPaths::archiveName(p, int(i + 1))) return false;
    return true;
}

}  // namespace

void renumber(const QString& folder, int p) {
    for (const Move& m : planRenumbering(folder, p))
        renameNoReplace(inFolder(folder, m.from), inFolder(folder, m.to));
}

void deleteListed(const WorkPaths& paths, int p) {
    const QString folder = paths.archiveDir(p);
    const QString planFile = paths.archivePlan(p);
    folders::refuseLinks(paths.root(), folder);
    heal(paths, p);

    // The reader takes the whole file at once, so it is closed again before the
    // first deletion and can be written anew by the next "Delete selected".
    QStringList deletions;
    {
        textfile::LineReader reader(paths.checkListFile());
        std::string_view line;
        while (reader.next(line)) {
            const QString name = QString::fromUtf8(line.data(), qsizetype(line.size()));
            if (!isPlainFileName(name) || name.contains(QLatin1Char('\t'))) continue;
            const QString path = inFolder(folder, name);
            if (QFileInfo(path).isDir() || !entryExists(path) || deletions.contains(name)) continue;
            deletions << name;
        }
    }
    if (!deletions.isEmpty()) {
        writePlan(planFile, deletions, {});
        carryOut(folder, deletions, {});
    }
    std::vector<Move> moves;
    try {
        moves = planRenumbering(folder, p);
    } catch (const KemdraError&) {
        folders::removeFile(planFile);
        throw;
    }
    if (!moves.empty()) {
        writePlan(planFile, {}, moves);
        carryOut(folder, {}, moves);
    }
    folders::removeFile(planFile);
}

void heal(const WorkPaths& paths, int p) {
    const QString folder = paths.archiveDir(p);
    const QString planFile = paths.archivePlan(p);
    folders::refuseLinks(paths.root(), folder);
    if (QFileInfo(planFile).isFile()) {
        QStringList deletions;
        std::vector<Move> moves;
        readPlan(planFile, deletions, moves);
        carryOut(folder, deletions, moves);
        folders::removeFile(planFile);
    }
    if (!QFileInfo(folder).isDir()) return;
    folders::removeTemporaries(folder);
    if (numberedOneToN(picturesInOrder(folder), p)) return;
    std::vector<Move> moves;
    try {
        moves = planRenumbering(folder, p);
    } catch (const KemdraError&) {
        return;  // files from outside are in the way; the command says so
    }
    carryOut(folder, {}, moves);
}

void finishInterruptedPlans(const WorkPaths& paths) {
    if (!QFileInfo(paths.out()).isDir()) return;
    for (const QString& name : folders::files(paths.out(), QStringLiteral("*.plan"))) {
        std::int32_t p = 0;
        const QString stem = name.left(name.size() - 5);
        if (!NumberFormat::parseInt(stem.toStdString(), p) || stem != QString::number(p)) continue;
        heal(paths, p);
    }
}

}  // namespace archive
