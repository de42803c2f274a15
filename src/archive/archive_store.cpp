#include "archive_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "folder_ops.h"
#include "kemdra_error.h"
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
    // QFile::rename refuses an existing target itself, atomically, so a file
    // that appears in between is not replaced either.
    QFile f(from);
    if (!f.rename(to))
        throw KemdraError(QStringLiteral("Cannot rename %1 to %2 (%3)")
                              .arg(displayPath(from), displayPath(to), f.errorString()));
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
    folders::create(folder);
    // Every file counts, whatever its name: the folder holds the archive alone.
    const int k = folders::countFiles(folder) + 1;
    const QString name = WorkPaths::archiveName(p, k);
    folders::copyNoReplace(merged, inFolder(folder, name));

    replaceArchivedCsv(paths, p);
    track.write(paths.archivedTrack(p), SurveyTrack::Format::GeoJson);

    const QString pictout = paths.pictout();
    for (const QString& picture : picturesInOrder(folder))
        folders::copyNoReplace(inFolder(folder, picture), inFolder(pictout, picture));
    return name;
}

void writeCheckList(const WorkPaths& paths, const QStringList& names) {
    const QString file = paths.checkListFile();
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

void renumber(const QString& folder, int p) {
    const QStringList pictures = picturesInOrder(folder);
    QSet<QString> pictureKeys;
    for (const QString& name : pictures) pictureKeys.insert(nameKey(name));

    // Plan every rename against the names as they will be at that point, so a
    // clash is found before the first file has moved.
    struct Move {
        QString from, to;
    };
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
        moves.push_back({inFolder(folder, name), inFolder(folder, target)});
    }
    for (const Move& m : moves) renameNoReplace(m.from, m.to);
}

}  // namespace archive
