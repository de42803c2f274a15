#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Small file helpers that the archive's two transactions share.
namespace archive::files {

inline QString inFolder(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// SHA-256 of a file's content in hex; empty when it cannot be read.
QByteArray digestOf(const QString& path);
// SHA-256 of bytes in hex.
QByteArray digestOf(const char* data, qsizetype size);

// Reads a journal or plan file of the archive into its lines split at tabs;
// a line that is not UTF-8 text is refused with the file's message.
std::vector<QStringList> readSteps(const QString& path);

// Writes the lines, each its fields joined by tabs, as a durable file.
void writeSteps(const QString& path, const std::vector<QStringList>& steps);

}  // namespace archive::files
