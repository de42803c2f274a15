#pragma once

#include <array>
#include <cstdint>

#include "control_record.h"

// The four entries of the "Generate" menu. They run the same steps and differ
// only in what they leave in flmer and in control slots 9 and 10.
enum class GenerateMode {
    Apart,                        // "Generate apart"
    ApartWithoutFirstDuration,    // "Without first duration" under "Generate apart"
    AllInOne,                     // "Generate all in one"
    AllInOneWithoutFirstDuration  // "Without first duration" under "Generate all in one"
};

struct GenerateSettings {
    GenerateMode mode;
    bool flmer;                  // the channels are drawn apart: "Edit" may offer "Merge"
    std::int32_t allInOne;       // control slot 9
    std::int32_t firstDuration;  // control slot 10
};

inline constexpr std::array<GenerateSettings, 4> kGenerateModes = {{
    {GenerateMode::Apart, true, 0, 1},
    {GenerateMode::ApartWithoutFirstDuration, true, 0, 0},
    {GenerateMode::AllInOne, false, 1, 1},
    {GenerateMode::AllInOneWithoutFirstDuration, false, 1, 0},
}};

inline constexpr const GenerateSettings& generateSettings(GenerateMode mode) {
    return kGenerateModes[static_cast<std::size_t>(mode)];
}
