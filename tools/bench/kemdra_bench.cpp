// Times the window's own commands on a made-up survey of N positions, driven
// the way an operator drives them (the real Form1, offscreen, with its progress
// bar): "View input file", "Generate apart", and "Edit" with all 36 channels
// ticked followed by "Merge". Beside each stands its I/O limit, the bare file
// operations of the same bytes that no way of doing the work can avoid, and the
// ratio to it:
//
//   Generate apart: read every position file once whole, and write each of the
//                   36 prepared files once whole, with their real sizes, after a
//                   `sync` (the "sync" limit); and the same with the very bytes
//                   Kemdra wrote, the position files in the page cache as a
//                   second run finds them and nothing written back before (the
//                   "cached" limit: the work itself, not the disk's write-back);
//   Merge:          read each of the 36 prepared files once whole, and write the
//                   merged picture once for each channel drawn.
//
// The merge must also leave each of its 36 pictures safe on the disk before the
// next channel (delete the old picture, write the new one to a temporary file,
// flush it, give it its name, flush the folder): its durable limit does those
// file operations through the program's own writers, without drawing or
// encoding anything, and Merge is set beside that as well; beside the durable
// limit of its result alone as well: the merged picture and the CSV written and
// flushed once each.
//
// Where python3 with PIL is found, the plain script tools/bench/python_reference.py
// does "Generate apart" on the same survey last, as a yardstick.
//
// The preparation pass alone (GenFile without the window) is timed as well, and
// the longest time the window went without handling its events during Generate
// and Merge, which run on the window's worker thread: a 5 ms timer on the
// window's thread measures the gaps between its turns.
//
//   kemdra_bench 1000 10000 40000
//
// Each N runs in a child process of its own, so that the peak memory it reports
// belongs to that N alone.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "demo_survey.h"
#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/line_reader.h"
#include "fs/plain_file.h"
#include "fs/process_setup.h"
#include "processor/processor.h"
#include "window/checked_list_box.h"
#include "window/form1.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

struct QuietSink : MessageSink {
    int boxes = 0;
    void message(const QString& text, const QString&, MessageIcon) override {
        ++boxes;
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    }
};
struct NoLauncher : Launcher {
    void start(OutsideProgram, const QString&) override {}
};

// Writes back whatever earlier steps left in the page cache: a step that
// flushes files to the disk would otherwise wait for the writes of the step
// before it as well, and its time would depend on what ran just before.
void settle() {
#ifdef __linux__
    ::sync();
#endif
}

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

// Writes bytes to path whole: one open, write and close.
void writeFile(const QString& path, const std::string& bytes) {
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(2);
    std::fclose(f);
}

// Writes each (path, size) whole, one open, write and close per file.
void writeWhole(const std::vector<std::pair<QString, qint64>>& files) {
    std::string bytes;
    for (const auto& [path, size] : files) {
        bytes.assign(size_t(size), '7');
        writeFile(path, bytes);
    }
}

// A python3 that has PIL, or "" when there is none: the one on the PATH first,
// then the system's own (where Debian's python3-pil goes).
QString pythonWithPil() {
    for (const QString& python : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess probe;
        probe.start(python, {"-c", "import PIL"});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return python;
    }
    return {};
}

// The seconds the plain script prints for "Generate apart" on project 1 of
// root, or -1 when it cannot run.
double pythonReference(const QString& root) {
    const QString python = pythonWithPil();
    const QString script = QStringLiteral(KEMDRA_SOURCE_DIR "/tools/bench/python_reference.py");
    if (python.isEmpty() || !QFileInfo::exists(script)) return -1;
    QProcess run;
    run.start(python, {script, root, "1"});
    if (!run.waitForFinished(-1) || run.exitCode() != 0) return -1;
    bool ok = false;
    const double took = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? took : -1;
}

