/*
 * Turns a pixel of a drawn picture back into the position, depth and channel it was drawn from,
 * and words the result as one line for the operator. There are two sources: the channels' prepared
 * files, traced again through the picture's geometry, or an archived picture's record together
 * with the colours of its pixels. read() loads the files if that has not been done, fills a
 * Reading and leaves out what it cannot find, and text() words whatever is there. The depth labels
 * and the legend need no blocks, so they can be asked for before any reading.
 */
#include "workflow/picture_read_out.h"

#include <cmath>
#include <exception>

#include "fs/kemdra_error.h"
#include "pictures/block_feed.h"
#include "pictures/drawing_surface.h"
#include "pictures/trace_drawing.h"
#include "records/channel_codes.h"
#include "records/position_record.h"

namespace {

// Rows at the top of every picture that hold its own labels: no number goes there.
constexpr int kLabelRows = 38;

}  // namespace

PictureReadOut::PictureReadOut(const WorkPaths& paths, const NumberFormat& format,
                               const DrawnPictures& drawn, std::vector<int> channels, int track)
    : paths_(paths),
      format_(format),
      drawn_(drawn),
      geometry_(drawn.settings, drawn.width, drawn.height, drawn.numFiles, drawn.nowpoz),
      channels_(std::move(channels)),
      track_(track) {}

// The first of the record's channels stands in as the track, or 0 when it has none. The members
// are set in the body because a delegating constructor can have no other initializers.
PictureReadOut::PictureReadOut(const NumberFormat& format, const DrawnRecord& record,
                               QImage picture)
    : PictureReadOut(WorkPaths(QString()), format, record.drawn, record.channels(),
                     record.channels().empty() ? 0 : record.channels().front()) {
    record_ = record;
    picture_ = std::move(picture);
    // Keeps read() and readPrepared() from going to the prepared files, since the record and the
    // picture supply everything here.
    read_ = true;
}

void PictureReadOut::readBlocks() {
    // Set before the work, so a channel that fails is not tried again at every later pixel.
    read_ = true;
    steps_.assign(channels_.size(), {});
    trackBlocks_.assign(1, {});
    for (std::size_t k = 0; k < channels_.size(); ++k) {
        const int index = channels_[k];
        const QString path = paths_.preparedFile(Namearr[std::size_t(index)]);
        // A negative count would turn into a huge size in the conversion, hence the floor of 0.
        std::vector<PictureGeometry::PreparedBlock> blocks(
            std::size_t(std::max(0, drawn_.numFiles)));
        try {
            BlockFeed feed(path, drawn_.numFiles, format_);
            for (auto& b : blocks) feed.next(b.data());
        } catch (const std::exception& e) {
            // The read-out goes without this channel and says why.
            if (problem_.isEmpty()) problem_ = QString::fromUtf8(e.what());
            // The channel's entry in steps_ stays empty, which read() passes over, and the
            // remaining channels are still loaded. Of several failures the first one's message is
            // kept.
            continue;
        }
        // Must come before the move below, which takes the blocks away.
        steps_[k] = geometry_.trace(index, blocks);
        if (index == track_) trackBlocks_[0] = std::move(blocks);
    }
}

PictureReadOut::Reading PictureReadOut::read(QPoint pixel) {
    if (!read_) readBlocks();
    Reading r;
    r.problem = problem_;
    r.depth = geometry_.depthAt(pixel.y());
    if (record_) {
        if (const std::optional<std::size_t> i = record_->nearestPoint(pixel.x())) {
            const TrackPoint& t = record_->track[*i];
            // Fields the track point does not supply stay zero; those filled below are the ones
            // text() uses.
            PictureGeometry::PreparedBlock b{};
            b[Block::NowPoz] = t.position;
            for (const auto& [k, v] :
                 {std::pair{0, t.day}, {1, t.month}, {2, t.year}, {3, t.hours}, {4, t.minutes}})
                b[std::size_t(Block::Day + k)] = v;
            b[Block::Latitude] = t.latitude;
            b[Block::Longitude] = t.longitude;
            r.position = std::size_t(t.file);
            r.block = b;
        }
        if (picture_.valid(pixel)) {
            // The mask drops the alpha byte on both sides, so that just red, green and blue are
            // compared.
            const QRgb colour = picture_.pixel(pixel) & RGB_MASK;
            for (int c : channels_)
                if ((DrawnRecord::colourOf(c) & RGB_MASK) == colour) r.alike.push_back(c);
            // A colour that fits one channel names it. If two fit, channel stays empty and both
            // remain in alike, which text() joins with "or".
            if (r.alike.size() == 1) {
                r.channel = r.alike.front();
                r.alike.clear();
            }
        }
        return r;
    }
    for (std::size_t k = 0; k < channels_.size(); ++k) {
        if (channels_[k] != track_ || steps_[k].empty()) continue;
        // The nearest step answers for columns between two positions; the check that follows keeps
        // its number within the loaded blocks.
        r.position = PictureGeometry::nearestPosition(steps_[k], pixel.x());
        if (r.position && *r.position < trackBlocks_[0].size())
            r.block = trackBlocks_[0][*r.position];
    }
    // The channel drawn last lies on top.
    for (std::size_t k = channels_.size(); k-- > 0 && !r.channel;)
        for (const PictureGeometry::Step& step : steps_[k]) {
            for (const PictureGeometry::Dot& dot : step.dots)
                if (PictureGeometry::covers(dot.box, pixel)) {
                    r.channel = channels_[k];
                    r.line = dot.line;
                    // Leaves the dots of this step; the check after them leaves the steps, and the
                    // outer loop's condition then ends the search.
                    break;
                }
            if (r.channel) break;
        }
    return r;
}

