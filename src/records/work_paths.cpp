#include "records/work_paths.h"

#include <QDir>
#include <QFileInfo>

#include "records/folder_ops.h"
#include "records/kemdra_error.h"

WorkPaths::WorkPaths(const QString& root) : root_(QDir::fromNativeSeparators(root)) {
    while (root_.size() > 1 && root_.endsWith(QLatin1Char('/')) &&
           !root_.endsWith(QLatin1String(":/")))
        root_.chop(1);
}

QString WorkPaths::defaultRoot() {
#ifdef _WIN32
    return QStringLiteral("C:/Kemdra");
#else
    return QDir::homePath() + QStringLiteral("/Kemdra");
#endif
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
QString WorkPaths::archivedPicture(int p, int k) const {
    return archiveDir(p) + QLatin1Char('/') + archiveName(p, k);
}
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
QString WorkPaths::archiveName(int p, int k) {
    return num(k) + QStringLiteral("Pr") + num(p) + QStringLiteral(".bmp");
}

void removeStaleTemporaries(const WorkPaths& paths) {
    // Every folder the program writes whole files into; Out/ also holds the
    // archive folders, one per project.
    QStringList folderList = {paths.cntr(),    paths.conf(),    paths.view(),  paths.prepare(),
                              paths.picture(), paths.pictout(), paths.merge(),
                              paths.mergeRecords(), paths.out()};
    if (QFileInfo(paths.out()).isDir() && !QFileInfo(paths.out()).isSymLink())
        for (const QString& name : folders::subfolders(paths.out()))
            folderList << paths.out() + QLatin1Char('/') + name;
    for (const QString& folder : folderList) {
        // A folder reached through a link lies outside: nothing there is ours.
        try {
            folders::refuseLinks(paths.root(), folder);
        } catch (const KemdraError&) {
            continue;
        }
        folders::removeTemporaries(folder);
    }
}
