#pragma once

#include "records/work_paths.h"

// Puts the two help documents (Description.odt, About.odt) into the work root's
// Project folder when they are missing; the operator's own copies are never
// overwritten.
void installHelpDocuments(const WorkPaths& paths);
