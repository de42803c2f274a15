#include "presets.h"

#include "text_file.h"

void SaveConf(const WorkPaths& paths, const NumberFormat& fmt, const Presets& arrConf) {
    textfile::LineWriter w;
    for (double v : arrConf) {
        fmt.appendReal(w.buffer(), v);
        w.buffer() += "\r\n";
    }
    textfile::writeAll(paths.presetsFile(), w.text());
}

void ReadConf(const WorkPaths& paths, const NumberFormat& fmt, Presets& arrConf) {
    textfile::LineReader reader(paths.presetsFile());
    std::string_view line;
    size_t i = 0;
    for (; i < arrConf.size() && reader.next(line); ++i) {
        if (!fmt.parseReal(line, arrConf[i])) reader.fail(line, "is not a number");
    }
    for (; i < arrConf.size(); ++i) arrConf[i] = 0;
}
