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
