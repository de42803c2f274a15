// The processor's construction, and the two commands that read a record of
// the records/ floor: the control file (ReadVar) and the merge selection
// (ReadMerge). The other commands are defined in their subsystems' folders.
#include "processor/processor.h"

Processor::Processor(const QString& workRoot, const NumberFormat& format, MessageSink& sink,
                     Launcher& launcher, ProgressSink* progress)
    : paths_(workRoot), fmt_(format), sink_(sink), launcher_(launcher), progress_(progress) {}

void Processor::ReadVar() {
    controlRead_ = readControlFolder(paths_, Vararr);
}

void Processor::ReadMerge() {
    readMergeFile(paths_, Mergearr);
}
