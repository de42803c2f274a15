/*
 * Turns one position file's record into a plain text listing and opens it in the text editor. The
 * file's number comes from the settings, so ReadVar runs before it is looked up. The listing is
 * built whole in memory and written in one call.
 */
#include <QFileInfo>

#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "processor/processor.h"

void Processor::ListFile() {
    ReadVar();
    PositionData position;
    const std::int32_t factual = Vararr[Slot::PositionFile];
    ReadFile(factual, position);
    SaveList(factual, position);
}

void Processor::SaveList(std::int32_t factual, const PositionData& position) {
    // Indexed by field number less Field::Duration, so the order here must follow the fields'
    // order in the record.
    static const char* const kRecordLabels[] = {
        "Duration:  ", "Count:     ", "Channel:   ", "Gain:      ", "Pulses:    ", "Position:  ",
        "Day        ", "Month      ", "Year       ", "Hours      ", "Minutes    ", "Satellites "};
    static const char* const kNavLabels[] = {
        "CornerZ, deg    = ", "DirectionN, deg = ", "Pressure, Pa    = ", "Height, m       = ",
        "Latitude        = ", "Longitude       = ", "Altitude, m     = "};
    std::string out;
    out.reserve(20000);
    auto end = [&out] { out += "\r\n"; };
    auto labelled = [&](const char* label, std::int64_t v) {
        out += label;
        NumberFormat::appendInt(out, v);
        end();
    };
    out += "Input file";
    end();
    end();
    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* r = position.inarrey[p][g][c];
                // These three are the array indices, counted from 0; the same labels further down
                // show the values stored in the record, which may differ.
                labelled("Pulses:    ", p);
                labelled("Gain:      ", g);
                labelled("Channel:   ", c);
                out += "Duration, us:";
                end();
                for (int f = 0; f < Field::kDurationCount; ++f) labelled("", r[f]);
                for (int f = Field::Duration; f < Field::kCount; ++f)
                    labelled(kRecordLabels[f - Field::Duration], r[f]);
                end();
            }
    for (int i = 0; i < Nav::kCount; ++i) {
        out += kNavLabels[i];
        fmt_.appendReal(out, position.georead[i]);
        end();
    }
    end();
    out += "End of file";
    end();

    const QString path = paths_.listingFile(factual);
    durable::writeAll(path, out);
    // Started only after the write has returned, so the editor finds the finished listing; the
    // absolute path does not depend on the working directory.
    launcher_.start(OutsideProgram::TextEditor, displayPath(QFileInfo(path).absoluteFilePath()));
}
