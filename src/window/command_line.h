#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the program. It is read before the toolkit
// starts, so that --help and --version answer without a display. Beyond those
// two the program takes nothing of its own; the toolkit's options (-platform,
// -style, ...) pass through to it.
class CommandLine {
  public:
    enum class Action {
        OpenWindow,  // no option of ours: the window opens as always
        Print,       // --help or --version: print text to standard output, exit 0
        Refuse,      // an unknown option or an argument: text to standard error, exit 2
    };

    // arguments: the whole command line, the program's name first.
    static CommandLine parse(const QStringList& arguments);

    // "Usage: kemdra [options]" and what each option does.
    static QString usage();

    Action action = Action::OpenWindow;
    QString text;
    int exitCode = 0;
};
