// "Move to archive" and "Delete selected": the archive of merged pictures.

#include <QAction>

#include "archive_store.h"
#include "checked_list_box.h"
#include "form1.h"
#include "picture_box.h"
#include "window_state.h"

void Form1::moveToArchive() {
    fldraw = false;
    pictureToolStripMenuItem->setEnabled(false);
    // The merged picture goes into Out/{p}/ under the next number, its corner CSV
    // to Out/{p}.csv, and every archived picture into the viewing folder.
    archive::archiveMergedPicture(paths(), prcat);
    checkedListBox1->clearEntries();
    aPath = paths().pictout();
    if (!FillcheckedListBox(aPath)) pictureBox1->clear();
    deleteSelectedToolStripMenuItem->setEnabled(true);
    MenuItem5->setEnabled(false);
    pictureToolStripMenuItem->setEnabled(true);
}

void Form1::deleteSelected() {
    // The ticked names travel to the processing side through the check list file.
    archive::writeCheckList(paths(), checkedListBox1->tickedTexts());
    proc_.DeleteFile();
    checkedListBox1->clearEntries();
    aPath = paths().archiveDir(prcat);
    if (!FillcheckedListBox(aPath)) pictureBox1->clear();
    deleteSelectedToolStripMenuItem->setEnabled(false);
}
