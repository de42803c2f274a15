#pragma once

#include <QString>

// The few facts in which the systems differ beyond their files, for the code
// above the file layer: it asks these rather than testing the system with the
// preprocessor, so that every such test stays in fs/ (CMake picks the
// *_posix.cpp or *_win32.cpp source of each concern).
namespace fs {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// True where a folder's file names are told apart without regard to case
// ("2pr7.bmp" and "2Pr7.bmp" name one file on Windows).
inline constexpr bool kNamesIgnoreCase = kWindows;

// Starts `file` as the Windows shell would, with `parameters` as its command
// line: a program's name is looked up where Windows keeps programs (App Paths,
// the system folder, PATH), and a document opens in the program set for its
// type. Asks the operator nothing; 0 or the system's error code. Other systems
// have no such shell: there it starts nothing and answers a nonzero code.
unsigned long shellStart(const QString& file, const QString& parameters);

}  // namespace fs
