/*
 * Turns one root folder into the paths of the program's files, and clears away temporaries that
 * interrupted writes left under it. The path methods only join strings, without looking at the
 * disk or creating a folder, and they build on one another, so a folder renamed in one method
 * moves everything below it. removeStaleTemporaries() walks the same folders through these
 * methods. It treats the working folders as the program's own, but in Out/ it goes by name, so the
 * name checks here must stay in step with the archive paths.
 */
#include "records/work_paths.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/platform.h"

// Trailing slashes are dropped because the path methods add their own: "D:/Work//" becomes
// "D:/Work". A bare "/" and a drive root such as "C:/" keep theirs, since "C:" alone means the
// current folder of that drive.
WorkPaths::WorkPaths(const QString& root) : root_(QDir::fromNativeSeparators(root)) {
    while (root_.size() > 1 && root_.endsWith(QLatin1Char('/')) &&
           !root_.endsWith(QLatin1String(":/")))
        root_.chop(1);
}

QString WorkPaths::defaultRoot() {
    if (fs::kWindows) return QStringLiteral("C:/Kemdra");
    return QDir::homePath() + QStringLiteral("/Kemdra");
}

// The command line wins over the variable, and an empty string counts as not given.
QString WorkPaths::chosenRoot(const QString& commandLine, const QString& variable) {
    if (!commandLine.isEmpty()) return commandLine;
    if (!variable.isEmpty()) return variable;
    return defaultRoot();
}

namespace {
QString num(int v) {
    return QString::number(v);
}
}  // namespace

QString WorkPaths::in() const {
    return root_ + QStringLiteral("/In");
}
QString WorkPaths::inProject(int p) const {
    return in() + QLatin1Char('/') + num(p);
}
QString WorkPaths::positionFile(int p, int n) const {
    return inProject(p) + QLatin1Char('/') + num(n) + QStringLiteral(".txt");
}
QString WorkPaths::project() const {
    return root_ + QStringLiteral("/Project");
}
QString WorkPaths::cntr() const {
    return project() + QStringLiteral("/!Cntr");
}
QString WorkPaths::controlFile(int p) const {
    return cntr() + QLatin1Char('/') + num(p) + QStringLiteral(".txt");
}
QString WorkPaths::conf() const {
    return project() + QStringLiteral("/!Conf");
}
QString WorkPaths::presetsFile() const {
    return conf() + QStringLiteral("/Conf.txt");
}
QString WorkPaths::view() const {
    return project() + QStringLiteral("/!View");
}
QString WorkPaths::listingFile(int n) const {
    return view() + QLatin1Char('/') + num(n) + QStringLiteral(".txt");
}
QString WorkPaths::prepare() const {
    return project() + QStringLiteral("/Prepare");
}
// The code goes into the name as Latin-1 text and is not checked, so it must be fit for a file
// name.
QString WorkPaths::preparedFile(const char* code) const {
    return prepare() + QLatin1Char('/') + QLatin1String(code) + QStringLiteral(".txt");
}
QString WorkPaths::canvas() const {
    return prepare() + QStringLiteral("/000.bmp");
}
QString WorkPaths::picture() const {
    return project() + QStringLiteral("/Picture");
}
QString WorkPaths::tracedPicture(const char* code) const {
    return picture() + QLatin1Char('/') + QLatin1String(code) + QStringLiteral(".bmp");
}
QString WorkPaths::pictout() const {
    return project() + QStringLiteral("/Pictout");
}
QString WorkPaths::merge() const {
    return project() + QStringLiteral("/!Merge");
}
QString WorkPaths::mergeSelectionFile() const {
    return merge() + QStringLiteral("/Mer.txt");
}
QString WorkPaths::mergedPicture(int p) const {
    return merge() + QStringLiteral("/Pr") + num(p) + QStringLiteral(".bmp");
}
QString WorkPaths::cornerCsv(int p) const {
    return merge() + QLatin1Char('/') + num(p) + QStringLiteral(".csv");
}
QString WorkPaths::checkListFile() const {
    return merge() + QStringLiteral("/Chek.txt");
}
QString WorkPaths::mergeRecords() const {
    return merge() + QStringLiteral("/.record");
}
QString WorkPaths::mergeTrack(int p) const {
    return mergeRecords() + QLatin1Char('/') + num(p) + QStringLiteral(".geojson");
}
QString WorkPaths::mergeRecord(int p) const {
    return mergeRecords() + QLatin1Char('/') + num(p) + QStringLiteral(".merge");
}
QString WorkPaths::mergeDrawn(int p) const {
    return mergeRecords() + QLatin1Char('/') + num(p) + QStringLiteral(".drawn.json");
}
QString WorkPaths::description() const {
    return project() + QStringLiteral("/Description.odt");
}
QString WorkPaths::about() const {
    return project() + QStringLiteral("/About.odt");
}
QString WorkPaths::out() const {
    return root_ + QStringLiteral("/Out");
}
QString WorkPaths::archiveDir(int p) const {
    return out() + QLatin1Char('/') + num(p);
}
// Picture 3 of project 7 is Out/7/3Pr7.bmp: the picture's number comes first in the name, the
// project's after "Pr".
QString WorkPaths::archivedPicture(int p, int k) const {
    return archiveDir(p) + QLatin1Char('/') + archiveName(p, k);
}
// Lies in Out/ beside the project's folder, not inside it. The endings of this file, the track,
// the plan and the journal are listed again in isArchiveTemporary(); one changed only here would
// leave its temporaries behind.
QString WorkPaths::archivedCsv(int p) const {
    return out() + QLatin1Char('/') + num(p) + QStringLiteral(".csv");
}
QString WorkPaths::archivedTrack(int p) const {
    return out() + QLatin1Char('/') + num(p) + QStringLiteral(".geojson");
}
QString WorkPaths::archivePlan(int p) const {
    return out() + QLatin1Char('/') + num(p) + QStringLiteral(".plan");
}
QString WorkPaths::archiveJournal(int p) const {
    return out() + QLatin1Char('/') + num(p) + QStringLiteral(".journal");
}
// A folder, not a file. removeStaleTemporaries() knows it by this ending and cuts it off to find
// the project number.
QString WorkPaths::drawnRecords(int p) const {
    return out() + QLatin1Char('/') + num(p) + QStringLiteral(".drawn");
}
QString WorkPaths::drawnRecord(int p, const QString& digest) const {
    return drawnRecords(p) + QLatin1Char('/') + digest + QStringLiteral(".json");
}
QString WorkPaths::archiveName(int p, int k) {
    return num(k) + QStringLiteral("Pr") + num(p) + QStringLiteral(".bmp");
}

