#include "archive/archive_store.h"
#include "processor/processor.h"

// "Delete selected" hands the work over through the check list file: its names
// as they stand now. The project is the one of the last command that read the
// control file (slot 0 of Vararr); the control file is not read again here.
void Processor::DeleteFile() {
    const int q = Vararr[Slot::Project];
    archiveNotes_ << archive::deleteListed(paths_, q, {});
}
