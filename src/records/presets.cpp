/*
 * Stores the presets as text, one real per CRLF-ended line in array order.
 */
#include "records/presets.h"

#include "fs/durable_file.h"
#include "fs/line_reader.h"
#include "records/text_file.h"

void SaveConf(const WorkPaths& paths, const NumberFormat& fmt, const Presets& arrConf) {
    textfile::LineWriter w;
    for (double v : arrConf) {
        fmt.appendReal(w.buffer(), v);
        w.buffer() += "\r\n";
    }
    durable::writeAll(paths.presetsFile(), w.text());
}

// fmt needs the separators the file was written with: under the default format a line "1,5" would
// read as 15.
void ReadConf(const WorkPaths& paths, const NumberFormat& fmt, Presets& arrConf) {
    textfile::LineReader reader(paths.presetsFile(), textfile::kRecordFileBytes);
    textfile::readRecord(
        reader, arrConf,
        [&fmt](std::string_view line, double& value) { return fmt.parseReal(line, value); },
        "is not a number");
}