// The longest stretch without the event loop handling a timer, while armed.
class FreezeWatch : public QObject {
  public:
    FreezeWatch() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (clock_.isValid()) longest_ = std::max(longest_, clock_.restart());
        });
        timer_.start();
    }
    // A command is about to run from inside a handler: time from here.
    void arm() { clock_.start(); }
    void disarm() {
        if (clock_.isValid()) longest_ = std::max(longest_, clock_.elapsed());
        clock_.invalidate();
    }
    qint64 longest() const { return longest_; }
    void reset() { longest_ = 0; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// One N, in this process; prints one machine-readable line.
int runOne(int n) {
    QTemporaryDir dir;
    QTemporaryDir pictures;
    const QString root = dir.path() + "/Kemdra";
    const int project = 1;
    writeDemoSurvey(root, project, n, 1);
    const WorkPaths paths(root);

    QuietSink sink;
    NoLauncher launcher;
    Form1 form(root, pictures.path(), launcher, sink, NumberFormat::system());
    form.show();
    QApplication::processEvents();
    FreezeWatch watch;
    auto trigger = [&](const char* name) {
        QAction* a = form.findChild<QAction*>(QLatin1String(name));
        if (!a) std::exit(3);
        watch.arm();
        a->trigger();
        // A long command runs on the window's worker thread: the event loop
        // turns meanwhile, and the watch sees how long it ever went unturned.
        if (form.isBusy()) {
            QEventLoop loop;
            QObject::connect(&form, &Form1::commandFinished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        watch.disarm();
    };

    // Open the project as the operator does: "Profile", then its entry.
    form.button1_Click();
    for (int r = 0; r < form.checkedListBox1->count(); ++r)
        if (form.checkedListBox1->entryText(r) == QString::number(project))
            form.checkedListBox1->selectRow(r);
    form.checkedListBox1_MouseDoubleClick();

    const double view = seconds([&] { trigger("viewToolStripMenuItem"); });
    if (form.checkedListBox1->count() != n) return 4;
    const double afterView = peakMegabytes();
    watch.reset();  // the list is filled in one go: View's whole time is its freeze

    // Warm-up run, so that every step below finds the files in the page cache.
    trigger("generateToolStripMenuItem");
    settle();
    const double generate = seconds([&] { trigger("generateToolStripMenuItem"); });

    // The I/O limit of Generate apart, with the byte counts it really wrote.
    std::vector<std::pair<QString, qint64>> preparedSizes;
    qint64 preparedBytes = 0;
    for (const char* code : Namearr) {
        const qint64 size = QFileInfo(paths.preparedFile(code)).size();
        preparedSizes.emplace_back(dir.path() + "/limit-" + code + ".txt", size);
        preparedBytes += size;
    }
    std::string storage;
    std::string_view text;
    settle();
    const double limitRead = seconds([&] {
        for (int i = 0; i < n; ++i)
            if (!textfile::readInto(paths.positionFile(project, i), storage, text)) std::exit(5);
    });
    const double limitWrite = seconds([&] { writeWhole(preparedSizes); });
    const double limit = limitRead + limitWrite;

    // Edit, tick every channel, Merge.
    trigger("MenuItem3");
    for (int r = 0; r < form.checkedListBox1->count(); ++r)
        form.checkedListBox1->item(r)->setCheckState(Qt::Checked);
    settle();
    const double merge = seconds([&] { trigger("MenuItem4"); });
    const qint64 mergedSize = QFileInfo(paths.mergedPicture(project)).size();
    const double mergeRead = seconds([&] {
        for (const char* code : Namearr) textfile::readAll(paths.preparedFile(code));
    });
    std::vector<std::pair<QString, qint64>> mergedWrites(
        36, {dir.path() + "/limit-merged.bmp", mergedSize});
    const double mergeLimit = mergeRead + seconds([&] { writeWhole(mergedWrites); });
    const std::string mergedBytes(size_t(mergedSize), '7');
    const QString durableTarget = dir.path() + "/limit-durable.bmp";
    settle();
    const double mergeDurable = mergeRead + seconds([&] {
                                    for (int i = 0; i < 36; ++i) {
                                        durable::removeFile(durableTarget);
                                        durable::writeAll(durableTarget, mergedBytes);
                                    }
                                });
    // The merge's result alone, made durable once: the merged picture and the
    // CSV, each written to a temporary name, flushed and renamed over.
    const std::string mergedPictureBytes = textfile::readAll(paths.mergedPicture(project));
    const std::string csvBytes = textfile::readAll(paths.cornerCsv(project));
    settle();
    const double mergeOnce = seconds([&] {
        durable::writeAll(dir.path() + "/once-merged.bmp", mergedPictureBytes);
        durable::writeAll(dir.path() + "/once-merged.csv", csvBytes);
    });
    // The preparation pass alone, as the window calls it (the
    // merge above still needed the canvas in Prepare).
    folders::deleteFiles(paths.prepare());
    const double genFile = seconds([&] { form.processor().GenFile(); });

    if (sink.boxes != 0) return 6;
    // Peak memory is Kemdra's: the script runs in a process of its own, last.
    const double peak = peakMegabytes();
    // The same work on what a second run finds: the position files in the page
    // cache, nothing written back first, and the bytes Kemdra wrote (those of
    // the pass alone just above, which the bench holds in memory meanwhile:
    // hence after the peak is taken).
    std::vector<std::pair<QString, std::string>> preparedBytesOf;
    for (const char* code : Namearr)
        preparedBytesOf.emplace_back(dir.path() + "/cached-" + code + ".txt",
                                     textfile::readAll(paths.preparedFile(code)));
    const double cachedLimit = seconds([&] {
        for (int i = 0; i < n; ++i)
            if (!textfile::readInto(paths.positionFile(project, i), storage, text)) std::exit(5);
        for (const auto& [path, bytes] : preparedBytesOf) writeFile(path, bytes);
    });
    preparedBytesOf.clear();
    const double script = pythonReference(root);

    std::printf("RESULT %d %.4f %.4f %.4f %.4f %.4f %.4f %lld %.1f %.1f %.1f %.4f %.4f %.4f %.4f\n",
                n, view, limit, generate, genFile, mergeLimit, merge,
                static_cast<long long>(watch.longest()), peak, afterView, preparedBytes / 1e6,
                mergeDurable, cachedLimit, mergeOnce, script);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::prepareProcess();
    if (argc >= 3 && std::string(argv[1]) == "--one") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runOne(std::atoi(argv[2]));
    }
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 40000};

    std::printf(
        "| N | I/O limit (sync) s | I/O limit (cached) s | Generate apart s | / sync | / cached | "
        "plain script s | script / Generate | GenFile alone s | / sync | Merge (36) I/O limit s | "
        "Merge s | / limit | Merge durable limit s | / durable | Merge result durable once s | "
        "/ once | View input file s | longest freeze in Generate, Merge ms | peak MB |\n");
    std::printf(
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (int n : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--one", QString::number(n)});
        child.waitForFinished(-1);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const int at = out.indexOf("RESULT ");
        if (child.exitCode() != 0 || at < 0) {
            std::fprintf(stderr, "N = %d failed (%d):\n%s\n", n, child.exitCode(), qPrintable(out));
            return 1;
        }
        const QStringList f = out.mid(at + 7).split(' ', Qt::SkipEmptyParts);
        const double view = f[1].toDouble(), limit = f[2].toDouble(), gen = f[3].toDouble(),
                     genFile = f[4].toDouble(), mergeLimit = f[5].toDouble(),
                     merge = f[6].toDouble(), peak = f[8].toDouble(), durable = f[11].toDouble(),
                     cached = f[12].toDouble(), once = f[13].toDouble(), script = f[14].toDouble();
        const long long freeze = f[7].toLongLong();
        // Without python3 and PIL the script's columns stay empty.
        const QString scriptTime = script < 0 ? QString("-") : QString::number(script, 'f', 2);
        const QString scriptRatio =
            script < 0 ? QString("-") : QString::number(script / gen, 'f', 1);
        std::printf(
            "| %d | %.2f | %.3f | %.2f | %.2f | %.2f | %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f "
            "| "
            "%.2f | %.2f | %.3f | %.2f | %.2f | %lld | %.0f |\n",
            n, limit, cached, gen, gen / limit, gen / cached, qPrintable(scriptTime),
            qPrintable(scriptRatio), genFile, genFile / limit, mergeLimit, merge,
            merge / mergeLimit, durable, merge / durable, once, merge / once, view, freeze, peak);
        std::fflush(stdout);
    }
    return 0;
}
