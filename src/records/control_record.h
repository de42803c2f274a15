#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/work_paths.h"

// The twelve control slots by what they hold. The control file stays twelve
// integers in this order; the names only say which one a piece of code means.
enum class Slot : std::size_t {
    Project = 0,         // project number: In/{p}/ and the control file's name
    Velocity = 1,        // "V, m/s": wave velocity
    Step = 2,            // "Step, cm": distance between two positions
    Placement = 3,       // 0 "Poz" (position counter), 1 "NoPoz" (one step per file)
    PositionFile = 4,    // number of the position file to list
    Width = 5,           // "X": picture width, pixels
    Height = 6,          // "Y": picture height, pixels
    ReferenceLine = 7,   // "Y0": reference line above the lower edge, pixels
    Exaggeration = 8,    // "Y*": vertical exaggeration of depths
    AllInOne = 9,        // 0 "Generate apart" (clear after each channel), 1 "all in one"
    FirstDuration = 10,  // 1 all five echo pairs, 0 "Without first duration"
    TrackScale = 11,     // 1 track without exaggeration, 0 track multiplied by Y*
};

inline constexpr std::size_t kSlotCount = 12;

// The twelve integer settings the window hands to the processing side, read
// and written by slot name.
struct ControlRecord : std::array<std::int32_t, kSlotCount> {
    using array::operator[];
    constexpr std::int32_t& operator[](Slot s) { return array::operator[](std::size_t(s)); }
    constexpr const std::int32_t& operator[](Slot s) const {
        return array::operator[](std::size_t(s));
    }
};

inline constexpr ControlRecord kControlDefaults = {{0, 1500, 50, 0, 0, 600, 450, 250, 1, 0, 1, 1}};

// Writes the record to the control file named after its slot 0; the folder must exist.
void SaveVar(const WorkPaths& paths, const ControlRecord& arrVar);

// What readControlFolder found: the control file and how many of the twelve
// lines it held (the slots after them read as 0).
struct ControlFileRead {
    QString path;
    int lines = 0;
};

// Whether a name in the control folder is a control file's: a project number
// and ".txt" ("7.txt"). Anything else there (a file manager's hidden
// ".directory", a note, a temporary file) is never read as one.
bool isControlFileName(const QString& name);

// Reads the first control file (by name) of the control folder into the record.
// A short file leaves 0 in the missing slots; a bad line fails after the slots
// before it were filled.
ControlFileRead readControlFolder(const WorkPaths& paths, ControlRecord& record);

// Reads one control file into the record, as readControlFolder does, with a
// bound on its size (a larger file is refused naming it).
void readControlFile(const QString& path, ControlRecord& record);
