#include "terminal_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What the progress wrote, as a script's log or a terminal would get it.
std::string written(bool interactive, void (*drive)(TerminalProgress&)) {
    std::FILE* f = std::tmpfile();
    {
        TerminalProgress progress(f, interactive);
        drive(progress);
    }
    std::string text(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

void survey(TerminalProgress& p) {
    for (int n = 1; n <= 1000; ++n) p.progress(ProgressStage::ReadingPositions, n, 1000);
    for (int n = 1; n <= 36; ++n) p.progress(ProgressStage::DrawingChannels, n, 36);
}

TEST(TerminalProgress, LogGetsOneLineEachTenthOfEveryStage) {
    const std::string log = written(false, survey);
    EXPECT_EQ(log.find('\r'), std::string::npos);
    size_t lines = 0;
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
    EXPECT_NE(bar.find("Channels drawn [##############################] 36 of 36\x1b[K\n"),
              std::string::npos);
}

TEST(TerminalProgress, NoteStartsOnALineOfItsOwnAfterAnUnfinishedBar) {
    const std::string bar = written(true, [](TerminalProgress& p) {
        p.progress(ProgressStage::ReadingPositions, 5, 10);
        p.note("stopped");
    });
    EXPECT_EQ(bar.substr(bar.size() - 9), "\nstopped\n");
}

}  // namespace
