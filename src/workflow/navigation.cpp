// Where the operator is: the project, the position file and the merged picture
// opened by a double-click, leaving the project, and what the list holds on
// the way.

#include "workflow/navigation.h"

#include <QFileInfo>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "records/number_format.h"
#include "workflow/survey_commands.h"
#include "workflow/workflow_files.h"
#include "workflow/workflow_state.h"

Navigation::Navigation(WorkflowState& state, SurveyCommands& commands, Launcher& launcher)
    : s_(state), commands_(commands), launcher_(launcher) {}

const WorkPaths& Navigation::paths() const {
    return commands_.paths();
}

Navigation::DoubleClick Navigation::onDoubleClick(const WorkflowState& s, const QString& entry) {
    if (entry.isEmpty()) return DoubleClick::Nothing;
    if (!s.flin) return DoubleClick::OpenProject;
    if (!s.flist) return DoubleClick::ChoosePositionFile;
    if (s.fldraw) return DoubleClick::OpenMergedPicture;
    return DoubleClick::Nothing;
}

void Navigation::doubleClick(const QString& entry) {
    switch (onDoubleClick(s_, entry)) {
        case DoubleClick::Nothing:
            return;
        case DoubleClick::OpenProject:
            return openProject(entry);
        case DoubleClick::ChoosePositionFile:
            return choosePositionFile(entry);
        case DoubleClick::OpenMergedPicture:
            return openMergedPicture();
    }
}

void Navigation::openProject(const QString& entry, const ControlRecord* settings) {
    std::int32_t project = 0;
    if (!NumberFormat::parseInt(entry.toStdString(), project)) return;

    // The folders and the control file come first: when they cannot be made
    // (an unwritable home, say) the label, the "Config" menu and the boxes stay
    // as they were, and so does the project number.
    ControlRecord record = settings ? *settings : s_.arrVar;
    record[Slot::Project] = project;
    commands_.open({project, record});

    s_.prcat = project;
    s_.arrVar = record;
    s_.aPath = paths().picture();
    // The project counts as open, with its label, once its folders are ready.
    s_.label1 = entry;
    s_.flin = true;
    listNames();
}

void Navigation::choosePositionFile(const QString& entry) {
    const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
    std::int32_t number = 0;
    // A name without a number before its last "." names no position file.
    if (dot < 0 || !NumberFormat::parseInt(entry.left(dot).toStdString(), number)) return;

    s_.prlist = number;
    s_.arrVar[Slot::PositionFile] = number;
    // The list is emptied before the listing, which may fail.
    listNames();
    commands_.listing({number, s_.arrVar});
    s_.flist = true;
}

void Navigation::openMergedPicture() {
    // The paint program may change the picture: the view lets go of it first.
    emptyView();
    launcher_.start(OutsideProgram::PaintProgram,
                    workfiles::absoluteNative(paths().mergedPicture(s_.prcat)));
}

void Navigation::exitProject() {
    s_.deleteOffered = false;
    if (!s_.flin) return;
    s_.mergeOffered = false;
    s_.archiveOffered = false;
    s_.profileOffered = true;
    s_.label1 = QStringLiteral("000");
    s_.flin = false;
    s_.fldraw = false;
    emptyView();
    listNames();
}

void Navigation::listPictures(const QString& folder) {
    s_.aPath = folder;
    ++s_.list.number;
    s_.list.entries = folders::files(folder, QStringLiteral("*.bmp"));
    s_.list.pictures = true;
}

void Navigation::listNames(const QStringList& names) {
    ++s_.list.number;
    s_.list.entries = names;
    s_.list.pictures = false;
}

void Navigation::addNames(const QStringList& names) {
    s_.list.entries << names;
    s_.list.pictures = false;
}

void Navigation::emptyView() {
    ++s_.viewEmptied;
}
