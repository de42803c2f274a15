#include "help_documents.h"

// Placeholder until the documents are built.
void installHelpDocuments(const WorkPaths&) {}
