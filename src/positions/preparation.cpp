/*
 * Carries position files into the prepared channel files and gathers on the way the counters, the
 * first and last point, the track and a numeric copy of the blocks. A run takes the files in
 * order: the pass hands over a parsed file, append() writes its 36 blocks, and the point goes to
 * the track. State passes from file to file through PassResult, above all prevpoz, so files must
 * be appended in position order. The Processor methods at the end are thin entries to the same
 * functions, for a whole run or a single position.
 */
#include "positions/preparation.h"

#include <QFileInfo>
#include <array>
#include <charconv>
#include <cmath>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "fs/plain_file.h"
#include "positions/position_file.h"
#include "positions/preparation_pass.h"
#include "positions/prepared_files.h"
#include "processor/processor.h"
#include "records/channel_codes.h"
#include "records/operator_messages.h"

namespace {

std::int32_t countPositionFiles(const WorkPaths& paths, std::int32_t project) {
    const QString folder = paths.inProject(project);
    if (QFileInfo(folder).isDir()) return folders::countFiles(folder);
    QString message = messages::missingProjectFolder(folder, project);
    // A folder named "007" or "+7" opens as project 7, whose files are looked
    // for in "7": say so, since the operator sees the folder right there.
    for (const QString& name : folders::subfolders(paths.in())) {
        bool ok = false;
        // toInt gives 0 for a name that is no number, so without the test of ok a folder "abc"
        // would match project 0. The last test leaves out the plain spelling.
        if (name.trimmed().toInt(&ok) == project && ok && name != QString::number(project))
            message +=
                QStringLiteral(" (the folder \"%1\" is read as project %2; rename it to \"%2\")")
                    .arg(name)
                    .arg(project);
    }
    throw KemdraError(message);
}

// The pass stops before position file n (throws Cancelled).
[[noreturn]] void cancelPassAt(const WorkPaths& paths, std::int32_t project, std::int32_t n,
                               std::int32_t numFiles) {
    const QString file = displayPath(paths.positionFile(project, n));
    const QString prepared = displayPath(paths.prepare());
    // Separate because the general message would read "positions 0 to -1" here.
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
                        .arg(numFiles));
}

// Record 000 of the first and of the last position file.
void keepFirstLast(const std::int32_t* R, PassResult& found) {
    const NavValues& nav = found.position.georead;
    FirstLast& fl = found.firstLast;
    auto fill = [&](double* info) {
        info[Info::Position] = R[Field::Position];
        for (int k = 0; k < 5; ++k) info[Info::Day + k] = R[Field::Day + k];
        info[Info::Latitude] = nav[Nav::Latitude];
        info[Info::Longitude] = nav[Nav::Longitude];
    };
    // With a single position file both this test and the next hold, and that file fills both ends.
    if (found.counters.factual == 0) {
        fill(fl.Infoarr);
        fl.gpslat1 = nav[Nav::Latitude];
        fl.gpslng1 = nav[Nav::Longitude];
    }
    if (found.counters.factual == found.counters.numFiles - 1) {
        // The second half of Infoarr has the layout of the first, so the same offsets serve from
        // the shifted start.
        fill(fl.Infoarr + Info::Last);
        fl.gpslat2 = nav[Nav::Latitude];
        fl.gpslng2 = nav[Nav::Longitude];
    }
}

// A position goes into exactly one of the two lists, so together they account for the positions
// appended.
void keepTrackPoint(bool placed, PassResult& found) {
    const std::int32_t n = found.counters.factual;
    if (placed)
        found.track.push_back(
            positionfile::trackPoint(n, found.position.inarrey, found.position.georead));
    else
        found.trackLeftOut.push_back(n);
}

}  // namespace

