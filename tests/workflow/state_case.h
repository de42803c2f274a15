#pragma once

#include <functional>
#include <string>

#include "workflow/workflow_state.h"

// A state the operator meets, and what a pure function of the state makes of
// it, written out as text: a row of the tables of availability() and shown().
struct StateCase {
    std::string description;
    std::function<WorkflowState()> state;
    const char* expected;
};
