#include <QFileInfo>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

#include "positions/position_feed.h"
#include "processor/processor.h"
#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/operator_messages.h"
#include "records/text_file.h"

namespace {

// An integer line, CR LF included, written at p; returns the end.
char* putLine(char* p, std::int64_t value) {
    p = std::to_chars(p, p + 20, value).ptr;
    *p++ = '\r';
    *p++ = '\n';
    return p;
}
}  // namespace

// The 36 prepared channel files of one pass. Each is opened the first time a
// block goes to it and stays open for the whole pass, written through a large
// buffer: a pass over tens of thousands of position files would otherwise
// spend its time opening and closing them.
class PreparedFiles {
  public:
    explicit PreparedFiles(const WorkPaths& paths) {
        for (int i = 0; i < 36; ++i) paths_[size_t(i)] = paths.preparedFile(Namearr[i]);
    }
    // Where the next block of channel index goes; opens the file when it is
    // not open yet, and throws naming it when it cannot be.
    std::string& block(int index) {
        textfile::AppendFile& f = files_[size_t(index)];
        if (!f.isOpen()) f.open(paths_[size_t(index)]);
        return f.buffer();
    }
    void written(int index) { files_[size_t(index)].written(); }
    // Writes out every block appended so far.
    void flush() {
        for (textfile::AppendFile& f : files_) f.flush();
    }
    void close() {
        for (textfile::AppendFile& f : files_) f.close();
    }

  private:
    std::array<QString, 36> paths_;
    std::array<textfile::AppendFile, 36> files_;
};

namespace {

// Runs work with the 36 prepared files open and reachable through open (the
// processor's handle) for its whole length. When it fails, the blocks appended
// so far are written out before the failure goes on: the prepared files then
// hold the blocks before the failing one, as if each had been appended at once.
template <typename Work>
void withPreparedFiles(const WorkPaths& paths, PreparedFiles*& open, Work work) {
    PreparedFiles prepared(paths);
    open = &prepared;
    struct Release {
        PreparedFiles*& open;
        ~Release() { open = nullptr; }
    } release{open};
    try {
        work();
    } catch (...) {
        prepared.flush();
        throw;
    }
    prepared.close();
}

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
    const QString folder = paths_.inProject(Vararr[Slot::Project]);
    const QFileInfo info(folder);
    if (!info.isDir()) {
        QString message = messages::missingProjectFolder(folder, Vararr[Slot::Project]);
        // A folder named "007" or "+7" opens as project 7, whose files are looked
        // for in "7": say so, since the operator sees the folder right there.
        for (const QString& name : folders::subfolders(paths_.in())) {
            bool ok = false;
            if (name.trimmed().toInt(&ok) == Vararr[Slot::Project] && ok &&
                name != QString::number(Vararr[Slot::Project]))
                message += QStringLiteral(
                               " (the folder \"%1\" is read as project %2; rename it to \"%2\")")
                               .arg(name)
                               .arg(Vararr[Slot::Project]);
        }
        throw KemdraError(message);
    }
    pass_.numFiles = folders::countFiles(folder);
    track_.clear();
    track_.reserve(size_t(pass_.numFiles));

    withPreparedFiles(paths_, prepared_, [&] {
        // The position files are read and parsed a few files ahead on the
        // second core; their blocks are written here, strictly in order. The
        // feed's thread has stopped before the catch below writes anything out.
        PositionFeed feed(paths_, Vararr[Slot::Project], pass_.numFiles);
        for (std::int32_t n = 0; n < pass_.numFiles; ++n) {
            pass_.factual = n;
            const PositionFeed::File& file = feed.next();
            if (file.failure) {
                // The record holds what reading the failing file line by line
                // sets before it fails, as with ReadFile.
                if (file.textFailed) parsePosition(file.path, file.text);
                std::rethrow_exception(file.failure);
            }
            std::memcpy(position_.inarrey, file.record, sizeof position_.inarrey);
            std::memcpy(position_.georead, file.nav, sizeof position_.georead);
            SaveFile();
            keepTrackPoint();
            reportProgress(ProgressStage::ReadingPositions, n + 1, pass_.numFiles);
        }
    });
    passPrepared_ = true;
}

void Processor::keepTrackPoint() {
    const std::int32_t* r = position_.inarrey[0][0][0];
    TrackPoint point;
    point.file = pass_.factual;
    point.position = r[Field::Position];
    point.day = r[Field::Day];
    point.month = r[Field::Month];
    point.year = r[Field::Year];
    point.hours = r[Field::Hours];
    point.minutes = r[Field::Minutes];
    point.latitude = position_.georead[Nav::Latitude];
    point.longitude = position_.georead[Nav::Longitude];
    track_.push_back(point);
}

void Processor::SaveFile() {
    if (!prepared_) {  // outside a pass: this block alone, written at once
        withPreparedFiles(paths_, prepared_, [&] { SaveFile(); });
        return;
    }
    const double a = position_.georead[Nav::CornerZ];
    const double r = a * kProjection;
    const double cr = std::cos(r);
    const double sr = std::sin(r);
    if (!std::isfinite(cr) || !std::isfinite(sr))
        throw KemdraError(
            QStringLiteral("%1, line 793: the angle CornerZ is too large to project")
                .arg(displayPath(paths_.positionFile(Vararr[Slot::Project], pass_.factual))));
    // Latitude, longitude and angle are the same in every block of this file.
    std::string nav;
    fmt_.appendReal(nav, position_.georead[Nav::Latitude]);
    nav += "\r\n";
    fmt_.appendReal(nav, position_.georead[Nav::Longitude]);
    nav += "\r\n";
    fmt_.appendReal(nav, a);
    nav += "\r\n";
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

                if (index == 0) {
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
            }
    pass_.prevpoz = pass_.nowpoz;
}
