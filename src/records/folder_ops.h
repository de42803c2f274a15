#pragma once

#include <QString>
#include <QStringList>

// Folder chores shared by the window and the processing side. Failures throw
// KemdraError naming the path.
namespace folders {

// Creates the folder and any missing parent; an existing folder stays as it is.
void create(const QString& path);

// Deletes every file of the folder that matches the pattern ("*" or "*.txt");
// sub-folders stay. A missing folder has nothing to delete.
void deleteFiles(const QString& path, const QString& pattern = QStringLiteral("*"));

// Names of the folder's own files (not sub-folders) matching the pattern, by name.
QStringList files(const QString& path, const QString& pattern = QStringLiteral("*"));

// How many files (not sub-folders) the folder holds, counted as they are met:
// a survey folder of tens of thousands of files is never held in memory.
int countFiles(const QString& path);

// Names of the folder's sub-folders, by name.
QStringList subfolders(const QString& path);

// Deletes one file; a missing file is no failure.
void removeFile(const QString& path);

// Copies a file; never replaces an existing target (fails instead).
void copyNoReplace(const QString& from, const QString& to);

}  // namespace folders
