#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct WorkflowState;

// What the list and the picture view show. The window keeps the Shown it has
// put on the screen and, after every step of a command, brings the screen to
// the one the state makes: a new filling replaces the list's entries, entries
// added to the same filling are added, and a new count of emptyings empties the
// view. What the operator ticked and selected stays until the state changes.
struct Shown {
    int filling = 0;           // which filling of the list this is
    QStringList entries;       // the list's entries, in the order they came
    bool selectFirst = false;  // the filling selects its first entry, which previews it
    bool emptiesView = false;  // the filling empties the view (a folder without pictures)
    int viewEmptied = 0;       // how many times a command had the view let go of its picture

    bool operator==(const Shown&) const = default;
};

// What the state shows; nothing else decides it.
Shown shown(const WorkflowState& state);

// The picture the view shows for the selected entry: nothing when no picture
// may be previewed now (the view keeps what it holds), "" to empty the view, or
// the file to load. Pictures are previewed only while a project is open and the
// list holds no position files to choose from.
std::optional<QString> previewed(const WorkflowState& state, const QString& entry);
