/*
 * Replays the window's actions on the work folders, each method preparing files and then, where
 * there is processing to do, calling proc_. The settings live in arrVar_, which is saved before
 * the processing calls that follow a change to it. Call restoreRecord() before openProject(),
 * which clears the control folder's text files and writes the record held in memory.
 */
#include "window_commands.h"

#include <QFileInfo>

#include "archive_store.h"
#include "folder_ops.h"

WindowCommands::WindowCommands(const QString& workRoot, const NumberFormat& format,
                               MessageSink& sink, Launcher& launcher, ProgressSink* progress)
    : proc_(workRoot, format, sink, launcher, progress) {}

void WindowCommands::restoreRecord(std::int32_t project) {
    arrVar_ = kControlDefaults;
    // The window leaves one control file, the open project's; a folder holding
    // another project's file, or more than one, tells nothing about this one.
    const QStringList files = folders::files(paths().cntr());
    if (files != QStringList{QFileInfo(paths().controlFile(project)).fileName()}) return;
    // Read into a local record, so arrVar_ keeps the defaults if reading throws.
    ControlRecord stored = kControlDefaults;
    readControlFolder(paths(), stored);
    arrVar_ = stored;
}

void WindowCommands::openProject(std::int32_t project) {
    prcat_ = project;
    arrVar_[0] = project;
    for (const QString& folder :
         {paths().picture(), paths().cntr(), paths().conf(), paths().prepare(), paths().pictout()})
        folders::create(folder);
    folders::deleteFiles(paths().cntr(), QStringLiteral("*.txt"));
    SaveVar(paths(), arrVar_);
}

void WindowCommands::setSlot(int slot, std::int32_t value) {
    arrVar_[size_t(slot)] = value;
    SaveVar(paths(), arrVar_);
}

void WindowCommands::choosePositionFile(std::int32_t file) {
    arrVar_[4] = file;
    folders::create(paths().view());
    folders::deleteFiles(paths().view(), QStringLiteral("*.txt"));
    SaveVar(paths(), arrVar_);
    proc_.ListFile();
}

void WindowCommands::generate(bool allInOne, bool withoutFirst) {
    arrVar_[9] = allInOne ? 1 : 0;
    // The flag is stored inverted: generate(false, true) puts 0 in slot 9 and 0 in slot 10.
    arrVar_[10] = withoutFirst ? 0 : 1;
    SaveVar(paths(), arrVar_);
    // The preparation pass appends to the prepared files.
    folders::deleteFiles(paths().prepare());
    proc_.GenFile();
    proc_.GenPicture();
}

void WindowCommands::edit() {
    folders::deleteFiles(paths().pictout());
}

void WindowCommands::merge(const MergeSelection& ticked) {
    // Returns before the merge folder is emptied, so an earlier merge's files stay.
    if (arrVar_[9] != 0) return;
    folders::create(paths().merge());
    folders::deleteFiles(paths().merge());
    SaveMer(paths(), ticked);
    proc_.MergePicture();
}

void WindowCommands::moveToArchive() {
    // prcat_ is set only by openProject() and is 0 until then.
    archive::archiveMergedPicture(paths(), prcat_);
}

void WindowCommands::deleteSelected(const QStringList& ticked) {
    // DeleteFile() is passed no names, so the list is written first.
    archive::writeCheckList(paths(), ticked);
    proc_.DeleteFile();
}
