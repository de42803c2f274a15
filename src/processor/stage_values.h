#pragma once

// What each stage of the processing hands to the next, as values: what the
// preparation pass found (PassResult), what the trace drawing drew
// (DrawingResult) and what the merge made (MergedPicture). The stages are
// functions of their inputs that return these; the caller keeps them and
// passes them on, so that "where does this value come from?" has its answer
// in the call that made it.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "processor/kept_layers.h"
#include "processor/prepared_series.h"
#include "records/control_record.h"
#include "records/merge_selection.h"
#include "records/number_format.h"
#include "records/outside_services.h"
#include "records/position_record.h"
#include "records/work_paths.h"

// Where the preparation pass stands: the position file being read (factual),
// how many the project holds, and the position counters of the last two read.
struct PassCounters {
    std::int32_t factual = 0;
    std::int32_t numFiles = 0;
    std::int32_t nowpoz = 0;
    std::int32_t prevpoz = 0;
    // nowpoz - prevpoz as a signed 32-bit counter: a difference beyond its
    // range wraps around, as the counters themselves do.
    std::int32_t difpoz = 0;
};

// The position record last read: [pulse][gain][channel][field], and the
// navigation values.
struct PositionData {
    ChannelRecords inarrey = {};
    NavValues georead = {};
};

// The first (0-7) and last (8-15) point of the pass: position, day, month, year,
// hours, minutes, lat, lng; and the two corners the merge's CSV holds.
struct FirstLast {
    double Infoarr[Info::kCount] = {};
    double gpslat1 = 0, gpslng1 = 0, gpslat2 = 0, gpslng2 = 0;
};

// The scale of a trace drawing run, from the canvas width and the settings:
// steps across the picture, pixels per step, pixels per metre, pixels per
// microsecond of echo, and the metres that one tick stands for across and down.
struct TraceScale {
    std::int32_t maxpoz = 0;
    double steppic = 0, stepperm = 0, picpermkc = 0, stepxm = 0, stepym = 0;
};

// The prepared block being drawn (its lines by Block index) and the first
// duration pair the channel draws.
struct DrawnBlock {
    double Datearr[Block::kCount] = {};
    std::int32_t fout = Block::FirstPair;
};

// The control record as ReadVar read it, and from which file.
struct ReadSettings {
    ControlRecord Vararr = kControlDefaults;
    ControlFileRead file;
};

// What the processing needs from outside, the same for every stage.
struct StageServices {
    const WorkPaths& paths;
    const NumberFormat& fmt;
    MessageSink& sink;
    ProgressSink* progress = nullptr;
};

// What a preparation pass found. A pass that fails part-way leaves in it what
// it found up to the failure (the caller that wants that passes its own).
struct PassResult {
    ControlRecord settings = kControlDefaults;  // what the pass read (its project in slot 0)
    PassCounters counters;
    PositionData position;  // the position record last read
    FirstLast firstLast;
    // The survey track: the point of each position file with a place on earth,
    // and the numbers of the files without one.
    std::vector<TrackPoint> track;
    std::vector<std::int32_t> trackLeftOut;
    bool whole = false;  // the pass came to its end
    // The prepared blocks as numbers, for the picture command right after
    // the pass; none when they did not fit their budget.
    std::shared_ptr<PreparedSeries> series;
};

// What a trace drawing run drew: the 36 traced pictures of the picture
// command, or the merged picture of a merge.
struct DrawingResult {
    // The pass it was drawn from, and the settings ReadVar read for it.
    std::shared_ptr<const PassResult> pass;
    ControlRecord settings = kControlDefaults;
    TraceScale scale;
    DrawnBlock block;  // the prepared block drawn last
    bool merged = false;
    bool savedAll = false;  // every picture of the run was saved
    // What the picture command kept of the pixels each channel's blocks set,
    // for the merges drawn from it (pictures/ LayerCache).
    std::shared_ptr<KeptLayers> layers;

    // A pass and the picture command after it both came to their end: only
    // then do the prepared files, the canvas and the first and last point
    // belong together, and a merge can draw from them.
    bool mergeable() const { return pass && pass->whole && !merged && savedAll; }
};

// What a merge made: the merged picture (its drawing), the corner CSV as
// written, and the track of the pass it was drawn from.
struct MergedPicture {
    DrawingResult drawing;
    MergeSelection selection = {};
    QString picture;        // the merged picture's path
    QString cornerCsvPath;  // and its corner CSV's
    std::string cornerCsv;
    int chosen = 0;  // channels merged

    const std::vector<TrackPoint>& track() const { return drawing.pass->track; }
    const std::vector<std::int32_t>& trackLeftOut() const { return drawing.pass->trackLeftOut; }
};
