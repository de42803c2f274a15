/*
 * Maps a channel index to its path and append buffer; block opens the file on demand, so a channel
 * that gets no block is not opened.
 */
#include "positions/prepared_files.h"

#include "records/channel_codes.h"

PreparedFiles::PreparedFiles(const WorkPaths& paths) {
    for (int i = 0; i < 36; ++i) paths_[size_t(i)] = paths.preparedFile(Namearr[size_t(i)]);
}

std::string& PreparedFiles::block(int index) {
    textfile::AppendFile& f = files_[size_t(index)];
    if (!f.isOpen()) f.open(paths_[size_t(index)]);
    return f.buffer();
}

void PreparedFiles::flush() {
    for (textfile::AppendFile& f : files_) f.flush();
}

void PreparedFiles::close() {
    for (textfile::AppendFile& f : files_) f.close();
}
