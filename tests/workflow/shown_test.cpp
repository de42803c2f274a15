/*
 * Checks what the window shows for a given state: the list and its filling number, whether the
 * first entry is selected or the view emptied, and which file is previewed. Each row builds a
 * state by hand with listed() and, for an open project, open(); describe() runs shown() and then
 * previewed() on it and writes both results as one text to compare. No command runs and no file is
 * read, so the picture names need not exist.
 */
#include "workflow/shown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "state_case.h"
#include "test_support.h"
#include "workflow/workflow_state.h"

namespace {

// What is shown as "filling 2 [a b] select-first view-emptied 1 preview <file>",
// the preview being that of the list's first entry (of none when it is empty).
std::string describe(const WorkflowState& s) {
    const Shown v = shown(s);
    std::string out = "filling " + std::to_string(v.filling) + " [";
    out += v.entries.join(QLatin1Char(' ')).toStdString() + "]";
    if (v.selectFirst) out += " select-first";
    if (v.emptiesView) out += " empties-view";
    out += " view-emptied " + std::to_string(v.viewEmptied);
    // The preview is asked for the first entry, as if the operator had it selected. An empty list
    // has no first entry to take, so an empty name is passed instead.
    const std::optional<QString> preview =
        previewed(s, v.entries.isEmpty() ? QString() : v.entries.first());
    // Keeps two results apart: no value at all is "none", while a value holding an empty path is
    // "empty". The rows with an open project and an empty list expect "empty", those without a
    // project "none".
    out += " preview " + (!preview             ? std::string("none")
                          : preview->isEmpty() ? std::string("empty")
                                               : preview->toStdString());
    return out;
}

// The states the operator meets, as the commands leave them.
WorkflowState listed(int filling, QStringList entries, bool pictures, const char* folder = "P") {
    WorkflowState s;
    s.aPath = QString::fromLatin1(folder);
    // The third value tells whether the entries are pictures. With it set, a filled list gives
    // select-first and an empty one empties-view; without it, neither appears.
    s.list = {filling, std::move(entries), pictures};
    return s;
}
WorkflowState open(WorkflowState s) {
    s.flin = true;
    return s;
}

using ShownCase = StateCase;

class ShownTable : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTable, FollowsTheState) {
    EXPECT_EQ(describe(GetParam().state()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, ShownTable,
    ::testing::Values(
        ShownCase{"before anything is listed", [] { return WorkflowState{}; },
                  "filling 0 [] view-emptied 0 preview none"},
        ShownCase{"the operator's own pictures at start, no project to preview them in",
                  [] {
                      return listed(1, {"b.bmp", "a.bmp"}, true);
                  },
                  "filling 1 [b.bmp a.bmp] select-first view-emptied 0 preview none"},
        ShownCase{"a picture folder without pictures empties the view",
                  [] { return open(listed(4, {}, true)); },
                  "filling 4 [] empties-view view-emptied 0 preview empty"},
        ShownCase{"projects added to the pictures select nothing new",
                  [] {
                      // Same filling number as the row of the operator's own pictures, but not
                      // marked as pictures, so select-first is missing.
                      return listed(1, {"a.bmp", "7", "12"}, false);
                  },
                  "filling 1 [a.bmp 7 12] view-emptied 0 preview none"},
        ShownCase{"a project opened: the list emptied", [] { return open(listed(2, {}, false)); },
                  "filling 2 [] view-emptied 0 preview empty"},
        ShownCase{"traced pictures of an open project preview the first",
                  [] {
                      // The path is the folder and the first entry: "Pic" and "000.bmp" give
                      // Pic/000.bmp.
                      return open(listed(5, {"000.bmp", "001.bmp"}, true, "Pic"));
                  },
                  "filling 5 [000.bmp 001.bmp] select-first view-emptied 0 preview Pic/000.bmp"},
        ShownCase{"position files to choose from preview nothing",
                  [] {
                      WorkflowState s = open(listed(3, {"0.txt", "1.txt"}, false));
                      // With flist false an open project previews nothing, although the list has a
                      // first entry.
                      s.flist = false;
                      s.viewEmptied = 1;
                      return s;
                  },
                  "filling 3 [0.txt 1.txt] view-emptied 1 preview none"},
        ShownCase{"the merged picture handed to the paint program keeps the list",
                  [] {
                      WorkflowState s = open(listed(7, {"Pr7.bmp"}, true, "M"));
                      // fldraw changes nothing in the text: the entry is still listed, selected
                      // and previewed.
                      s.fldraw = true;
                      s.viewEmptied = 3;
                      return s;
                  },
                  "filling 7 [Pr7.bmp] select-first view-emptied 3 preview M/Pr7.bmp"},
        ShownCase{"after Exit: list and view emptied, nothing previewed",
                  [] {
                      // Not passed through open(), so the preview is "none" and not "empty",
                      // though the list is empty in both cases.
                      WorkflowState s = listed(9, {}, false);
                      s.viewEmptied = 4;
                      return s;
                  },
                  "filling 9 [] view-emptied 4 preview none"}),
    support::CaseName());

}  // namespace
