#pragma once

#include <QString>
#include <QStringList>

#include "records/control_record.h"
#include "records/outside_services.h"

class SurveyCommands;
class WorkPaths;
struct WorkflowState;

// The operator's way through the work folders: which folder and which list the
// operator is in, what a double-click does there, opening a project, choosing a
// position file, opening the merged picture and leaving the project. What the
// list holds and when the picture view lets go of its picture are written into
// the state here; shown() reads them off.
class Navigation {
  public:
    Navigation(WorkflowState& state, SurveyCommands& commands, Launcher& launcher);

    // What a double-click on an entry does at the step the operator is at.
    enum class DoubleClick { Nothing, OpenProject, ChoosePositionFile, OpenMergedPicture };
    static DoubleClick onDoubleClick(const WorkflowState& state, const QString& entry);

    void doubleClick(const QString& entry);
    // A project number opens its project; any other entry is passed over.
    // Opens the project named by a list entry. With settings, the project is
    // opened with them (slot 0 aside) in one write of its control file; without,
    // with the window's own.
    void openProject(const QString& entry, const ControlRecord* settings = nullptr);
    // A position file's name lists it ("View input file"); any other is passed over.
    void choosePositionFile(const QString& entry);
    void openMergedPicture();
    // "Exit": closes the open project (not the window).
    void exitProject();

    // The list filled anew with the pictures ("*.bmp") of the folder, which
    // becomes the folder the list shows.
    void listPictures(const QString& folder);
    // The list filled anew with these names (none: emptied).
    void listNames(const QStringList& names = {});
    // Names added to what the list holds.
    void addNames(const QStringList& names);
    // The picture view lets go of its picture.
    void emptyView();

  private:
    const WorkPaths& paths() const;

    WorkflowState& s_;
    SurveyCommands& commands_;
    Launcher& launcher_;
};
