#pragma once

#include <QString>
#include <QStringList>

// Every folder and file below the work root. Paths use "/" inside the program;
// displayPath() turns them into the system's own form for messages.
class WorkPaths {
  public:
    explicit WorkPaths(const QString& root);
    // $HOME/Kemdra on Linux, C:\Kemdra on Windows.
    static QString defaultRoot();
    // The work root a program runs on: the one its command line gives (--root),
    // else the one the variable KEMDRA_ROOT names, else the default. An empty
    // variable counts as none, as the shells' unset and empty often mix.
    static QString chosenRoot(const QString& commandLine, const QString& variable);
    static constexpr const char* kRootVariable = "KEMDRA_ROOT";

    const QString& root() const { return root_; }

    QString in() const;                             // In
    QString inProject(int p) const;                 // In/{p}
    QString positionFile(int p, int n) const;       // In/{p}/{n}.txt
    QString project() const;                        // Project
    QString cntr() const;                           // Project/!Cntr
    QString controlFile(int p) const;               // Project/!Cntr/{p}.txt
    QString conf() const;                           // Project/!Conf
    QString presetsFile() const;                    // Project/!Conf/Conf.txt
    QString view() const;                           // Project/!View
    QString listingFile(int n) const;               // Project/!View/{n}.txt
    QString prepare() const;                        // Project/Prepare
    QString preparedFile(const char* code) const;   // Project/Prepare/{code}.txt
    QString canvas() const;                         // Project/Prepare/000.bmp
    QString picture() const;                        // Project/Picture
    QString tracedPicture(const char* code) const;  // Project/Picture/{code}.bmp
    QString pictout() const;                        // Project/Pictout
    QString merge() const;                          // Project/!Merge
    QString mergeSelectionFile() const;             // Project/!Merge/Mer.txt
    QString mergedPicture(int p) const;             // Project/!Merge/Pr{p}.bmp
    QString cornerCsv(int p) const;                 // Project/!Merge/{p}.csv
    QString checkListFile() const;                  // Project/!Merge/Chek.txt
    QString mergeRecords() const;                   // Project/!Merge/.record
    QString mergeTrack(int p) const;                // Project/!Merge/.record/{p}.geojson
    QString mergeRecord(int p) const;               // Project/!Merge/.record/{p}.merge
    QString mergeDrawn(int p) const;                // Project/!Merge/.record/{p}.drawn.json
    QString description() const;                    // Project/Description.odt
    QString about() const;                          // Project/About.odt
    QString out() const;                            // Out
    QString archiveDir(int p) const;                // Out/{p}
    QString archivedPicture(int p, int k) const;    // Out/{p}/{k}Pr{p}.bmp
    QString archivedCsv(int p) const;               // Out/{p}.csv
    QString archivedTrack(int p) const;             // Out/{p}.geojson
    QString archivePlan(int p) const;               // Out/{p}.plan, while a deletion runs
    QString archiveJournal(int p) const;            // Out/{p}.journal, the last archiving's
    QString drawnRecords(int p) const;              // Out/{p}.drawn
    // Out/{p}.drawn/{digest}.json: what the archived picture of that SHA-256 was drawn with.
    QString drawnRecord(int p, const QString& digest) const;

    // {k}Pr{p}.bmp, the name of an archived picture and of its viewing copy.
    static QString archiveName(int p, int k);

  private:
    QString root_;
};

// Deletes the temporary files that writes cut short (a kill, a power cut) left in
// the working folders and the archive folders. Called at start-up, once the work
// root lock is held, so that no running program's file can be among them.
// In Out/, which the operator shares, it looks only at what the program writes
// there: the temporaries of the archive's own files and the archive folders
// named by a project number, and the records beside them ({p}.drawn). A folder it cannot list or
// clean is no failure (every command of every project starts with this): it is left as it is, and
// the notes returned say so, for the operator.
QStringList removeStaleTemporaries(const WorkPaths& paths);
