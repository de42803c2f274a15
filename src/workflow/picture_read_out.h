#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QString>
#include <optional>
#include <vector>

#include "pictures/drawn_pictures.h"
#include "pictures/drawn_record.h"
#include "pictures/picture_geometry.h"
#include "records/number_format.h"
#include "records/work_paths.h"

// A picture the window shows, read back by what it was drawn with: for a
// pixel, the position file its column is (number, position counter, date and
// time, latitude and longitude, from that position's prepared block), the
// depth its row stands for, and on a merged picture the channel whose dot lies
// there. Also what the view draws over the picture: the depth axis's numbers
// and the merged channels' colours.
//
// The prepared blocks are read from Prepare/ the first time a pixel is asked
// for; they are the pass's that drew the picture (a new pass replaces the
// facts too). A channel file that cannot be read leaves its part of the
// reading out and says so.
//
// An archived picture of an earlier run reads out from its record instead
// (DrawnRecord): the column's position from the track it keeps, the depth by
// the same scale, and the channel under the pointer by the colour of the
// picture there, the colour each merged channel was drawn in.
class PictureReadOut {
  public:
    struct Reading {
        std::optional<std::size_t> position;                  // position file n
        std::optional<PictureGeometry::PreparedBlock> block;  // its prepared block
        std::optional<double> depth;                          // metres below the reference line
        std::optional<int> channel;                           // code index of the dot there
        std::vector<int> alike;  // from a record: the channels of the colour there, when several
        int line = 0;            // the dot's duration pair (12 ... 20)
        QString problem;         // why a part is missing
    };
    struct LegendEntry {
        QRgb colour;
        QString text;
    };

    // channels: the code indices drawn into the picture, in drawing order;
    // track: the one whose track gives the columns their positions.
    PictureReadOut(const WorkPaths& paths, const NumberFormat& format, const DrawnPictures& drawn,
                   std::vector<int> channels, int track);
    // From an archived picture's record and the picture itself.
    PictureReadOut(const NumberFormat& format, const DrawnRecord& record, QImage picture);

    const PictureGeometry& geometry() const { return geometry_; }
    const std::vector<int>& channels() const { return channels_; }
    bool merged() const { return drawn_.merged; }

    // Reads the prepared blocks now (else at the first read()): an archived
    // picture's, before a later pass replaces them.
    void readPrepared() {
        if (!read_) readBlocks();
    }
    Reading read(QPoint pixel);
    // The reading as the operator reads it, one line.
    QString text(const Reading& reading) const;
    QString describe(QPoint pixel) { return text(read(pixel)); }

    // The depth axis's ticks and their texts ("2.9 m"; none in the top rows,
    // which hold the picture's own labels), and the legend of a merged
    // picture: each channel's colour and code. A tick's number is the depth of
    // its row by the dots' scale: it may differ from k times the picture's
    // "Step Y" by the rounding of the tick spacing to whole pixels.
    std::vector<std::pair<int, QString>> depthLabels() const;
    std::vector<LegendEntry> legend() const;

    // The colour the drawing gives the dots of a channel digit.
    static QRgb dotColour(int channelDigit);
    // A depth to the centimetre, in the locale's form ("0.3", "-8.7").
    QString metres(double depth) const;

  private:
    void readBlocks();

    WorkPaths paths_;
    NumberFormat format_;
    DrawnPictures drawn_;
    PictureGeometry geometry_;
    std::vector<int> channels_;
    int track_;
    bool read_ = false;
    // Per channel of channels_, its steps (empty when its file could not be read).
    std::vector<std::vector<PictureGeometry::Step>> steps_;
    std::vector<std::vector<PictureGeometry::PreparedBlock>> trackBlocks_;
    QString problem_;
    std::optional<DrawnRecord> record_;
    QImage picture_;
};
