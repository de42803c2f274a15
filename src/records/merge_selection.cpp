/*
 * Stores the merge selection as text, one integer per line in the selection's order, and reads it
 * back from the same path; an empty selection is still written.
 */
#include "records/merge_selection.h"

#include "fs/durable_file.h"
#include "fs/line_reader.h"
#include "records/number_format.h"
#include "records/text_file.h"

void SaveMer(const WorkPaths& paths, const MergeSelection& arrMerge) {
    textfile::LineWriter w;
    for (std::int32_t v : arrMerge) w.line(NumberFormat::formatInt(v));
    durable::writeAll(paths.mergeSelectionFile(), w.text());
}

void readMergeFile(const WorkPaths& paths, MergeSelection& selection) {
    textfile::LineReader reader(paths.mergeSelectionFile(), textfile::kRecordFileBytes);
    textfile::readRecord(reader, selection, &NumberFormat::parseInt, "is not an integer");
}