namespace {

// A folder name as archiveDir() makes it: a project number in decimal digits.
bool isProjectNumber(const QString& name) {
    bool ok = false;
    const int p = name.toInt(&ok);
    // Converting back refuses spellings that toInt() accepts but archiveDir() never makes: "007"
    // reads as 7, which gives "7" and not "007".
    return ok && p >= 0 && QString::number(p) == name;
}

// The temporary of a file the archive keeps in Out/ itself: {p}.csv,
// {p}.geojson, {p}.journal or {p}.plan, or the CSV and track kept with a
// journal ({p}.journal.csv, {p}.journal.geojson), each with the temporary
// ending.
bool isArchiveTemporary(const QString& name) {
    const auto ending = folders::temporaryEnding(name);
    if (!ending) return false;
    // What is left is the name of the file the temporary was to become.
    const QString stem = name.left(ending->stem);
    // The first dot, not the last, ends the number: "12.journal.csv" splits into "12" and
    // "journal.csv", which is in the list below. A name without a dot, or with nothing before it,
    // is refused.
    const qsizetype dot = stem.indexOf(u'.');
    if (dot <= 0) return false;
    // Compared with '0' to '9' directly, so digits of other scripts do not pass as a project
    // number.
    for (qsizetype i = 0; i < dot; ++i)
        if (stem[i] < u'0' || stem[i] > u'9') return false;
    static const QStringList kept = {"csv",  "geojson",     "journal",
                                     "plan", "journal.csv", "journal.geojson"};
    return kept.contains(stem.mid(dot + 1));
}

}  // namespace

// A failure in one folder does not stop the clean-up of the others: it is returned as a note for
// the caller to show. An empty list means that nothing failed, though a folder reached through a
// link may have been passed over without a note.
QStringList removeStaleTemporaries(const WorkPaths& paths) {
    QStringList notes;
    // Removes the folder's stale temporaries that ours accepts; false when the
    // folder was left alone (a link, or a failure, which becomes a note).
    auto clean = [&](const QString& folder, const std::function<bool(const QString&)>& ours) {
        // A folder reached through a link lies outside: nothing there is ours.
        try {
            // Must come before the removal, which would otherwise delete files at the far end of a
            // link.
            folders::refuseLinks(paths.root(), folder);
        } catch (const KemdraError&) {
            return false;
        }
        try {
            folders::removeTemporaries(folder, ours);
            return true;
        } catch (const KemdraError& e) {
            notes << QStringLiteral(
                         "%1. The clean-up of interrupted writes leaves that "
                         "folder as it is; the other folders are cleaned.")
                         .arg(QString::fromUtf8(e.what()));
            return false;
        }
    };
    const auto any = [](const QString&) { return true; };
    // Every folder the program writes whole files into.
    for (const QString& folder :
         {paths.cntr(), paths.conf(), paths.view(), paths.prepare(), paths.picture(),
          paths.pictout(), paths.merge(), paths.mergeRecords()})
        clean(folder, any);
    // Out/ holds the archive's files and folders among whatever the operator
    // keeps there: only those are looked into.
    const QFileInfo out(paths.out());
    // When Out/ itself was left alone, its subfolders are too: behind a link they would lie
    // outside the root as well. Notes gathered so far are still returned.
    if (!out.isDir() || !clean(paths.out(), isArchiveTemporary)) return notes;
    QStringList archives;
    try {
        archives = folders::subfolders(paths.out());
    } catch (const KemdraError& e) {
        notes << QStringLiteral(
                     "%1. The clean-up of interrupted writes leaves the archive "
                     "folders as they are.")
                     .arg(QString::fromUtf8(e.what()));
        return notes;
    }
    // The archive folders, and beside each the records of what its pictures
    // were drawn with (Out/{p}.drawn).
    for (const QString& name : archives) {
        // "12.drawn" gives "12" and "12" stays as it is, so one check covers both kinds of folder.
        // A folder such as "photos" fails it and is not entered.
        const QString stem = name.endsWith(QLatin1String(".drawn")) ? name.chopped(6) : name;
        // Inside these folders every temporary is accepted, and clean() checks each for links
        // again, since a single archive folder may be a link even when Out/ is not.
        if (isProjectNumber(stem)) clean(paths.out() + QLatin1Char('/') + name, any);
    }
    return notes;
}