QString PictureReadOut::metres(double depth) const {
    // To the centimetre; -0 reads as 0.
    const double cm = std::round(depth * 100) / 100;
    // A depth of -0.004 m rounds to -0.0, which compares equal to 0 and is replaced by a plain
    // 0.0, so no minus sign is shown.
    return format_.formatRealQ(cm == 0 ? 0.0 : cm) + QStringLiteral(" m");
}

// Parts that are missing are skipped, so a reading with nothing in it gives an empty text.
QString PictureReadOut::text(const Reading& r) const {
    QStringList parts;
    if (r.position && r.block) {
        const auto& b = *r.block;
        parts << QStringLiteral("Position file %1 (position %2)")
                     .arg(*r.position)
                     .arg(format_.formatRealQ(b[Block::NowPoz]));
        parts << trace::dateLabel(format_, b[Block::Day], b[Block::Day + 1], b[Block::Day + 2],
                                  b[Block::Day + 3], b[Block::Day + 4]);
        parts << QStringLiteral("Lat %1, Lng %2")
                     .arg(format_.formatRealQ(b[Block::Latitude]),
                          format_.formatRealQ(b[Block::Longitude]));
    }
    if (r.depth) parts << QStringLiteral("depth %1").arg(metres(*r.depth));
    if (r.channel) {
        // The code index packs three digits: 30 gives pulse 30 / 12 = 2, gain (30 / 4) % 3 = 1 and
        // channel 30 % 4 = 2.
        const int i = *r.channel;
        QString dot = QStringLiteral("dot of %1: pulse %2, gain %3, channel %4")
                          .arg(QLatin1String(Namearr[std::size_t(i)]))
                          .arg(i / 12)
                          .arg((i / 4) % 3)
                          .arg(i % 4);
        // A record knows the channel by its colour, not the duration of the dot.
        // The echo as the soundings number it: 1 to 5, for the record's
        // duration fields 0, 2, 4, 6 and 8.
        if (r.line != 0)
            dot += QStringLiteral(", echo %1").arg((r.line - Block::FirstPair) / 2 + 1);
        parts << dot;
    } else if (!r.alike.empty()) {
        QStringList codes;
        for (int i : r.alike) codes << QLatin1String(Namearr[std::size_t(i)]);
        parts << QStringLiteral("dot of %1 (drawn in one colour)")
                     .arg(codes.join(QStringLiteral(" or ")));
    }
    if (!r.problem.isEmpty()) parts << r.problem;
    return parts.join(QStringLiteral("; "));
}

std::vector<std::pair<int, QString>> PictureReadOut::depthLabels() const {
    std::vector<std::pair<int, QString>> labels;
    // A tick in row 37 is dropped and one in row 38 is kept.
    for (const PictureGeometry::Tick& t : geometry_.depthTicks())
        // The picture's own labels ("Step X", "Step Y") take its first 38 rows.
        if (t.row >= kLabelRows) labels.emplace_back(t.row, metres(t.metres));
    return labels;
}

std::vector<PictureReadOut::LegendEntry> PictureReadOut::legend() const {
    std::vector<LegendEntry> entries;
    if (!drawn_.merged) return entries;
    // Entries follow the drawing order. The colour depends on the channel digit alone, so indices
    // 2 and 30 get the same one and their texts tell them apart.
    for (int i : channels_)
        entries.push_back({dotColour(i % 4), QStringLiteral("%1  pulse %2, gain %3")
                                                 .arg(QLatin1String(Namearr[std::size_t(i)]))
                                                 .arg(i / 12)
                                                 .arg((i / 4) % 3)});
    return entries;
}

// A digit outside 0 to 3 gives black instead of being passed on to the colour lookup.
QRgb PictureReadOut::dotColour(int c) {
    return c >= 0 && c < 4 ? DrawnRecord::colourOf(c) : colours::Black;
}
