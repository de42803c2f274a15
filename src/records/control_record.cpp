#include "records/durable_file.h"
#include "records/control_record.h"

#include <QDir>

#include "records/folder_ops.h"
#include "records/kemdra_error.h"
#include "records/number_format.h"
#include "records/text_file.h"

void SaveVar(const WorkPaths& paths, const ControlRecord& arrVar) {
    textfile::LineWriter w;
    for (std::int32_t v : arrVar) w.line(NumberFormat::formatInt(v));
    durable::writeAll(paths.controlFile(arrVar[Slot::Project]), w.text());
}

void readControlFolder(const WorkPaths& paths, ControlRecord& record) {
    const QDir dir(paths.cntr());
    if (!dir.exists())
        throw KemdraError(
            QStringLiteral("The control folder %1 does not exist: open a project first")
                .arg(displayPath(paths.cntr())));
    // A temporary file left by a write that was cut short is never the control
    // file, whatever name it was meant to take.
    const QStringList files = folders::files(paths.cntr());
    if (files.isEmpty())
        throw KemdraError(
            QStringLiteral("The control folder %1 holds no control file: open a project first")
                .arg(displayPath(paths.cntr())));
    textfile::LineReader reader(dir.filePath(files.first()));
    textfile::readRecord(reader, record, &NumberFormat::parseInt, "is not an integer");
}
