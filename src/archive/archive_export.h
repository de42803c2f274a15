#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

#include "positions/survey_track.h"
#include "records/work_paths.h"

namespace archive {

// A project's archive in a folder an operator can hand on: the archived
// pictures as PNG, the archived CSV and the archived survey track in every
// format (the CSV's with its .csvt and .prj beside it), all taken from the archive alone (Out/{p}/,
// Out/{p}.csv, Out/{p}.geojson), so that an export says what the archive holds even once the
// position files have moved on or gone.
//
// The export reads without the work root lock, beside a window or a batch run
// that archives or deletes. What it writes is one state the archive had: the
// archive is listed (every file with its identity, the CSV and the track by
// their content, and whether an archiving's journal or a deletion's plan is
// under way), everything is read, and the archive is listed again; when
// anything moved in between, the read is made anew, a few times, before the
// export gives up and says so.
//
// The folder is written whole: the new export is made in a sibling folder
// beside it, flushed, and swapped in by two renames (the old folder aside, the
// new one in its place), the old one then removed. A failed or killed export
// leaves the old folder or the new one; between the two renames there is for
// an instant neither, and the next export puts the old one back before it
// starts. Files of the folder that are not the export's own (a user's README)
// are carried over into the new folder.
class ArchiveExport {
  public:
    // Runs a step with the signals that end a run held back: the front-end's
    // own way, around the two renames that swap the folder.
    using Uninterrupted = std::function<void(const std::function<void()>& step)>;

    // Refuses a project that has not been archived yet.
    ArchiveExport(const WorkPaths& paths, std::int32_t project);

    // Writes the export as the folder (made when missing, with its parents).
    // Throws KemdraError naming the file that stopped it; the folder is then
    // as it was.
    void writeTo(const QString& folder, const Uninterrupted& uninterrupted = {});

    // The track that writeTo exported.
    const SurveyTrack& track() const { return track_; }

    // The track's file name in an export folder: the points as {p}-track.*,
    // the line apart as {p}-line.geojson.
    static QString trackName(std::int32_t project, SurveyTrack::Format format);
    // Beside the CSV track: its column types ({p}-track.csvt) and coordinate
    // system ({p}-track.prj).
    static QStringList csvSidecars(std::int32_t project);

    // How often the archive is read before an export that finds it changing
    // every time gives up, and the pause after the first failed read (doubled
    // after each one).
    static constexpr int kReads = 8;
    static constexpr std::chrono::milliseconds kFirstPause{20};

  private:
    struct Listing;
    // One read of the archive into the folder being made; false when the
    // archive changed meanwhile (nothing of that read counts then).
    bool readInto(const QString& building, QStringList& written);
    Listing list() const;

    const WorkPaths& paths_;
    const std::int32_t project_;
    SurveyTrack track_;
};

}  // namespace archive
