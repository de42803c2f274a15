// Which controls and menu entries the operator can use, read off the state.

#include "workflow/availability.h"

#include "workflow/workflow_state.h"

Availability availability(const WorkflowState& s) {
    const bool idle = s.running == Running::None;
    Availability a{};
    a.profile = s.profileOffered;
    // A Generate command holds the list and the view while it draws.
    a.list = s.running != Running::Generate;
    a.view = s.running != Running::Generate;
    // The "Picture" menu serves an open project, and only between commands.
    a.picture = s.flin && idle;
    a.generate = true;
    a.edit = true;
    a.merge = s.mergeOffered;
    a.moveToArchive = s.archiveOffered;
    a.deleteSelected = s.deleteOffered;
    a.exit = true;
    a.config = s.flin;
    a.boxes = s.flin;
    a.panelButtons = true;
    a.help = true;
    return a;
}
