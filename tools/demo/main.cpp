// kemdra-demo <work-root> [--project N] [--positions N] [--seed N]
// Writes a made-up survey project into <work-root>/In/N/ for trying the program out.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <exception>

#include "demo_survey.h"

namespace {

// Reads one option through QString::toInt, which refuses text such as "12x" as well as values
// beyond the range of int. A failure only ever clears ok and nothing here sets it back to true, so
// one flag can be passed through several calls. The value returned after a failure is 0 and must
// not be used before ok has been checked.
int toNumber(const QCommandLineParser& parser, const QString& option, bool& ok) {
    const QString text = parser.value(option);
    bool good = false;
    const int value = text.toInt(&good);
    if (!good) {
        std::fprintf(stderr, "kemdra-demo: --%s wants a whole number, not \"%s\"\n",
                     qPrintable(option), qPrintable(text));
        ok = false;
    }
    return value;
}

// The parser's help, named after the program rather than the path it was started by.
QString usage(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // The first line of Qt's help text is the usage line with the path in it. The cut keeps the
    // newline itself, so the description still starts on a line of its own.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: kemdra-demo [options] work-root") + text.mid(end);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kemdra-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a demo survey project, position files In/<project>/0.txt, 1.txt, ..., "
        "under the Kemdra work root (normally $HOME/Kemdra)."));
    QCoreApplication::setApplicationVersion(QStringLiteral(KEMDRA_VERSION));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("work-root"),
                                 QStringLiteral("The work root, e.g. ~/Kemdra."));
    parser.addOption({QStringLiteral("project"), QStringLiteral("Project number (default 1)."),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("positions"),
                      QStringLiteral("Number of position files (default 280)."),
                      QStringLiteral("N"), QStringLiteral("280")});
    parser.addOption(
        {QStringLiteral("seed"),
         QStringLiteral(
             "Seed of the made-up data; the same seed gives the same files (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")});
    // A bad option is a usage error (2), as in kemdra and kemdra-batch; the
    // parser's own handling would end with 1.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kemdra-demo: %s\n\n%s", qPrintable(parser.errorText()),
                     qPrintable(usage(parser)));
        return 2;
    }
    // parse() only records the options, unlike process(), so help and version are answered here.
    // Both come before the work root is checked, so that "--help" alone ends with 0.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(usage(parser)), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("kemdra-demo %s\n", KEMDRA_VERSION);
        return 0;
    }

    const QStringList args = parser.positionalArguments();
    // An unquoted path with a space arrives as two arguments and is refused, rather than the
    // survey going to its first half.
    if (args.size() != 1) {
        std::fprintf(stderr, "kemdra-demo: give exactly one work root\n\n%s",
                     qPrintable(usage(parser)));
        return 2;
    }
    bool ok = true;
    const int project = toNumber(parser, QStringLiteral("project"), ok);
    const int positions = toNumber(parser, QStringLiteral("positions"), ok);
    const int seed = toNumber(parser, QStringLiteral("seed"), ok);
    // Tested after all three reads, so "--project x --seed y" reports both values in one run.
    if (!ok) return 2;

    try {
        // Ranges are checked inside the call: "--positions 0" is a whole number, gets this far and
        // ends with 1, not 2. The seed wraps when cast, so -1 becomes 4294967295.
        writeDemoSurvey(args.first(), project, positions, unsigned(seed));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kemdra-demo: %s\n", e.what());
        return 1;
    }
    std::printf("Wrote %d position files of project %d to %s\n", positions, project,
                qPrintable(QDir::toNativeSeparators(
                    QDir(args.first()).absoluteFilePath(QStringLiteral("In/%1").arg(project)))));
    return 0;
}
