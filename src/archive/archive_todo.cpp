/*
 * Defines DeleteFile so that every call ends in a KemdraError.
 */
#include "kemdra_error.h"
#include "processor.h"

void Processor::DeleteFile() { throw KemdraError("DeleteFile is not built yet"); }
