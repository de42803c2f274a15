#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// The one failure type of the program. Its message is written for the operator:
// the file, the line where it applies and what was expected.
class KemdraError : public std::runtime_error {
  public:
    explicit KemdraError(const std::string& message) : std::runtime_error(message) {}
    explicit KemdraError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit KemdraError(const char* message) : std::runtime_error(message) {}
};

// Path as the operator knows it (native separators), for messages.
QString displayPath(const QString& path);