namespace preparation {

void run(const StageServices& services, const ControlRecord& settings, PassResult& found) {
    const WorkPaths& paths = services.paths;
    const std::int32_t project = settings[Slot::Project];
    // Cleared before settings is copied in, so settings must not refer to found.settings.
    found = PassResult{};
    found.settings = settings;
    PassCounters& counters = found.counters;
    // A missing project folder throws here, before the pass that holds the prepared files is
    // built.
    counters.numFiles = countPositionFiles(paths, project);
    found.track.reserve(size_t(counters.numFiles));

    // The position files are read and parsed a few files ahead on the second
    // core; their blocks are written here, strictly in order.
    PreparationPass pass(paths, services.fmt, project, counters.numFiles);
    auto series = std::make_shared<PreparedSeries>(services.fmt, counters.numFiles);
    try {
        for (std::int32_t n = 0; n < counters.numFiles; ++n) {
            // Stopped here, the pass leaves what a bad file n would leave:
            // the blocks of the files before it, written out by abandon().
            if (services.progress && services.progress->cancelRequested())
                cancelPassAt(paths, project, n, counters.numFiles);
            // Set before the file is fetched, so that after a failure factual names the file that
            // failed, while prevpoz still belongs to the one before.
            counters.factual = n;
            const bool placed = pass.next(found.position.inarrey, found.position.georead);
            // pass.blocks() points at the file next() gave last, so its blocks must be appended
            // before next() is called again.
            append(services, settings, pass.prepared(), found, series.get(), &pass.blocks());
            keepTrackPoint(placed, found);
            if (services.progress)
                services.progress->progress(ProgressStage::ReadingPositions, n + 1,
                                            counters.numFiles);
        }
    } catch (...) {
        // Cancelling comes through here too. The blocks already appended are written out before
        // the exception goes on to the caller.
        pass.abandon();
        throw;
    }
    pass.finish();
    std::array<QString, 36> prepared;
    for (std::size_t i = 0; i < 36; ++i) prepared[i] = paths.preparedFile(Namearr[i]);
    series->finish(prepared);
    // When the series is not usable, found.series stays as the reset above left it.
    if (series->usable()) found.series = std::move(series);
    found.whole = true;
}

void append(const StageServices& services, const ControlRecord& settings,
            PreparedChannels& prepared, PassResult& found, PreparedSeries* series,
            const PreparationPass::Blocks* setUp) {
    PassCounters& counters = found.counters;
    const NavValues& georead = found.position.georead;
    // Declared outside the if because setUp may point to it until the last block is appended.
    PreparationPass::Blocks own;
    if (!setUp) {
        PreparationPass::setUp(services.fmt, found.position.inarrey, georead, own);
        setUp = &own;
    }
    // Tested before anything is appended or counted, so a refused file leaves no part of a block
    // behind and prevpoz unchanged.
    if (!setUp->projectable)
        throw KemdraError(QStringLiteral("%1, line 793: the angle CornerZ is too large to project")
                              .arg(displayPath(services.paths.positionFile(settings[Slot::Project],
                                                                           counters.factual))));
    const std::int32_t before = counters.prevpoz;
    if (series) series->addPosition(georead);

    for (int p = 0; p < 3; ++p)
        for (int g = 0; g < 3; ++g)
            for (int c = 0; c < 4; ++c) {
                const std::int32_t* R = found.position.inarrey[p][g][c];
                const int index = channelIndex(p, g, c);
                std::string& out = prepared.block(index);
                // The counters' lines are set up here, as they follow on from
                // the file before; the rest of the block was set up with the file.
                char head[4 * 24];
                // The four values fit 32 bits, so a line takes at most 11 characters and CR LF, 52
                // of the 96 bytes in all.
                char* at = head;
                at = putIntLine(at, c);
                counters.nowpoz = R[Field::Position];
                at = putIntLine(at, before);
                at = putIntLine(at, counters.nowpoz);
                // Counters wrap around at the ends of their 32 bits, and so does
                // their difference (computed unsigned, where wrapping is defined).
                counters.difpoz =
                    std::int32_t(std::uint32_t(counters.nowpoz) - std::uint32_t(before));
                // Across the wrap, from 2147483647 to -2147483648, this line reads 1.
                at = putIntLine(at, counters.difpoz);
                out.append(head, at);
                out += setUp->tail(index);
                prepared.written(index);
                if (series) series->addBlock(index, before, counters.difpoz, R);

                // One block of the 36 is enough, so the ends are looked at once a file.
                if (index == 0) keepFirstLast(R, found);
            }
    // Moved on after the loop, with the position of the last record visited; inside it, later
    // blocks would measure from their own file.
    counters.prevpoz = counters.nowpoz;
}

// Works on found as it stands: the caller has filled position and counters.factual, and prevpoz
// carries over from the call before.
void appendAlone(const StageServices& services, const ControlRecord& settings, PassResult& found) {
    PreparedFiles alone(services.paths);
    try {
        append(services, settings, alone, found);
    } catch (...) {
        alone.flush();
        throw;
    }
    alone.close();
}

void readPosition(const WorkPaths& paths, std::int32_t project, std::int32_t n,
                  std::string& storage, PositionData& position) {
    const QString path = paths.positionFile(project, n);
    std::string_view text;
    if (!textfile::readInto(path, storage, text, Processor::kPositionLines,
                            Processor::kPositionLineLength))
        textfile::readAll(path);  // throws with the reason
    positionfile::parse(path, text, position.inarrey, position.georead);
}

}  // namespace preparation

// When the run throws, what it had found is lost with the local; a caller who needs it passes its
// own PassResult to the other overload.
PassResult Processor::GenFile() {
    PassResult found;
    GenFile(found);
    return found;
}

void Processor::GenFile(PassResult& found) {
    // Cleared ahead of ReadVar, so that a failure there leaves no result of an earlier run.
    found = PassResult{};
    ReadVar();
    preparation::run(services(), Vararr, found);
}

void Processor::SaveFile(PassResult& found) {
    preparation::appendAlone(services(), Vararr, found);
}

// Takes the project from Vararr, which must be read by then, and reuses one storage member, so
// calls must not overlap.
void Processor::ReadFile(std::int32_t factual, PositionData& position) {
    preparation::readPosition(paths_, Vararr[Slot::Project], factual, positionStorage_, position);
}
