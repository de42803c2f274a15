#include "records/control_record.h"

#include <QDir>
#include <algorithm>
#include <mutex>
#include <string>

#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "records/number_format.h"
#include "records/text_file.h"

namespace {

// The control file this process last wrote and flushed, and its bytes.
struct LastSaved {
    std::mutex m;
    QString path;
    std::string bytes;
};

LastSaved& lastSaved() {
    static LastSaved last;
    return last;
}

}  // namespace

void SaveVar(const WorkPaths& paths, const ControlRecord& arrVar) {
    textfile::LineWriter w;
    for (std::int32_t v : arrVar) w.line(NumberFormat::formatInt(v));
    const QString path = paths.controlFile(arrVar[Slot::Project]);
    // The window saves the settings as a command starts, and the command saves
    // them again: bytes this process has already put on the disk, and that the
    // file still holds, are not written and flushed a second time (two waits
    // for the disk in every Generate).
    LastSaved& last = lastSaved();
    const std::lock_guard<std::mutex> lock(last.m);
    std::string storage;
    std::string_view now;
    if (last.path == path && last.bytes == w.text() && textfile::readInto(path, storage, now) &&
        now == w.text())
        return;
    last.path.clear();
    durable::writeAll(path, w.text());
    last.path = path;
    last.bytes = w.text();
}

bool isControlFileName(const QString& name) {
    // The length test refuses a bare ".txt": the loop below would have no character to check and
    // would let it pass.
    if (!name.endsWith(QLatin1String(".txt")) || name.size() <= 4) return false;
    for (qsizetype i = 0; i < name.size() - 4; ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9')) return false;
    return true;
}

ControlFileRead readControlFolder(const WorkPaths& paths, ControlRecord& record) {
    const QDir dir(paths.cntr());
    if (!dir.exists())
        throw KemdraError(
            QStringLiteral("The control folder %1 does not exist: open a project first")
                .arg(displayPath(paths.cntr())));
    // A temporary file left by a write that was cut short is never the control
    // file, whatever name it was meant to take; nor is any other file that a
    // file manager or the operator put there.
    QStringList files = folders::files(paths.cntr(), QStringLiteral("*.txt"));
    files.removeIf([](const QString& name) { return !isControlFileName(name); });
    if (files.isEmpty())
        throw KemdraError(
            QStringLiteral("The control folder %1 holds no control file: open a project first")
                .arg(displayPath(paths.cntr())));
    // First in name order, not number order: with 10.txt and 9.txt present, 10.txt is read.
    ControlFileRead read{dir.filePath(files.first()), 0};
    textfile::LineReader reader(read.path, textfile::kRecordFileBytes);
    textfile::readRecord(reader, record, &NumberFormat::parseInt, "is not an integer");
    // Capped so that lines never exceeds the twelve slots.
    read.lines = std::min(reader.lineNumber(), int(kSlotCount));
    return read;
}

void readControlFile(const QString& path, ControlRecord& record) {
    textfile::LineReader reader(path, textfile::kRecordFileBytes);
    textfile::readRecord(reader, record, &NumberFormat::parseInt, "is not an integer");
}
