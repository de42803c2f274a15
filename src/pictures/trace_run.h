#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <exception>
#include <vector>

#include "pictures/drawing_surface.h"
#include "pictures/layer_cache.h"
#include "pictures/ordered_saves.h"
#include "pictures/trace_place.h"
#include "processor/processor.h"

class BlockFeed;

// One run of the trace drawing (DrawTrace): the 36 traced pictures of the
// picture command, or the merged picture of the merge, drawn on the canvas
// Prepare/000.bmp and saved in channel order.
//
// The run reads the settings and the pass's counters and first and last
// point, and leaves the scale it drew at (maxpoz to stepym) and the last
// prepared block it drew (Datearr, fout) in the drawing's result
// (drawing::draw). Each picture is saved while the next one is drawn in
// memory; a save that fails is reported before anything after it.
//
// The pictures of "Generate apart" do not depend on one another: they are
// drawn and encoded on every core (drawApart()), and saved one by one in
// channel order on the run's own thread, each after a check that its prepared
// file is still the one it was drawn from. A channel whose file changed or
// failed meanwhile is drawn again at its turn, so it fails there, after every
// picture before it was saved, as when the channels are drawn one by one.
class TraceRun {
  public:
    // What a run reads, and where it leaves its scale and last block.
    struct State {
        const ControlRecord& Vararr;
        const PassCounters& pass;
        const FirstLast& firstLast;
        const MergeSelection& Mergearr;
        bool flMer;
        TraceScale& scale;
        DrawnBlock& block;
        // The pass's blocks as numbers, or none: then every channel is read
        // from its prepared file.
        PreparedSeries* series = nullptr;
        // Why the canvas could not be written just before (an errno), 0 when it
        // was or when the run draws on the canvas left by an earlier one.
        int canvasError = 0;
    };
    struct Services {
        const WorkPaths& paths;
        const NumberFormat& fmt;
        MessageSink& sink;
        ProgressSink* progress;
    };

    // keepLayers: whether the picture command keeps, and the merge uses, what
    // the blocks of each channel set (the cache).
    TraceRun(const State& state, const Services& services, LayerCache& cache, bool keepLayers);

    // Draws and saves the run's pictures: true when every one was saved. The
    // canvas that cannot be opened and a picture that cannot be saved are said
    // through the message sink with their fixed texts, and end the run (false);
    // every other failure is thrown, after the save before it has ended.
    bool draw();

  private:
    // Where everything but the blocks goes, the same on every channel of a run:
    // the scale's pixel values, the frame's corner and tick spacing, and the labels.
    struct Layout {
        int W = 0, H = 0;
        std::int32_t s = 0;  // tick spacing
        std::int32_t x0 = 0, y0 = 0;
        bool noPoz = false, trackScaled = false;
        trace::TracePlacement place;  // where the blocks go
        struct Label {
            QString text;
            int dx, y;
        };
        std::vector<Label> labels;
    };

    // One channel of "Generate apart", drawn and encoded on a thread of the
    // run's pool (or, again, on the run's own).
    struct ApartChannel {
        LayerCache::Stamp stamp;  // of its prepared file, before it was read
        QByteArray encoded;
        bool encodedOk = false;
        QString problem;  // why it could not be encoded
        // What its blocks set, when recorded whole for the layer cache.
        std::vector<std::uint32_t> layer;
        bool layerWhole = false;
        bool fromSeries = false;
        DrawnBlock block;
        std::exception_ptr failure;  // of the drawing
    };
    // What a thread draws a channel with; kept from channel to channel.
    struct ApartDrawer {
        DrawingSurface surface;
        std::vector<std::uint8_t> layer;
    };

    // The steps of a run.
    bool loadCanvas();
    void scaleRun(int width, int height);
    void traceLabels();
    void startLayers();
    void drawChannel(int index);
    void drawFrame(DrawingSurface& surface) const;
    template <typename Feed>
    void drawPositions(Feed& feed, DrawingSurface& surface, DrawnBlock& block, bool breathe) const;
    // Of one block: the track from x, y to its position, and its echoes' dots.
    void trackStep(DrawingSurface& surface, const DrawnBlock& block, std::int32_t& x,
                   std::int32_t& y) const;
    void echoDots(DrawingSurface& surface, const DrawnBlock& block, std::int32_t x,
                  std::int32_t y) const;
    OrderedSaves::Encoded encode(int index) const;
    QString savedPath(int index) const;
    void startSave(int index, OrderedSaves::Encoded encoded);
    bool saved();

    // "Generate apart" on every core.
    bool drawApartRun();
    ApartChannel drawApart(int index, ApartDrawer& drawer) const;
    // Saves channel index's picture in line: false (said) when it could not be.
    bool saveApart(int index, ApartChannel& channel);

    void reportProgress() const;
    // Whether the operator asked the run to stop, and the failure that stops
    // it before channel index is drawn or saved.
    bool cancelRequested() const;
    [[noreturn]] void cancelBefore(int index) const;

    const State st_;
    const Services sv_;
    LayerCache& cache_;
    const bool keepLayers_;
    const bool merging_;

    DrawingSurface surface_;
    Layout layout_;
    // Of "Generate apart": the first picture's start (the canvas with the
    // frame and labels) and every later one's (white with them), and which
    // channels the pass's series held whole when the run began.
    QImage firstStart_, laterStart_;
    std::array<bool, 36> seriesHeld_{};
    DrawnBlock startBlock_;  // the last block as the run found it
    // The pictures saved so far, each replaced whole but flushed to the disk
    // together once the run ends: one after another, the flushes took longer
    // than the drawing of a small survey.
    std::vector<QString> written_;
    bool recordLayers_ = false;
    std::vector<std::uint8_t> layer_;  // the channel being recorded, W x H
    OrderedSaves saving_;
    bool pending_ = false;  // a save is under way
    QString problem_;
    int done_ = 0;  // pictures saved
    int total_ = 36;
    int lastChannel_ = 35;  // the run's last picture, the only one of a merge flushed
};
