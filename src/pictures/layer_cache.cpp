#include "pictures/layer_cache.h"

#include <cstring>
#include <utility>

#include "fs/file_status.h"

namespace {

// All the kept layers of a run together stay below this many bytes; a
// channel beyond it is drawn from its blocks in the merge, as is every channel
// of a canvas larger than this many pixels.
constexpr std::size_t kLayerBudget = std::size_t(8) << 20;

LayerCache::Stamp stampOfFile(const QString& path) {
    return LayerCache::stampOf(folders::fileStamp(path));
}

}  // namespace

LayerCache::Stamp LayerCache::stampOf(const std::optional<folders::FileStamp>& file) {
    LayerCache::Stamp st;
    if (!file) return st;
    st.fields = {std::int64_t(file->identity.device),
                 std::int64_t(file->identity.file),
                 file->identity.size,
                 file->identity.modified,
                 file->changed,
                 0,
                 0};
    st.known = true;
    return st;
}

void LayerCache::startPictures(const Key& key, bool keep, std::int64_t pixels) {
    kept_.reset();
    inUse_ = keep && pixels <= std::int64_t(kLayerBudget);
    if (!inUse_) return;
    kept_ = Layers{};
    kept_->key = key;
}

void LayerCache::startMerge(const Key& key, bool keep) {
    inUse_ = keep && kept_ && kept_->key == key;
}

LayerCache::Channel LayerCache::channel(int index, const QString& prepared, bool merging) const {
    Channel c;
    if (!inUse_) return c;
    c.stamp = stampOfFile(prepared);
    const auto& pixels = kept_->pixels[size_t(index)];
    if (merging && pixels && kept_->stamps[size_t(index)] == c.stamp) c.kept = &*pixels;
    c.recording = !merging && c.stamp.known;
    return c;
}

void LayerCache::keep(int index, const Channel& channel, const QString& prepared,
                      const std::vector<std::uint8_t>& layer, bool whole) {
    // Kept only when the stamps drew everything and the file did not change
    // while it was read.
    if (!whole) return;
    keepSet(index, channel.stamp, prepared, pixelsSet(layer));
}

std::vector<std::uint32_t> LayerCache::pixelsSet(const std::vector<std::uint8_t>& layer) {
    std::vector<std::uint32_t> set;
    const std::size_t n = layer.size();
    for (std::size_t o = 0; o < n;) {
        // Most of a layer is unset: eight bytes at a time past it.
        if (o + 8 <= n) {
            std::uint64_t eight;
            std::memcpy(&eight, layer.data() + o, sizeof eight);
            if (eight == 0) {
                o += 8;
                continue;
            }
        }
        if (layer[o] != 0) set.push_back(std::uint32_t(o << 3) | layer[o]);
        ++o;
    }
    return set;
}

void LayerCache::keepSet(int index, const Stamp& stamp, const QString& prepared,
                         std::vector<std::uint32_t> set) {
    if (!kept_ || !(stampOfFile(prepared) == stamp)) return;
    const std::size_t bytes = set.size() * sizeof(std::uint32_t);
    if (kept_->bytes + bytes > kLayerBudget) return;
    kept_->bytes += bytes;
    set.shrink_to_fit();
    kept_->pixels[size_t(index)] = std::move(set);
    kept_->stamps[size_t(index)] = stamp;
}
