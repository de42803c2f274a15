#pragma once

// The processing side's one object: the state that passes from one command to
// the next, and the commands over it. Each command is defined in the folder of
// its subsystem; what a subsystem keeps here in a shape of its own is held
// through a type declared in this folder (prepared_channels.h, kept_layers.h).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fs/folder_ops.h"
#include "processor/kept_layers.h"
#include "processor/prepared_channels.h"
#include "records/channel_codes.h"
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

// The processing side. One object lives for the whole run of the program and
// keeps the state that passes from one command to the next; the commands take
// no arguments and work on that state and on the files of the work root.
// Each command is defined in the folder of its own subsystem.
class Processor {
  public:
    // A position file is read up to this line; nothing after it counts.
    static constexpr int kPositionLines = 799;
    // The longest line of a position file that is read. A value needs a few
    // dozen characters; a longer line is refused by name at once, so that the
    // memory a file costs stays within 799 such lines whatever the file holds.
    static constexpr size_t kPositionLineLength = 1024;

    Processor(const QString& workRoot, const NumberFormat& format, MessageSink& sink,
              Launcher& launcher, ProgressSink* progress = nullptr);

    const WorkPaths& paths() const { return paths_; }
    const NumberFormat& format() const { return fmt_; }
    // True once a preparation pass and the picture command after it have both
    // come to their end in this run: only then do the prepared files, the
    // canvas and the first and last point belong together, and a merge can
    // draw from them.
    bool passComplete() const { return passComplete_; }
    void setProgressSink(ProgressSink* progress) { progress_ = progress; }

    // records/
    void ReadVar();    // control file -> Vararr
    void ReadMerge();  // merge selection file -> Mergearr

    // positions/
    void ReadFile();  // In/{slot 0}/{factual}.txt -> the position record
    void ListFile();  // the listing command
    void SaveList();  // writes the listing report and opens it in the text editor
    void GenFile();   // the preparation pass
    void SaveFile();  // appends one block to each prepared channel file

    // pictures/
    void CreateBmp8();    // the blank canvas Prepare/000.bmp
    void GenPicture();    // ReadVar, CreateBmp8, DrawTrace
    void DrawTrace();     // the 36 traced pictures, or the merged picture when flMer
    void MergePicture();  // the merge command
    void SaveCSV();       // the corner CSV

    // archive/
    void DeleteFile();  // deletes the names of the check list file from the archive, renumbers

    // --- state that outlives a command ---
    ControlRecord Vararr = kControlDefaults;
    bool flMer = false;

    // The pass counters, the position record last read and the first and last
    // point of the last preparation pass, read-only from outside.
    const PassCounters& pass() const { return pass_; }
    const PositionData& position() const { return position_; }
    const FirstLast& firstLast() const { return firstLast_; }
    // The position file ReadFile reads (factual), in the project of slot 0.
    void setFactual(std::int32_t n) { pass_.factual = n; }
    // Drawing prepared files that no pass of this run wrote (the fuzz set-up):
    // the counters the drawing scales by.
    void assumePass(std::int32_t numFiles, std::int32_t nowpoz) {
        pass_.numFiles = numFiles;
        pass_.nowpoz = nowpoz;
    }

    MergeSelection Mergearr = {};

    // What DeleteFile had to repair first (an interrupted run, a gap), for the
    // operator; taken once.
    QStringList takeArchiveNotes() { return std::exchange(archiveNotes_, {}); }

    // The survey track of the last preparation pass: the point of each position
    // file with a place on earth, and the numbers of the files without one.
    // What the merge drawn from that pass hands on to the archive.
    const std::vector<TrackPoint>& track() const { return track_; }
    const std::vector<std::int32_t>& trackLeftOut() const { return trackLeftOut_; }

    // Trace drawing: the scale of the last run and the prepared block drawn last.
    const TraceScale& scale() const { return scale_; }
    const DrawnBlock& block() const { return block_; }

    // Whether a merge may set the pixels that the picture command before it drew
    // of a channel instead of reading and drawing the channel's blocks again (on
    // unless a test compares the two ways).
    void keepDrawnLayers(bool keep);

  private:
    void reportProgress(ProgressStage stage, int done, int total) {
        if (progress_) progress_->progress(stage, done, total);
    }
    bool cancelRequested() const { return progress_ && progress_->cancelRequested(); }
    // The preparation pass stops before position file n (throws Cancelled).
    [[noreturn]] void cancelPassAt(std::int32_t n) const;

    // The steps of GenFile and SaveFile: the number of position files of the
    // project (its folder missing is refused), the point of the position file
    // just read for the track, record 000 of the first and last file, one block
    // written at once outside a pass, and the navigation lines of a block.
    std::int32_t countPositionFiles() const;
    void keepTrackPoint(bool placed);
    void keepFirstLast(const std::int32_t* record);
    void saveFileAlone();
    std::string navigationLines() const;

    // Which control file the last ReadVar read and how many lines it held, so
    // that a slot read as 0 from a cut file is blamed on the file.
    ControlFileRead controlRead_;

    // Storage for the text of the position file being read, kept between files.
    std::string positionStorage_;
    // The prepared channel files SaveFile writes to: those of the pass that
    // runs, open for its whole length (positions/ PreparationPass).
    PreparedChannels* prepared_ = nullptr;

    // Why the last CreateBmp8 could not write the canvas (an errno, 0 when it
    // could): the drawing after it tells this when it finds no canvas.
    int canvasError_ = 0;

    bool passPrepared_ = false;  // the last GenFile came to its end
    bool drawnWhole_ = false;    // the last DrawTrace saved every picture
    bool passComplete_ = false;  // GenFile and then GenPicture came to their end
    // The pixels each channel's blocks set in the last picture command, for a
    // merge that draws the same blocks at the same scale (pictures/ LayerCache).
    std::unique_ptr<KeptLayers> keptLayers_;
    bool keepDrawnLayers_ = true;
    PassCounters pass_;
    PositionData position_;
    std::vector<TrackPoint> track_;
    std::vector<std::int32_t> trackLeftOut_;
    QStringList archiveNotes_;
    FirstLast firstLast_;
    TraceScale scale_;
    DrawnBlock block_;
    WorkPaths paths_;
    NumberFormat fmt_;
    MessageSink& sink_;
    Launcher& launcher_;
    ProgressSink* progress_;
};
