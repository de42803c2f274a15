#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "pictures/drawn_pictures.h"
#include "records/position_record.h"

// What a merged picture was drawn with, kept with the picture when it is
// archived, so that it reads out in any later run without the prepared files
// of its pass (which the next Generate replaces): the settings, the canvas and
// the counters it was drawn with, its channels with the colour each was drawn
// in, and the track it was drawn from, each point with the column it lies at.
//
// Written as JSON (UTF-8, LF, keys in order): numbers as JSON numbers that
// read back as the same value, so that a record read and written again is the
// same bytes.
struct DrawnRecord {
    DrawnPictures drawn;
    std::vector<TrackPoint> track;  // in survey order, each with its column

    // The colour the drawing gives the dots of a channel (by code index): its
    // channel digit's.
    static QRgb colourOf(int codeIndex);
    // The merged channels by code index, in drawing order.
    std::vector<int> channels() const;

    QByteArray json() const;
    // json() in pieces of a few hundred kilobytes, each handed to put in order.
    void jsonPieces(const std::function<void(std::string_view)>& put) const;
    // A record as json() writes it; nothing for anything else (not JSON, a
    // field missing or out of its range).
    static std::optional<DrawnRecord> fromJson(const QByteArray& bytes);

    // The point of the track whose column is nearest to x, the earlier on a
    // tie; nothing when no point has a column.
    std::optional<std::size_t> nearestPoint(int x) const;
};
