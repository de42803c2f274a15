/*
 * Moves the twelve settings between a ControlRecord and a text file with one integer per line.
 * Writing takes the file's name from the project slot; reading a folder goes the other way,
 * narrowing the names to digits plus ".txt" and taking the first one left. Both readers use the
 * same parser and size bound, so a file is judged alike whichever way it was reached.
 */
#include "records/control_record.h"

#include <QDir>
#include <algorithm>

#include "fs/durable_file.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "records/number_format.h"
#include "records/text_file.h"

void SaveVar(const WorkPaths& paths, const ControlRecord& arrVar) {
    textfile::LineWriter w;
    for (std::int32_t v : arrVar) w.line(NumberFormat::formatInt(v));
    durable::writeAll(paths.controlFile(arrVar[Slot::Project]), w.text());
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
