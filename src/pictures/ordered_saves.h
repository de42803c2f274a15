#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <future>

#include "fs/durable_file.h"

// The pictures of a drawing run saved one after another on a thread of their
// own, while the caller draws the next picture in memory: a durable save waits
// for the disk about as long as drawing a channel takes, and the two need not
// wait for each other.
//
// At most one save is under way. Saves happen in the order they were started,
// and the caller learns the outcome of each (finish()) before it starts the
// next one, so a failed save is the last thing written, exactly as if the
// caller saved in line: the caller only reports it later, after it drew the
// next picture into memory.
class OrderedSaves {
  public:
    OrderedSaves() = default;
    // Waits for the save under way; its outcome is dropped.
    ~OrderedSaves();
    OrderedSaves(const OrderedSaves&) = delete;
    OrderedSaves& operator=(const OrderedSaves&) = delete;

    // Saves picture (a copy that no one draws on any more) to path as a BMP
    // file, replacing it whole; with removeFirst the file is deleted first (a
    // missing one is no failure). With flush Later neither the deletion nor the
    // file reaches the disk before the system writes it back: for a save that a
    // later one of the same file supersedes. finish() must have taken the
    // outcome of the save before it; otherwise std::logic_error is thrown and
    // nothing starts.
    void start(const QImage& picture, QString path, bool removeFirst,
               durable::Flush flush = durable::Flush::ToDisk);

    // A picture encoded already (DrawingSurface::encode), here on the caller's
    // thread: no copy of its pixels is made for the save. When it could not be
    // encoded (encoded false, problem saying why), the save fails with that
    // problem, after the deletion that comes first.
    struct Encoded {
        QByteArray bytes;
        bool encoded = false;
        QString problem;
    };
    void start(Encoded picture, QString path, bool removeFirst,
               durable::Flush flush = durable::Flush::ToDisk);

    // Waits for the save under way, if any. true when it saved (or there was
    // none); false with message saying why when the picture could not be
    // written. Anything else it ran into (the file to delete is a folder, a
    // kill) is thrown here, on the caller's thread.
    bool finish(QString& message);

  private:
    struct Outcome {
        bool saved = true;
        QString problem;
    };
    std::future<Outcome> pending_;
};
