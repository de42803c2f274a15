// "Move to archive" and "Delete selected": the archive of merged pictures.

#include "form1.h"
#include "kemdra_error.h"

void Form1::moveToArchive() {
    throw KemdraError(QStringLiteral("\"Move to archive\" is not available in this version"));
}

void Form1::deleteSelected() {
    throw KemdraError(QStringLiteral("\"Delete selected\" is not available in this version"));
}
