/*
 * Pins the JSON text of a drawn record by filling one with extreme values and comparing it with a
 * literal. The text is made twice, joined from the pieces handed to a callback and whole from
 * json(), and both must agree, so a change to key order, number format or the final newline shows
 * up here.
 */
#include "pictures/drawn_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Position follows from the file number, giving -5, 5, 15 and 25 for files 0 to 3, so a negative
// one is covered and mixed-up points would show.
TrackPoint pointAt(std::int32_t file, double latitude, double longitude,
                   std::optional<std::int32_t> column) {
    TrackPoint t;
    t.file = file;
    t.position = 10 * file - 5;
    t.day = 5;
    t.month = 3;
    t.year = 2022;
    t.hours = 9;
    t.minutes = 7;
    t.latitude = latitude;
    t.longitude = longitude;
    t.altitude = 150;  // not in the record
    t.column = column;
    return t;
}

// The record of a merged picture, byte for byte, with numbers at the edges of
// what a double and an int hold: an archived picture is told apart by it, so
// that it must never change with the writer.
TEST(DrawnRecord, IsWrittenByteForByte) {
    DrawnRecord r;
    r.drawn.width = 6;
    r.drawn.height = 4;
    r.drawn.numFiles = 4;
    r.drawn.nowpoz = -2147483647 - 1;
    r.drawn.merged = true;
    // The expected text fits an index of pulse * 12 + gain * 4 + channel: 13 is pulse 1, gain 0,
    // channel 1, and 35 is pulse 2, gain 2, channel 3.
    r.drawn.channels[0] = r.drawn.channels[13] = r.drawn.channels[35] = 1;
    r.drawn.settings[3] = 2147483647;
    // Negative zero keeps its sign, and 0.1 + 0.2 needs all 17 digits to read back as the same
    // double. A point without a column drops the key altogether, while column 0 is written, so the
    // two stay distinct.
    r.track = {pointAt(0, -0.0, 5e-324, 7), pointAt(1, 0.1 + 0.2, -151.2093, std::nullopt),
               pointAt(2, -90, 1e22, -3), pointAt(3, 1e-7, -1.7976931348623157e308, 0)};
    std::string pieces;
    r.jsonPieces([&](std::string_view piece) { pieces.append(piece); });
    EXPECT_EQ(QByteArray::fromStdString(pieces), r.json());
    EXPECT_EQ(pieces,
              "{\"channels\":[{\"channel\":0,\"code\":\"000\",\"colour\":\"#ff0000\","
              "\"gain\":0,\"pulse\":0},{\"channel\":1,\"code\":\"101\",\"colour\":"
              "\"#ffa500\",\"gain\":0,\"pulse\":1},{\"channel\":3,\"code\":\"223\","
              "\"colour\":\"#0000ff\",\"gain\":2,\"pulse\":2}],\"height\":4,\"merged\":true,"
              "\"nowpoz\":-2147483648,\"numFiles\":4,\"settings\":[0,1500,50,2147483647,0,600,"
              "450,250,1,0,1,1],\"track\":["
              "{\"column\":7,\"day\":5,\"file\":0,\"hours\":9,\"latitude\":-0,\"longitude\":"
              "5e-324,\"minutes\":7,\"month\":3,\"position\":-5,\"year\":2022},"
              "{\"day\":5,\"file\":1,\"hours\":9,\"latitude\":0.30000000000000004,"
              "\"longitude\":-151.2093,\"minutes\":7,\"month\":3,\"position\":5,\"year\":2022},"
              "{\"column\":-3,\"day\":5,\"file\":2,\"hours\":9,\"latitude\":-90,"
              "\"longitude\":1e+22,\"minutes\":7,\"month\":3,\"position\":15,\"year\":2022},"
              "{\"column\":0,\"day\":5,\"file\":3,\"hours\":9,\"latitude\":1e-07,"
              "\"longitude\":-1.7976931348623157e+308,\"minutes\":7,\"month\":3,\"position\":25,"
              "\"year\":2022}],\"width\":6}\n");
}

}  // namespace
