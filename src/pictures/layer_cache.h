#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fs/file_status.h"
#include "processor/kept_layers.h"

// What the blocks of each channel set in a picture run: every pixel and its
// colour, valid for a drawing of the same prepared file (its stamp) at the
// same scale on a canvas of the same size (the key). A merge sets these
// pixels after drawing the frame and labels, as drawing the blocks would: the
// blocks only ever set whole pixels to opaque colours, so the last colour each
// pixel got is all that counts. All the kept layers of a run together stay
// within a budget; a channel beyond it is drawn from its blocks in the merge.
class LayerCache : public KeptLayers {
  public:
    // The scale and size the blocks are drawn at.
    using Key = std::array<std::uint64_t, 12>;

    // What identifies a prepared file's content without reading it: where it
    // lies on the disk, its size, and when it and its entry last changed (a
    // rewrite, a rename over it, a copy with its old time all change the last).
    struct Stamp {
        std::array<std::int64_t, 7> fields{};
        bool known = false;
        bool operator==(const Stamp& o) const { return known && o.known && fields == o.fields; }
    };

    // What the drawing of one channel does with the cache.
    struct Channel {
        Stamp stamp;                                       // of its prepared file, taken before
        const std::vector<std::uint32_t>* kept = nullptr;  // set these instead of drawing
        bool recording = false;                            // record what the blocks set
    };

    // A picture command's run at key on a canvas of `pixels` pixels: what was
    // kept is forgotten, and this run's layers are kept when keep allows and
    // the canvas is within the budget.
    void startPictures(const Key& key, bool keep, std::int64_t pixels);
    // A merge's run: the layers kept are used when keep allows and they were
    // drawn at key.
    void startMerge(const Key& key, bool keep);

    Channel channel(int index, const QString& prepared, bool merging) const;
    // Whether the picture run records what each channel's blocks set.
    bool recordsPictures() const { return inUse_; }
    static Stamp stampOf(const std::optional<folders::FileStamp>& file);
    // The layer (one byte a pixel, 0 where nothing was set) that channel
    // index's blocks set: kept when the surface recorded it whole, the
    // prepared file did not change while it was read, and it fits the budget.
    void keep(int index, const Channel& channel, const QString& prepared,
              const std::vector<std::uint8_t>& layer, bool whole);
    // The pixels a layer holds, in the form a kept layer has them.
    static std::vector<std::uint32_t> pixelsSet(const std::vector<std::uint8_t>& layer);
    // keep() for a layer already turned into its pixels, recorded from the
    // prepared file as it was at stamp.
    void keepSet(int index, const Stamp& stamp, const QString& prepared,
                 std::vector<std::uint32_t> set);

  private:
    struct Layers {
        Key key{};
        std::array<std::optional<std::vector<std::uint32_t>>, 36> pixels;
        std::array<Stamp, 36> stamps;
        std::size_t bytes = 0;
    };
    std::optional<Layers> kept_;
    bool inUse_ = false;  // the run that draws uses kept_
};
