// Times the steps of "Generate apart" and a "Merge" of all 36 channels on a made-up
// survey of N positions, beside the floor of the preparation pass: the bare file
// operations the pass must make anyway (read every position file once whole, and
// for each position 36 open-append-close of a block of the same size).
//
//   kemdra_bench 1000 10000 40000
//
// Each N runs in a child process of its own, so that the peak memory it reports
// belongs to that N alone.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "demo_survey.h"
#include "folder_ops.h"
#include "text_file.h"
#include "workflow.h"

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

struct QuietSink : MessageSink {
    void message(const QString& text, const QString&, MessageIcon) override {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    }
};
struct NoLauncher : Launcher {
    void start(OutsideProgram, const QString&) override {}
};

// Notes when the last position has been read, which ends the preparation pass
// inside a Generate command.
struct StageClock : ProgressSink {
    QElapsedTimer since;
    double preparationSeconds = 0;
    void started() override { since.start(); }
    void progress(ProgressStage stage, int, int) override {
        if (stage == ProgressStage::ReadingPositions)
            preparationSeconds = since.nsecsElapsed() / 1e9;
    }
};

double peakMegabytes() {
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
#else
    return 0;
#endif
}

template <typename F>
double seconds(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// One N, in this process; prints one machine-readable line.
int runOne(int n) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/Kemdra";
    const int project = 1;
    writeDemoSurvey(root, project, n, 1);
    std::fprintf(stderr, "N=%d peak after the demo survey %.1f MB\n", n, peakMegabytes());
    const WorkPaths paths(root);
    QuietSink sink;
    NoLauncher launcher;
    StageClock clock;
    Workflow workflow(root, QString(), NumberFormat::system(), sink, launcher, &clock);
    workflow.openProject(QString::number(project));
    Processor& proc = workflow.processor();

    // Floor: what the pass cannot avoid.
    size_t blockBytes = 0;
    const double floorRead = seconds([&] {
        for (int i = 0; i < n; ++i)
            blockBytes += textfile::readAll(paths.positionFile(project, i)).size();
    });
    const QString scratch = dir.path() + "/floor";
    folders::create(scratch);
    // A prepared block of the demo survey is about 110 bytes; use the real size.
    proc.GenFile();  // warm-up pass, also gives the block size
    const double blockSize = double(QFileInfo(paths.preparedFile("000")).size()) / n;
    const std::string block(size_t(blockSize), '7');
    std::vector<QString> targets;
    for (const char* code : Namearr) targets.push_back(scratch + "/" + code + ".txt");
    const double floorAppend = seconds([&] {
        for (int i = 0; i < n; ++i)
            for (const QString& t : targets) textfile::append(t, block);
    });

    std::fprintf(stderr, "N=%d floor: read %.3f s, append %.3f s\n", n, floorRead, floorAppend);
    // "Generate apart" as the operator gives it; the clock splits it where the
    // preparation pass hands over to the pictures.
    const double generate = seconds([&] { workflow.generate(GenerateMode::Apart); });
    const double genFile = clock.preparationSeconds;
    const double genPicture = generate - genFile;
    std::fprintf(stderr, "N=%d GenFile %.3f s, GenPicture %.3f s, peak %.1f MB\n", n, genFile,
                 genPicture, peakMegabytes());
    workflow.edit();
    const double merge = seconds([&] { workflow.merge(std::vector<bool>(36, true)); });

    std::printf("RESULT %d %.3f %.3f %.3f %.3f %.3f %.1f\n", n, floorRead, floorAppend, genFile,
                genPicture, merge, peakMegabytes());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--one") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return runOne(std::atoi(argv[2]));
    }
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 40000};

    std::printf(
        "| N | floor read s | floor append s | floor s | GenFile s | GenFile / floor | GenPicture "
        "s | "
        "GenPicture / GenFile | Merge (36) s | Merge / GenFile | peak MB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (int n : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--one", QString::number(n)});
        child.waitForFinished(-1);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const int at = out.indexOf("RESULT ");
        if (child.exitCode() != 0 || at < 0) {
            std::fprintf(stderr, "N = %d failed:\n%s\n", n, qPrintable(out));
            return 1;
        }
        const QStringList f = out.mid(at + 7).split(' ', Qt::SkipEmptyParts);
        const double read = f[1].toDouble(), append = f[2].toDouble(), gen = f[3].toDouble(),
                     pic = f[4].toDouble(), mer = f[5].toDouble(), peak = f[6].toDouble();
        const double floor = read + append;
        std::printf(
            "| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f |\n", n,
            read, append, floor, gen, gen / floor, pic, pic / gen, mer, mer / gen, peak);
        std::fflush(stdout);
    }
    return 0;
}
