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
      // Eight reading at most: they keep ahead of the pass with room to
      // spare, and more would only wait their turn, each with its memory.
      ahead_(std::make_unique<ParallelAhead<File>>(
          kFilesAhead, numFiles, std::min(ParallelAhead<File>::machineWorkers(), kMostReaders),
          [this](std::int64_t n, File& file) { read(n, file); })) {}

void PreparationPass::read(std::int64_t n, File& file) const {
    file.textFailed = false;
    const QString path = paths_.positionFile(project_, std::int32_t(n));
    file.path = path;
    // The text is read into room of the reading thread's own, as nothing of
    // it is looked at after the file is parsed, but a failure's: a file that
    // fails its parse keeps its text, for the caller to parse again.
    thread_local std::string storage;
    std::string_view text;
    if (!positionfile::quickLoad(path, storage, text, file.record, file.nav)) {
        text = positionfile::read(path, storage, numFiles_);
        try {
            positionfile::parse(path, text, file.record, file.nav);
        } catch (...) {
            file.failedText.assign(text);
            file.textFailed = true;
            throw;
        }
    }
    file.placed =
        positionfile::placed(text, positionfile::trackPoint(std::int32_t(n), file.record, file.nav));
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
    // The tails are written straight into room kept from one file to the
    // next, grown while there is not room for one more at its longest: a
    // ring of files ahead holds one each.
    constexpr std::size_t kIntLine = 22;  // 20 characters and CR LF
    constexpr std::size_t kDate = Field::Minutes - Field::Day + 1;
    const std::size_t longest = (kDate + 10) * kIntLine + navLines.size();
    std::size_t used = 0;
    // The date lines and the navigation lines of the block before: the
    // records of one position file mostly share their date.
    const std::int32_t* datedBefore = nullptr;
    std::size_t datedAt = 0, datedLength = 0;
    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* R = record[p][g][c];
                const int index = channelIndex(p, g, c);
                blocks.at[std::size_t(index)] = std::uint32_t(used);
                if (used + longest > blocks.text.size())
                    blocks.text.resize(std::max(used + longest, 2 * blocks.text.size()));
                char* const start = blocks.text.data();
                char* at = start + used;
                if (datedBefore && std::memcmp(datedBefore + Field::Day, R + Field::Day,
                                               kDate * sizeof(std::int32_t)) == 0) {
                    std::memcpy(at, start + datedAt, datedLength);
                    datedAt = used;
                    at += datedLength;
                } else {
                    datedAt = used;
                    for (int f = Field::Day; f <= Field::Minutes; ++f) at = putIntLine(at, R[f]);
                    std::memcpy(at, navLines.data(), navLines.size());
                    at += navLines.size();
                    datedLength = std::size_t(at - start) - datedAt;
                    datedBefore = R;
                }
                for (int k = 0; k <= 8; k += 2) {
                    const double d = R[k];
                    at = putIntLine(at, std::int64_t(std::trunc(d * blocks.cr)));
                    at = putIntLine(at, std::int64_t(std::trunc(blocks.sr * d)));
                }
                used = std::size_t(at - start);
            }
    blocks.at[36] = std::uint32_t(used);
}

bool PreparationPass::next(ChannelRecords& record, NavValues& nav) {
    const File* file = nullptr;
    try {
        file = &ahead_->next();
    } catch (...) {
        // The record holds what reading the failing file line by line sets
        // before it fails, as with ReadFile: parsed again, it fails the same way.
        const File& failed = ahead_->current();
        if (failed.textFailed) positionfile::parse(failed.path, failed.failedText, record, nav);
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
