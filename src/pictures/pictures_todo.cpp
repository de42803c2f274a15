/*
 * Stops each picture command with a KemdraError that names it, before any state changes or file is
 * written.
 */
#include "kemdra_error.h"
#include "processor.h"

// Placeholders until the drawing lands.
void Processor::CreateBmp8() { throw KemdraError("CreateBmp8 is not built yet"); }
void Processor::GenPicture() { throw KemdraError("GenPicture is not built yet"); }
void Processor::DrawTrace() { throw KemdraError("DrawTrace is not built yet"); }
// Throws by itself, without reaching DrawTrace or SaveCSV.
void Processor::MergePicture() { throw KemdraError("MergePicture is not built yet"); }
void Processor::SaveCSV() { throw KemdraError("SaveCSV is not built yet"); }
