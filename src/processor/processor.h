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
#include "processor/stage_values.h"
#include "records/channel_codes.h"
#include "records/control_record.h"
#include "records/merge_selection.h"
#include "records/number_format.h"
#include "records/outside_services.h"
#include "records/position_record.h"
#include "records/work_paths.h"

// The processing side under its specified names: a thin layer over the stage
// functions of its subsystems (positions/ preparePositions, pictures/
// drawTraces and mergePictures), where the files and their formats come in:
// the control record read from the control file (ReadVar, Vararr), the merge
// selection from its file (ReadMerge, Mergearr), the merge mode of the drawing
// (flMer). What a stage finds or draws is returned as a value, and the caller
// hands it to the next stage; the object keeps none of it.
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
    void setProgressSink(ProgressSink* progress) { progress_ = progress; }
    StageServices services() const { return {paths_, fmt_, sink_, progress_}; }

    // records/
    void ReadVar();    // control file -> Vararr
    void ReadMerge();  // merge selection file -> Mergearr
    // Vararr and the control file it was read from.
    ReadSettings settings() const { return {Vararr, controlRead_}; }

    // positions/
    // In/{slot 0}/{factual}.txt -> position. When the file fails, position
    // holds what reading it line by line sets before the failing line.
    void ReadFile(std::int32_t factual, PositionData& position);
    void ListFile();  // the listing command
    // Writes the listing report of position file factual and opens it in the
    // text editor.
    void SaveList(std::int32_t factual, const PositionData& position);
    // The preparation pass: ReadVar, then the pass over the project of slot 0.
    PassResult GenFile();
    // The same, with what it found so far left in found also when it fails.
    void GenFile(PassResult& found);
    // Appends the blocks of found.position, position file
    // found.counters.factual of the pass, to the prepared channel files (at
    // once, outside a pass), and counts it in found.
    void SaveFile(PassResult& found);

    // pictures/
    void CreateBmp8();  // the blank canvas Prepare/000.bmp
    // ReadVar, CreateBmp8, DrawTrace: the 36 traced pictures of the pass.
    // series: the pass's blocks as numbers, drawn from instead of the files
    // wherever a file is still the one the pass wrote.
    DrawingResult GenPicture(std::shared_ptr<const PassResult> pass,
                             std::shared_ptr<PreparedSeries> series = {});
    DrawingResult GenPicture(PassResult pass) {
        std::shared_ptr<PreparedSeries> series = std::exchange(pass.series, {});
        return GenPicture(std::make_shared<const PassResult>(std::move(pass)), std::move(series));
    }
    // The 36 traced pictures of the pass, or the merged picture when flMer,
    // with the layers a picture command kept (none: drawn from the blocks).
    DrawingResult DrawTrace(std::shared_ptr<const PassResult> pass,
                            std::shared_ptr<KeptLayers> layers = {},
                            std::shared_ptr<PreparedSeries> series = {});
    // The merge command, drawn from the picture command's drawing: ReadVar,
    // ReadMerge, DrawTrace in merge mode, SaveCSV.
    MergedPicture MergePicture(const DrawingResult& drawn);
    // The corner CSV of the pass's first and last point; returns its text.
    std::string SaveCSV(const FirstLast& firstLast);

    // archive/
    void DeleteFile();  // deletes the names of the check list file from the archive, renumbers

    // --- the records read from their files ---
    ControlRecord Vararr = kControlDefaults;
    bool flMer = false;
    MergeSelection Mergearr = {};

    // What DeleteFile had to repair first (an interrupted run, a gap), for the
    // operator; taken once.
    QStringList takeArchiveNotes() { return std::exchange(archiveNotes_, {}); }

    // Whether a merge may set the pixels that the picture command before it drew
    // of a channel instead of reading and drawing the channel's blocks again (on
    // unless a test compares the two ways).
    void keepDrawnLayers(bool keep) { keepDrawnLayers_ = keep; }

  private:
    // Which control file the last ReadVar read and how many lines it held, so
    // that a slot read as 0 from a cut file is blamed on the file.
    ControlFileRead controlRead_;

    // Storage for the text of the position file being read, kept between files.
    std::string positionStorage_;

    // Why the last CreateBmp8 could not write the canvas (an errno, 0 when it
    // could): the drawing after it tells this when it finds no canvas.
    int canvasError_ = 0;

    bool keepDrawnLayers_ = true;
    QStringList archiveNotes_;
    WorkPaths paths_;
    NumberFormat fmt_;
    MessageSink& sink_;
    Launcher& launcher_;
    ProgressSink* progress_;
};
