/*
 * Checks availability(), which turns a workflow state into the on/off switches of the window's
 * controls, against a table of states. Each row builds its state with a function and gives the
 * expected switches as one text; the test calls the function, describes what availability()
 * returns and compares the texts. No command runs here: states are put together by setting fields,
 * from a default state through chosen() and open(). Rows share nothing, so a row's result depends
 * only on the fields it sets.
 */
#include "workflow/availability.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "state_case.h"
#include "test_support.h"
#include "workflow/workflow_state.h"

namespace {

// Availability as "Profile+ List+ ...", in the order of the window's controls.
std::string describe(const Availability& a) {
    std::string out;
    // The space goes before an entry unless it is the first, so the text ends without a stray
    // space that the exact comparison would trip over.
    auto add = [&out](const char* name, bool on) {
        if (!out.empty()) out += ' ';
        out += name;
        out += on ? '+' : '-';
    };
    // Order and names here are part of each expected text, so adding or moving an entry means
    // changing every row of the table.
    add("Profile", a.profile);
    add("List", a.list);
    add("View", a.view);
    add("Picture", a.picture);
    add("Generate", a.generate);
    add("Edit", a.edit);
    add("Merge", a.merge);
    add("Move", a.moveToArchive);
    add("Delete", a.deleteSelected);
    add("Exit", a.exit);
    add("Config", a.config);
    add("Boxes", a.boxes);
    add("Panel", a.panelButtons);
    add("Help", a.help);
    return out;
}

// The states the operator meets, as the commands leave them.
WorkflowState chosen() {  // "Profile" pressed
    // Profile, Merge and Move are on in a default state (the row "at start"); clearing these three
    // fields turns them off and leaves the rest at their defaults.
    WorkflowState s;
    s.profileOffered = false;
    s.mergeOffered = false;
    s.archiveOffered = false;
    return s;
}
WorkflowState open() {
    // Adds only flin to the chosen state. In the table that one field turns Picture, Config and
    // Boxes on and changes no other entry.
    WorkflowState s = chosen();
    s.flin = true;
    return s;
}

using AvailabilityCase = StateCase;

class AvailabilityTable : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(AvailabilityTable, FollowsTheState) {
    EXPECT_EQ(describe(availability(GetParam().state())), GetParam().expected);
}

// Each expected text is two adjacent literals joined by the compiler, so the space closing the
// first half is needed.
INSTANTIATE_TEST_SUITE_P(
    States, AvailabilityTable,
    ::testing::Values(
        AvailabilityCase{"at start", [] { return WorkflowState{}; },
                         "Profile+ List+ View+ Picture- Generate+ Edit+ Merge+ Move+ Delete- Exit+ "
                         "Config- Boxes- Panel+ Help+"},
        AvailabilityCase{"choosing a project", chosen,
                         "Profile- List+ View+ Picture- Generate+ Edit+ Merge- Move- Delete- Exit+ "
                         "Config- Boxes- Panel+ Help+"},
        AvailabilityCase{"project open", open,
                         "Profile- List+ View+ Picture+ Generate+ Edit+ Merge- Move- Delete- Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"position files shown",
                         [] {
                             WorkflowState s = open();
                             // The expected text equals that of "project open": flist has no
                             // effect on these controls.
                             s.flist = false;
                             return s;
                         },
                         "Profile- List+ View+ Picture+ Generate+ Edit+ Merge- Move- Delete- Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"a Generate command running",
                         [] {
                             WorkflowState s = open();
                             // Generate holds List and View as well as Picture, while Merge and
                             // Move to archive below hold only Picture of the three.
                             s.running = Running::Generate;
                             return s;
                         },
                         "Profile- List- View- Picture- Generate+ Edit+ Merge- Move- Delete- Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"Merge running",
                         [] {
                             WorkflowState s = open();
                             s.running = Running::Merge;
                             return s;
                         },
                         "Profile- List+ View+ Picture- Generate+ Edit+ Merge- Move- Delete- Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"Move to archive running",
                         [] {
                             WorkflowState s = open();
                             s.running = Running::Archive;
                             return s;
                         },
                         "Profile- List+ View+ Picture- Generate+ Edit+ Merge- Move- Delete- Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"Edit after pictures drawn apart",
                         [] {
                             WorkflowState s = open();
                             s.flmer = true;
                             s.mergeOffered = true;
                             return s;
                         },
                         "Profile- List+ View+ Picture+ Generate+ Edit+ Merge+ Move- Delete- Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"merged picture shown, channels ticked",
                         [] {
                             WorkflowState s = open();
                             s.fldraw = true;
                             // Move comes on through archiveOffered, which chosen() had cleared.
                             s.archiveOffered = true;
                             return s;
                         },
                         "Profile- List+ View+ Picture+ Generate+ Edit+ Merge- Move+ Delete- Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"archive shown",
                         [] {
                             WorkflowState s = open();
                             s.deleteOffered = true;
                             return s;
                         },
                         "Profile- List+ View+ Picture+ Generate+ Edit+ Merge- Move- Delete+ Exit+ "
                         "Config+ Boxes+ Panel+ Help+"},
        AvailabilityCase{"after Exit",
                         [] {
                             // Built from chosen(), not from a default state: Profile is offered
                             // again, but Merge and Move stay off, unlike at start. Without flin,
                             // Picture, Config and Boxes are off too.
                             WorkflowState s = chosen();
                             s.profileOffered = true;
                             return s;
                         },
                         "Profile+ List+ View+ Picture- Generate+ Edit+ Merge- Move- Delete- Exit+ "
                         "Config- Boxes- Panel+ Help+"}),
    support::CaseName());

}  // namespace
