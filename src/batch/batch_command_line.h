#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "positions/survey_track.h"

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

    // generate, merge: how the channels are drawn.
    bool allInOne = false;      // "Generate all in one" instead of "Generate apart"
    bool withoutFirst = false;  // the sub-entry "Without first duration"
    // Control slots set as the parameter panel sets them; the others keep the
    // project's stored values.
    std::map<int, std::int32_t> slotValues;

    std::vector<int> channels;  // merge: code indices of the ticked channels; soundings: wanted
    bool archiveAfterMerge = false;     // merge --archive: "Move to archive" in the same run
    std::vector<std::int32_t> numbers;  // delete: sequence numbers; listing: one file number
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

  private:
    void parse(const QStringList& arguments, const QString& defaultRoot);

    std::optional<BatchRequest> request_;
    QString information_;
    QString usageError_;
};
