#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <vector>

#include "records/outside_services.h"

// Starts the outside programs of the system: on Windows the text editor, paint
// program and word processor that come with it; elsewhere the first of a short
// list of common programs found on PATH, falling back to xdg-open. The program
// gets the file as its one argument, never through a shell, and is not waited for.
//
// Outside Windows the launcher keeps an eye on the program it started: one that
// ends with an exit status other than 0, or by a crash, could not show the file
// (xdg-open whose handler could not start, an editor that refused the file),
// which only its terminal would otherwise hear. The report names the file, the
// program, the status and the last thing the program said. A program still
// running when the launcher goes is left running.
class SystemLauncher : public Launcher {
  public:
    SystemLauncher() = default;
    SystemLauncher(const SystemLauncher&) = delete;
    SystemLauncher& operator=(const SystemLauncher&) = delete;
    ~SystemLauncher() override;

    void start(OutsideProgram program, const QString& path) override;
    // Where a started program that could not show its file is told.
    void setFailureReport(std::function<void(const QString&)> report) {
        report_ = std::move(report);
    }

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

    // How many of the programs it started are still running.
    std::size_t running() const { return running_.size(); }

  private:
    struct Watched;
    void watch(OutsideProgram program, const QString& executable, const QString& path);
    std::function<void(const QString&)> report_;
    std::vector<Watched*> running_;
};
