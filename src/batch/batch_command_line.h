#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "positions/survey_track.h"
#include "records/control_record.h"

// What one run of kemdra-batch is asked to do, read from its command line.
struct BatchRequest {
    enum class Command { Generate, Merge, Archive, Delete, Listing, Track, Export, Soundings };

    Command command = Command::Generate;
    QString root;  // the work root
    // Progress on standard error: none (-q), the default (a bar on a terminal,
    // nothing in a log), or lines in a log as well (-v).
    enum class Talk { Quiet, Normal, Verbose };
    Talk talk = Talk::Normal;
    std::int32_t project = 0;  // P
    // --wait[=SECONDS]: a work root another Kemdra holds is waited for, this
    // many seconds at most (-1: as long as it takes); unset: leave at once.
    std::optional<int> waitSeconds;

    // generate, merge: how the channels are drawn.
    bool allInOne = false;      // "Generate all in one" instead of "Generate apart"
    bool withoutFirst = false;  // the sub-entry "Without first duration"
    // Control slots set as the parameter panel sets them; the others keep the
    // project's stored values.
    std::map<int, std::int32_t> slotValues;
    // --settings FILE: the control file the drawing options were read from
    // (the options given beside it win), and the slots the options set.
    QString settingsFile;
    std::set<int> givenSlots;

    std::vector<int> channels;  // merge: code indices of the ticked channels; soundings: wanted
    bool archiveAfterMerge = false;     // merge --archive: "Move to archive" in the same run
    std::vector<std::int32_t> numbers;  // delete: sequence numbers; listing: one file number
    QStringList digests;                // delete --sha256: the pictures' SHA-256, lower-case hex
    // track, soundings: --format, or the format -o's extension names
    SurveyTrack::Format format = SurveyTrack::Format::Csv;
    QString output;     // track, soundings -o; empty (or "-o -"): standard output
    QString exportDir;  // export --to
};

// Reads the command line. Exactly one of the three outcomes holds: a request,
// a text to print before ending well (--help, --version), or a usage error.
class BatchCommandLine {
  public:
    // arguments: as QCoreApplication::arguments() gives them, program name first.
    // defaultRoot: the window's work root, used when --root is not given.
    BatchCommandLine(const QStringList& arguments, const QString& defaultRoot);

    const std::optional<BatchRequest>& request() const { return request_; }
    // --help or --version: print this to standard output and end with status 0.
    const QString& information() const { return information_; }
    // Bad usage: print this to standard error and end with status 2.
    const QString& usageError() const { return usageError_; }

    static QString helpText();
    static QString versionText();
    // The drawing settings of a record as the options that give them
    // ("--velocity 1500 ... --poz --scale-track"), for -v: those of the
    // slots given, or all.
    static QString settingsAsOptions(const ControlRecord& settings,
                                     const std::optional<std::set<int>>& chosen = std::nullopt);
    // How many control slots the drawing options set.
    static size_t drawingSlotCount();

  private:
    void parse(const QStringList& arguments, const QString& defaultRoot);

    std::optional<BatchRequest> request_;
    QString information_;
    QString usageError_;
};
