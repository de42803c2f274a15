#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the command line asks of the program. It is read before the toolkit
// starts, so that --help and --version answer without a display. Beyond those
// two the program takes only --root; the toolkit's options (-platform,
// -style, ...) pass through to it.
class CommandLine {
  public:
    enum class Action {
        OpenWindow,  // no option of ours: the window opens as always
        Print,       // --help or --version: print text to standard output, exit 0
        Refuse,      // an unknown option or an argument (exit 2), or no display (exit 1):
                     // text to standard error
    };

    // arguments: the whole command line, the program's name first.
    static CommandLine parse(const QStringList& arguments);

    // "Usage: kemdra [options]" and what each option does.
    static QString usage();

    // When the window is to open but the toolkit would find no screen for it
    // (no -platform option, and DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM all
    // empty in env): the line becomes a refusal that says so and how to run the
    // program instead, with exit code 1. Otherwise the line stays as it is.
    CommandLine needingDisplay(const QProcessEnvironment& env) const;

    Action action = Action::OpenWindow;
    QString text;
    int exitCode = 0;
    // The toolkit's -platform option was given: it chooses the screen itself.
    bool platformGiven = false;
    // --root DIR: the work root the window opens on; empty when not given.
    QString root;

    // The work root the window opens on: --root, else KEMDRA_ROOT of env,
    // else the default, as an absolute path.
    QString workRoot(const QProcessEnvironment& env) const;
};
