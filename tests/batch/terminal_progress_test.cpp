/*
 * Runs a TerminalProgress against a captured stream and checks the exact text it leaves there.
 * Each test picks a style and a drive function, written() plays that function on a fresh progress,
 * and the test then searches or compares the returned string. The same two-stage survey feeds the
 * styles, so their outputs differ only by style; the note test drives a half-done stage instead.
 */
#include "batch/terminal_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

// What the progress wrote, as a script's log or a terminal would get it.
std::string written(TerminalProgress::Style style, void (*drive)(TerminalProgress&)) {
    const support::CapturedStream f;
    {
        // The inner scope destroys the progress before the capture is read, so anything its
        // destructor writes is in the returned text.
        TerminalProgress progress(f.file(), style);
        drive(progress);
    }
    return f.text();
}

std::string written(bool interactive, void (*drive)(TerminalProgress&)) {
    return written(interactive ? TerminalProgress::Style::Bar : TerminalProgress::Style::Lines,
                   drive);
}

// No call marks the end of a stage: a count that reaches its total, or the next stage's first
// count, is all the progress gets.
void survey(TerminalProgress& p) {
    for (int n = 1; n <= 1000; ++n) p.progress(ProgressStage::ReadingPositions, n, 1000);
    for (int n = 1; n <= 36; ++n) p.progress(ProgressStage::DrawingChannels, n, 36);
}

TEST(TerminalProgress, LogGetsOneLineEachTenthOfEveryStage) {
    const std::string log = written(false, survey);
    EXPECT_EQ(log.find('\r'), std::string::npos);
    size_t lines = 0;
    // For the 36 channels, 1 to 3 are the first tenth and 4 opens the next (4 * 10 / 36 = 1), up
    // to 36, which makes 11 lines again.
    for (char c : log) lines += c == '\n';
    // 1..99 are the first tenth, then one line at each further tenth.
    EXPECT_EQ(lines, 11u + 11u) << log;
    EXPECT_EQ(log.substr(0, 27), "Positions read: 1 of 1000\nP");
    EXPECT_NE(log.find("Positions read: 1000 of 1000\nChannels drawn: 1 of 36\n"),
              std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 25), "Channels drawn: 36 of 36\n");
}

TEST(TerminalProgress, TerminalGetsABarRedrawnInPlaceEndedByOneLineBreakPerStage) {
    const std::string bar = written(true, survey);
    size_t breaks = 0;
    for (char c : bar) breaks += c == '\n';
    EXPECT_EQ(breaks, 2u) << bar;
    EXPECT_EQ(bar.front(), '\r');
    EXPECT_NE(bar.find("Positions read [##############################] 1000 of 1000"),
              std::string::npos);
    // The escape erases to the end of the line, so no tail of a longer earlier drawing stays
    // behind.
    EXPECT_NE(bar.find("Channels drawn [##############################] 36 of 36\x1b[K\n"),
              std::string::npos);
}

TEST(TerminalProgress, NoteStartsOnALineOfItsOwnAfterAnUnfinishedBar) {
    const std::string bar = written(true, [](TerminalProgress& p) {
        p.progress(ProgressStage::ReadingPositions, 5, 10);
        p.note("stopped");
    });
    // The nine characters include the line break before the note, which shows that the bar left at
    // 5 of 10 was closed first.
    EXPECT_EQ(bar.substr(bar.size() - 9), "\nstopped\n");
}

// What each style leaves on standard error for the same survey.
struct StyleCase {
    std::string description;
    TerminalProgress::Style style;
    // An empty string is still compared, so the quiet style must write nothing at all.
    const char* expected;  // the whole text, or nullptr to check the bar below
};

class Styles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(Styles, WriteWhatTheirReaderTakes) {
    const StyleCase& c = GetParam();
    const std::string text = written(c.style, survey);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no escape code";
    if (c.expected) {
        EXPECT_EQ(text, c.expected);
        return;
    }
    // The plain bar of a dumb terminal: still redrawn in place, one line a stage.
    size_t breaks = 0;
    for (char ch : text) breaks += ch == '\n';
    EXPECT_EQ(breaks, 2u) << text;
    EXPECT_NE(text.find("\rChannels drawn [##############################] 36 of 36\n"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(
    TerminalProgress, Styles,
    ::testing::Values(StyleCase{"quiet", TerminalProgress::Style::Silent, ""},
                      StyleCase{"log by default, a line as each stage ends",
                                TerminalProgress::Style::Ends,
                                "Positions read: 1000 of 1000\nChannels drawn: 36 of 36\n"},
                      StyleCase{"dumb terminal", TerminalProgress::Style::PlainBar, nullptr}),
    support::CaseName());

}  // namespace
