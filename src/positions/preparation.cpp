#include <QFileInfo>
#include <charconv>
#include <cmath>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "positions/position_file.h"
#include "positions/preparation_pass.h"
#include "positions/prepared_files.h"
#include "processor/processor.h"
#include "records/operator_messages.h"

namespace {

// An integer line, CR LF included, written at p; returns the end.
char* putLine(char* p, std::int64_t value) {
    p = std::to_chars(p, p + 20, value).ptr;
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// The prepared channel files SaveFile writes to while they are open.
struct Holding {
    PreparedChannels*& held;
    Holding(PreparedChannels*& slot, PreparedChannels& files) : held(slot) { held = &files; }
    ~Holding() { held = nullptr; }
};

}  // namespace

void Processor::GenFile() {
    // Until this pass has come to its end, what it leaves is no base for a merge.
    passPrepared_ = false;
    passComplete_ = false;
    ReadVar();
    pass_.factual = 0;
    pass_.nowpoz = 0;
    pass_.prevpoz = 0;
    pass_.difpoz = 0;
    pass_.numFiles = countPositionFiles();
    track_.clear();
    trackLeftOut_.clear();
    track_.reserve(size_t(pass_.numFiles));

    // The position files are read and parsed a few files ahead on the second
    // core; their blocks are written here, strictly in order.
    PreparationPass pass(paths_, Vararr[Slot::Project], pass_.numFiles);
    const Holding holding(prepared_, pass.prepared());
    try {
        for (std::int32_t n = 0; n < pass_.numFiles; ++n) {
            // Stopped here, the pass leaves what a bad file n would leave:
            // the blocks of the files before it, written out by abandon().
            if (cancelRequested()) cancelPassAt(n);
            pass_.factual = n;
            const bool placed = pass.next(position_.inarrey, position_.georead);
            SaveFile();
            keepTrackPoint(placed);
            reportProgress(ProgressStage::ReadingPositions, n + 1, pass_.numFiles);
        }
    } catch (...) {
        pass.abandon();
        throw;
    }
    pass.finish();
    passPrepared_ = true;
}

void Processor::cancelPassAt(std::int32_t n) const {
    const QString file = displayPath(paths_.positionFile(Vararr[Slot::Project], n));
    const QString prepared = displayPath(paths_.prepare());
    if (n == 0)
        throw Cancelled(QStringLiteral("Generate was cancelled at %1, before the first position "
                                       "file was read: the prepared files in %2 hold no position "
                                       "and no picture was drawn. Run Generate again to make them.")
                            .arg(file, prepared));
    throw Cancelled(QStringLiteral("Generate was cancelled at %1: the prepared files in %2 hold "
                                   "positions 0 to %3 of %4, and no picture was drawn. Run "
                                   "Generate again to make them all.")
                        .arg(file, prepared)
                        .arg(n - 1)
                        .arg(pass_.numFiles));
}

std::int32_t Processor::countPositionFiles() const {
    const QString folder = paths_.inProject(Vararr[Slot::Project]);
    if (QFileInfo(folder).isDir()) return folders::countFiles(folder);
    QString message = messages::missingProjectFolder(folder, Vararr[Slot::Project]);
    // A folder named "007" or "+7" opens as project 7, whose files are looked
    // for in "7": say so, since the operator sees the folder right there.
    for (const QString& name : folders::subfolders(paths_.in())) {
        bool ok = false;
        if (name.trimmed().toInt(&ok) == Vararr[Slot::Project] && ok &&
            name != QString::number(Vararr[Slot::Project]))
            message +=
                QStringLiteral(" (the folder \"%1\" is read as project %2; rename it to \"%2\")")
                    .arg(name)
                    .arg(Vararr[Slot::Project]);
    }
    throw KemdraError(message);
}

void Processor::keepTrackPoint(bool placed) {
    if (placed)
        track_.push_back(
            positionfile::trackPoint(pass_.factual, position_.inarrey, position_.georead));
    else
        trackLeftOut_.push_back(pass_.factual);
}

void Processor::SaveFile() {
    if (!prepared_) return saveFileAlone();
    const double a = position_.georead[Nav::CornerZ];
    const double r = a * kProjection;
    const double cr = std::cos(r);
    const double sr = std::sin(r);
    if (!std::isfinite(cr) || !std::isfinite(sr))
        throw KemdraError(
            QStringLiteral("%1, line 793: the angle CornerZ is too large to project")
                .arg(displayPath(paths_.positionFile(Vararr[Slot::Project], pass_.factual))));
    const std::string nav = navigationLines();
    const std::int32_t before = pass_.prevpoz;

    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* R = position_.inarrey[p][g][c];
                const int index = channelIndex(p, g, c);
                std::string& out = prepared_->block(index);
                // Lines are set up in place and added to the buffer in two pieces.
                char block[22 * 24];
                char* at = block;
                at = putLine(at, c);
                pass_.nowpoz = R[Field::Position];
                at = putLine(at, before);
                at = putLine(at, pass_.nowpoz);
                // Counters wrap around at the ends of their 32 bits, and so does
                // their difference (computed unsigned, where wrapping is defined).
                pass_.difpoz = std::int32_t(std::uint32_t(pass_.nowpoz) - std::uint32_t(before));
                at = putLine(at, pass_.difpoz);
                for (int f = Field::Day; f <= Field::Minutes; ++f) at = putLine(at, R[f]);
                out.append(block, at);
                out += nav;
                at = block;
                for (int n = 0; n <= 8; n += 2) {
                    const double d = R[n];
                    at = putLine(at, std::int64_t(std::trunc(d * cr)));
                    at = putLine(at, std::int64_t(std::trunc(sr * d)));
                }
                out.append(block, at);
                prepared_->written(index);

                if (index == 0) keepFirstLast(R);
            }
    pass_.prevpoz = pass_.nowpoz;
}

// Outside a pass: this block alone, written at once.
void Processor::saveFileAlone() {
    PreparedFiles alone(paths_);
    const Holding holding(prepared_, alone);
    try {
        SaveFile();
    } catch (...) {
        alone.flush();
        throw;
    }
    alone.close();
}

// Latitude, longitude and angle: the same in every block of this file.
std::string Processor::navigationLines() const {
    std::string nav;
    fmt_.appendReal(nav, position_.georead[Nav::Latitude]);
    nav += "\r\n";
    fmt_.appendReal(nav, position_.georead[Nav::Longitude]);
    nav += "\r\n";
    fmt_.appendReal(nav, position_.georead[Nav::CornerZ]);
    nav += "\r\n";
    return nav;
}

void Processor::keepFirstLast(const std::int32_t* R) {
    auto fill = [&](double* info) {
        info[Info::Position] = R[Field::Position];
        for (int k = 0; k < 5; ++k) info[Info::Day + k] = R[Field::Day + k];
        info[Info::Latitude] = position_.georead[Nav::Latitude];
        info[Info::Longitude] = position_.georead[Nav::Longitude];
    };
    if (pass_.factual == 0) {
        fill(firstLast_.Infoarr);
        firstLast_.gpslat1 = position_.georead[Nav::Latitude];
        firstLast_.gpslng1 = position_.georead[Nav::Longitude];
    }
    if (pass_.factual == pass_.numFiles - 1) {
        fill(firstLast_.Infoarr + Info::Last);
        firstLast_.gpslat2 = position_.georead[Nav::Latitude];
        firstLast_.gpslng2 = position_.georead[Nav::Longitude];
    }
}
