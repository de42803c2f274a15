#pragma once

#include <QString>

// What the processing side needs from outside, handed in at construction so that
// tests can pass fakes and the window the real things.

enum class MessageIcon { None, Warning };

// Shows a message box to the operator (the trace drawing's own two reports).
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void message(const QString& text, const QString& caption, MessageIcon icon) = 0;
};

enum class OutsideProgram { TextEditor, PaintProgram, WordProcessor };

// Starts an outside program on one file, detached, without waiting for it.
// Throws KemdraError when the program cannot be started.
class Launcher {
  public:
    virtual ~Launcher() = default;
    virtual void start(OutsideProgram program, const QString& path) = 0;
};

enum class ProgressStage { ReadingPositions, DrawingChannels };

// Told how far a long command has got; the window repaints its progress bar.
// It is also the command's cancel token: the processing asks it at each
// position file and before each picture whether the operator wants it to stop.
// A command may run on a thread of its own: every call comes from that thread.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void progress(ProgressStage stage, int done, int total) = 0;
    // A command's long processing begins and ends (also when it fails), so that
    // whoever shows it can hold the controls meanwhile.
    virtual void started() {}
    virtual void finished() {}
    // Whether the operator asked the command to stop (Cancel, Esc, Ctrl+C).
    virtual bool cancelRequested() const { return false; }
};
