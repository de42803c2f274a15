#pragma once

#include <QStringList>

#include "records/outside_services.h"

// Starts the outside programs of the system: on Windows the text editor, paint
// program and word processor that come with it; elsewhere the first of a short
// list of common programs found on PATH, falling back to xdg-open. The program
// gets the file as its one argument, never through a shell, and is not waited for.
class SystemLauncher : public Launcher {
  public:
    void start(OutsideProgram program, const QString& path) override;

    // The programs tried for a kind, in order of preference.
    static QStringList candidates(OutsideProgram program);
    // The first candidate found on PATH, or an empty string.
    static QString resolve(OutsideProgram program);
    // The operator's name for a kind of program, for messages.
    static QString kindName(OutsideProgram program);
    // The desktop's program for the file's type as `xdg-mime query default`
    // names it (such as "org.gnome.eog.desktop"); empty when there is none, or
    // when xdg-mime itself is missing. xdg-open opens nothing without one and
    // says so only on the terminal.
    static QString desktopHandler(const QString& path);
};
