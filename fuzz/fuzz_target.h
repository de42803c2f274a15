#pragma once

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fs/kemdra_error.h"
#include "workflow/workflow.h"

// Shared scaffolding of the fuzz targets: one temporary work root for the whole
// run, a processor over it with silent services, and a way to put the fuzzer's
// bytes into the file the reader under test opens. A KemdraError is the reader
// refusing bad input, which is what it should do; anything else (a crash, a
// sanitizer report, another exception) is a finding.
namespace fuzz {

struct SilentSink : MessageSink {
    void message(const QString&, const QString&, MessageIcon) override {}
};
struct SilentLauncher : Launcher {
    void start(OutsideProgram, const QString&) override {}
};

struct World {
    QTemporaryDir dir;
    SilentSink sink;
    SilentLauncher launcher;
    std::unique_ptr<Workflow> workflow;
    Processor* proc = nullptr;

    World() {
        workflow = std::make_unique<Workflow>(dir.path(), QString(), NumberFormat('.', ','), sink,
                                              launcher);
        proc = &workflow->processor();
        // Project 0 open as the operator opens it; the folders of the other
        // commands are there as well, so that each reader finds its file's place.
        workflow->openProject(QStringLiteral("0"));
        const WorkPaths& p = proc->paths();
        for (const QString& d : {p.inProject(0), p.merge(), p.view(), p.archiveDir(0)})
            QDir().mkpath(d);
    }

    void put(const QString& path, const uint8_t* data, size_t size) const {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
};

inline World& world() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // The drawing needs a GUI application for its fonts, kept off any display.
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's own warnings about damaged pictures would fill the log and slow the run.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    }();
    (void)app;
    static World w;
    return w;
}

template <typename F>
void expectOnlyOperatorErrors(F&& f) {
    try {
        f();
    } catch (const KemdraError&) {
    }
}

}  // namespace fuzz
