#include "batch/terminal_progress.h"

#include <algorithm>

namespace {
const char* stageName(ProgressStage stage) {
    return stage == ProgressStage::ReadingPositions ? "Positions read" : "Channels drawn";
}
}  // namespace

TerminalProgress::TerminalProgress(std::FILE* out, Style style) : out_(out), style_(style) {}

TerminalProgress::~TerminalProgress() {
    finish();
}

void TerminalProgress::progress(ProgressStage stage, int done, int total) {
    if (total <= 0 || style_ == Style::Silent) return;
    done = std::clamp(done, 0, total);
    // A new stage (or a new run of the same) starts its count afresh.
    if (stage != lastStage_ || total != lastTotal_ || done < lastDone_) {
        finish();
        lastTenth_ = -1;
    }
    lastStage_ = stage;
    lastTotal_ = total;
    lastDone_ = done;
    if (style_ == Style::Bar || style_ == Style::PlainBar) {
        // Redrawing costs more than a position takes to read: at most every
        // 100 ms, and always the last step.
        if (clock_.isValid() && clock_.elapsed() < 100 && done < total) return;
        clock_.restart();
        constexpr int kWidth = 30;
        const int filled = int(std::int64_t(done) * kWidth / total);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = '\0';
        // Within a stage the line only grows, so the plain bar needs nothing to
        // clear what it redraws.
        std::fprintf(out_, "\r%s [%s] %d of %d%s", stageName(stage), bar, done, total,
                     style_ == Style::Bar ? "\x1b[K" : "");
        barShown_ = true;
        if (done >= total) finish();
        std::fflush(out_);
        return;
    }
    if (style_ == Style::Ends && done < total) return;
    const int tenth = int(std::int64_t(done) * 10 / total);
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    std::fprintf(out_, "%s: %d of %d\n", stageName(stage), done, total);
    std::fflush(out_);
}

void TerminalProgress::note(const char* text) {
    finish();
    std::fprintf(out_, "%s\n", text);
    std::fflush(out_);
}

void TerminalProgress::finish() {
    if (!barShown_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    barShown_ = false;
    clock_.invalidate();
}
