#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>

#include "positions/survey_track.h"
#include "records/outside_services.h"
#include "records/work_paths.h"

namespace archive {

// A project's archive in a folder an operator can hand on: the archived
// pictures as PNG, the archived CSV and the survey track in every format. The
// folder mirrors the archive: a picture exported earlier that the archive no
// longer holds is removed; other files stay.
class ArchiveExport {
  public:
    // Writes one file of the export whole, replacing an older one.
    using Save = std::function<void(const QString& path, std::string_view content)>;

    // Refuses a project that has not been archived yet, then reads its survey
    // track from the position files (progress: as they are read).
    ArchiveExport(const WorkPaths& paths, std::int32_t project, ProgressSink* progress);

    const SurveyTrack& track() const { return track_; }

    // Writes the export into folder, which exists: each file through save.
    void writeTo(const QString& folder, const Save& save) const;

    // The track's file name in an export folder: the points as {p}-track.*,
    // the line apart as {p}-line.geojson.
    static QString trackName(std::int32_t project, SurveyTrack::Format format);

  private:
    // The pictures as PNG; returns their names.
    QStringList writePictures(const QString& folder, const Save& save) const;

    const WorkPaths& paths_;
    const std::int32_t project_;
    const QString archivedCsv_;
    SurveyTrack track_;
};

}  // namespace archive
