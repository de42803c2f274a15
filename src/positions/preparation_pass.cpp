#include "positions/preparation_pass.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "positions/position_file.h"
#include "records/channel_codes.h"

PreparationPass::PreparationPass(const WorkPaths& paths, const NumberFormat& fmt, int project,
                                 std::int32_t numFiles)
    : paths_(paths),
      fmt_(fmt),
      project_(project),
      numFiles_(numFiles),
      files_(paths),
      // Half the ring reading at most: the others wait their turn anyway.
      ahead_(std::make_unique<ParallelAhead<File>>(
          kFilesAhead, numFiles,
          std::min<unsigned>(ParallelAhead<File>::machineWorkers(), kFilesAhead / 2),
          [this](std::int64_t n, File& file) { read(n, file); })) {}

void PreparationPass::read(std::int64_t n, File& file) const {
    file.textFailed = false;
    const QString path = paths_.positionFile(project_, std::int32_t(n));
    file.path = path;
    if (!positionfile::quickLoad(path, file.storage, file.text, file.record, file.nav)) {
        file.text = positionfile::read(path, file.storage, numFiles_);
        file.textFailed = true;  // until the parse comes through
        positionfile::parse(path, file.text, file.record, file.nav);
        file.textFailed = false;
    }
    file.placed = positionfile::placed(
        file.text, positionfile::trackPoint(std::int32_t(n), file.record, file.nav));
    setUp(fmt_, file.record, file.nav, file.blocks);
}

void PreparationPass::setUp(const NumberFormat& fmt, const ChannelRecords& record,
                            const NavValues& nav, Blocks& blocks) {
    const double r = nav[Nav::CornerZ] * kProjection;
    blocks.cr = std::cos(r);
    blocks.sr = std::sin(r);
    blocks.projectable = std::isfinite(blocks.cr) && std::isfinite(blocks.sr);
    if (!blocks.projectable) {
        blocks.at.fill(0);
        return;
    }
    // Latitude, longitude and angle: the same in every block of this file.
    std::string navLines;
    fmt.appendReal(navLines, nav[Nav::Latitude]);
    navLines += "\r\n";
    fmt.appendReal(navLines, nav[Nav::Longitude]);
    navLines += "\r\n";
    fmt.appendReal(navLines, nav[Nav::CornerZ]);
    navLines += "\r\n";
    // Room for the 36 tails at their longest, kept from one file to the
    // next: each is written straight into it.
    constexpr std::size_t kIntLine = 22;  // 20 characters and CR LF
    constexpr std::size_t kDate = Field::Minutes - Field::Day + 1;
    const std::size_t longest = (kDate + 10) * kIntLine + navLines.size();
    if (blocks.text.size() < 36 * longest) blocks.text.resize(36 * longest);
    char* const start = blocks.text.data();
    char* at = start;
    // The date lines and the navigation lines of the block before: the
    // records of one position file mostly share their date.
    const std::int32_t* datedBefore = nullptr;
    const char* dated = nullptr;
    std::size_t datedLength = 0;
    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* R = record[p][g][c];
                const int index = channelIndex(p, g, c);
                blocks.at[std::size_t(index)] = std::uint32_t(at - start);
                if (datedBefore && std::memcmp(datedBefore + Field::Day, R + Field::Day,
                                               kDate * sizeof(std::int32_t)) == 0) {
                    std::memcpy(at, dated, datedLength);
                    dated = at;
                    at += datedLength;
                } else {
                    dated = at;
                    for (int f = Field::Day; f <= Field::Minutes; ++f) at = putIntLine(at, R[f]);
                    std::memcpy(at, navLines.data(), navLines.size());
                    at += navLines.size();
                    datedLength = std::size_t(at - dated);
                    datedBefore = R;
                }
                for (int k = 0; k <= 8; k += 2) {
                    const double d = R[k];
                    at = putIntLine(at, std::int64_t(std::trunc(d * blocks.cr)));
                    at = putIntLine(at, std::int64_t(std::trunc(blocks.sr * d)));
                }
            }
    blocks.at[36] = std::uint32_t(at - start);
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
    blocks_ = &file->blocks;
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
