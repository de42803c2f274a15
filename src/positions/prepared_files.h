#pragma once

#include <QString>
#include <array>
#include <string>

#include "fs/plain_file.h"
#include "processor/prepared_channels.h"
#include "records/work_paths.h"

// The 36 prepared channel files of one pass. Each is opened the first time a
// block goes to it and stays open for the whole pass, written through a large
// buffer: a pass over tens of thousands of position files would otherwise
// spend its time opening and closing them.
class PreparedFiles : public PreparedChannels {
  public:
    explicit PreparedFiles(const WorkPaths& paths);

    std::string& block(int index) override;
    void written(int index) override { files_[size_t(index)].written(); }
    // Writes out every block appended so far.
    void flush();
    // Writes out every block and closes the files.
    void close();

  private:
    std::array<QString, 36> paths_;
    std::array<textfile::AppendFile, 36> files_;
};
