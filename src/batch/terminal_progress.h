#pragma once

#include <QElapsedTimer>
#include <cstdio>

#include "fs/console.h"
#include "records/outside_services.h"

// How far a long command has got, on standard error: on a terminal one bar that
// redraws in place, otherwise (a log file, a pipe, a batch scheduler's output)
// plain lines, one each tenth of the way, so that a log stays short and
// readable; or nothing at all.
class TerminalProgress : public ProgressSink {
  public:
    enum class Style {
        Silent,   // nothing (kemdra-batch -q)
        Ends,     // a line at the end of each stage only (a log, by default)
        Lines,    // a line each tenth of the way (a log, with -v)
        Bar,      // one bar redrawn in place, the rest of the line cleared
        PlainBar  // the same bar without escape codes (TERM=dumb)
    };
    TerminalProgress(std::FILE* out, Style style);
    // interactive: whether the stream is a terminal (isatty): a bar, or lines.
    TerminalProgress(std::FILE* out, bool interactive)
        : TerminalProgress(out, interactive ? Style::Bar : Style::Lines) {}
    ~TerminalProgress() override;

    void progress(ProgressStage stage, int done, int total) override;
    // A long command has ended: its bar, if any, gives way to what follows.
    void finished() override { finish(); }
    // Ctrl+C or SIGTERM came while a StopSignals lives.
    bool cancelRequested() const override { return fs::StopSignals::requested(); }
    // A line of the run's own (a step beginning), kept clear of the bar.
    void note(const char* text);
    // Ends a bar that is still drawn, so that what follows starts on a new line.
    void finish();

  private:
    std::FILE* out_;
    Style style_;
    bool barShown_ = false;
    int lastTenth_ = -1;
    ProgressStage lastStage_ = ProgressStage::ReadingPositions;
    int lastTotal_ = -1;
    int lastDone_ = 0;
    QElapsedTimer clock_;
};
