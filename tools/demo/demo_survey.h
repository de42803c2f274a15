#pragma once

#include <QString>

// A made-up survey for trying the program out: position files In/{project}/0.txt ...
// ({positions} - 1).txt under the work root, laid out as the instrument writes them
// (36 channel records of 22 integers, then seven navigation values with "." as the
// decimal point, 799 lines ended by CR LF).
//
// The survey runs along a straight line from 55.75 N, 37.6 E, about one metre per
// position, over a bottom 4 to 22 metres deep with a few layers beneath it. The same
// seed always gives the same files, byte for byte.
//
// It only ever writes into a new or empty project folder, so a real survey is never
// overwritten. Throws std::runtime_error with a message naming the folder or file
// when the arguments are out of range, the project folder already holds files, or a
// file cannot be written.
void writeDemoSurvey(const QString& workRoot, int project, int positions, unsigned seed = 1);
