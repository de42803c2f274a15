#include <string>

#include "processor.h"
#include "text_file.h"

void Processor::MergePicture() {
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
    corner(gpslat1, gpslng1, ", 1\r\n");
    corner(gpslat2, gpslng2, ", 2\r\n");
    // Replaced whole: an earlier merge's CSV is never appended to.
    textfile::writeAll(paths_.cornerCsv(Vararr[Slot::Project]), text);
}
