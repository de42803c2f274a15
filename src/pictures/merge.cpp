#include <string>

#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "processor/processor.h"
#include "records/operator_messages.h"

void Processor::MergePicture() {
    // Without a complete Generate of this run the merge would draw an empty
    // frame at 0, 0 and its CSV would replace the archived one: nothing is
    // written then.
    if (!passComplete_) throw KemdraError(messages::nothingToMerge());
    // The trace drawing is in merge mode only while this command runs, also
    // when it stops in an error part-way.
    struct MergeMode {
        bool& flag;
        explicit MergeMode(bool& f) : flag(f) { flag = true; }
        ~MergeMode() { flag = false; }
    } mode(flMer);
    ReadVar();
    ReadMerge();
    DrawTrace();
    SaveCSV();
}

void Processor::SaveCSV() {
    std::string text;
    auto corner = [&](double lat, double lng, const char* end) {
        fmt_.appendReal(text, lat);
        text += ", ";
        fmt_.appendReal(text, lng);
        text += end;
    };
    corner(firstLast_.gpslat1, firstLast_.gpslng1, ", 1\r\n");
    corner(firstLast_.gpslat2, firstLast_.gpslng2, ", 2\r\n");
    // Replaced whole: an earlier merge's CSV is never appended to.
    durable::writeAll(paths_.cornerCsv(Vararr[Slot::Project]), text);
}
