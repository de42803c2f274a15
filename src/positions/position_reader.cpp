/*
 * Parses the position file numbered pass_.factual straight into position_, so a parse that fails
 * midway can leave values from two files there.
 */
#include "fs/line_reader.h"
#include "fs/plain_file.h"
#include "positions/position_file.h"
#include "processor/processor.h"

void Processor::ReadFile() {
    const QString path = paths_.positionFile(Vararr[Slot::Project], pass_.factual);
    std::string_view text;
    if (!textfile::readInto(path, positionStorage_, text, kPositionLines, kPositionLineLength))
        textfile::readAll(path);  // throws with the reason
    positionfile::parse(path, text, position_.inarrey, position_.georead);
}
