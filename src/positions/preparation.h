#pragma once

#include <cstdint>
#include <string>

#include "positions/preparation_pass.h"
#include "processor/prepared_channels.h"
#include "processor/stage_values.h"

// The preparation pass as a function of its inputs: the settings ReadVar read
// (the project in slot 0) and the position files of that project, turned into
// the 36 prepared channel files and what the pass found.
namespace preparation {

// The pass over every position file of the project, in file order. found is
// filled as the pass goes: when a file fails (or the operator cancels), it
// holds what the pass found up to there, and the failure is thrown.
void run(const StageServices& services, const ControlRecord& settings, PassResult& found);

// The blocks of found.position, position file found.counters.factual of the
// project, appended to the prepared channel files, and counted in found (the
// counters, the first and last point).
// series: where the blocks' values are kept as numbers as well, or none;
// setUp: the file's blocks as the pass set them up where it read the file, or
// none (they are set up here).
void append(const StageServices& services, const ControlRecord& settings,
            PreparedChannels& prepared, PassResult& found, PreparedSeries* series = nullptr,
            const PreparationPass::Blocks* setUp = nullptr);

// The same, outside a pass: the block written to each file at once.
void appendAlone(const StageServices& services, const ControlRecord& settings, PassResult& found);

// Position file n of the project into position; storage keeps the text's room
// from one file to the next. When the file fails, position holds what reading
// it line by line sets before the failing line.
void readPosition(const WorkPaths& paths, std::int32_t project, std::int32_t n,
                  std::string& storage, PositionData& position);

}  // namespace preparation
