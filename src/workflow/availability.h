#pragma once

struct WorkflowState;

// Which controls and menu entries the operator can use, one field per entry or
// control (the six number boxes share one, the step buttons and radio buttons
// another). The window applies it after every command.
struct Availability {
    bool profile;         // "Profile" (button1)
    bool list;            // checkedListBox1
    bool view;            // pictureBox1
    bool picture;         // the "Picture" menu
    bool generate;        // "Generate" and its entries
    bool edit;            // "Edit"
    bool merge;           // "Merge"
    bool moveToArchive;   // "Move to archive"
    bool deleteSelected;  // "Delete selected"
    bool exit;            // "Exit"
    bool config;          // the "Config" menu and its presets
    bool boxes;           // the six number boxes textBox1 to textBox6
    bool panelButtons;    // the step buttons and the radio buttons
    bool help;            // the "Help" menu

    bool operator==(const Availability&) const = default;
};

// What the state allows; nothing else decides availability.
Availability availability(const WorkflowState& state);
