/*
 * Passes parsed position files from a reading thread to the caller in file order: read fills a
 * File there, next copies its values out, and finish or abandon stops the reading before the last
 * blocks are written out.
 */
#include "positions/preparation_pass.h"

#include <cstring>

#include "positions/position_file.h"

// ahead_ is declared last in the class, so the members that read uses are set before its thread
// can call it.
PreparationPass::PreparationPass(const WorkPaths& paths, int project, std::int32_t numFiles)
    : paths_(paths),
      project_(project),
      numFiles_(numFiles),
      files_(paths),
      ahead_(std::make_unique<ReadAhead<File>>(
          kFilesAhead, numFiles, [this](std::int64_t n, File& file) { read(n, file); })) {}

void PreparationPass::read(std::int64_t n, File& file) const {
    // Cleared first because a File is reused: if positionfile::read throws, next must not parse
    // the text of an earlier file.
    file.textFailed = false;
    const QString path = paths_.positionFile(project_, std::int32_t(n));
    file.text = positionfile::read(path, file.storage, numFiles_);
    file.path = path;
    file.textFailed = true;  // until the parse comes through
    positionfile::parse(path, file.text, file.record, file.nav);
    file.textFailed = false;
    file.placed = positionfile::placed(
        file.text, positionfile::trackPoint(std::int32_t(n), file.record, file.nav));
}

bool PreparationPass::next(ChannelRecords& record, NavValues& nav) {
    const File* file = nullptr;
    try {
        file = &ahead_->next();
    } catch (...) {
        // The record holds what reading the failing file line by line sets
        // before it fails, as with ReadFile: parsed again, it fails the same way.
        const File& failed = ahead_->current();
        if (failed.textFailed) positionfile::parse(failed.path, failed.text, record, nav);
        throw;
    }
    std::memcpy(record, file->record, sizeof(ChannelRecords));
    std::memcpy(nav, file->nav, sizeof(NavValues));
    return file->placed;
}

void PreparationPass::finish() {
    ahead_.reset();
    files_.close();
}

void PreparationPass::abandon() {
    ahead_.reset();
    files_.flush();
}
