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

// The operator stopped a long command (the window's Cancel, Ctrl+C of
// kemdra-batch). Thrown where the processing looks for it, at a position file
// or a picture, so that it leaves the work folders exactly as a failure at
// that point would; its message says what was done and what was not.
class Cancelled : public KemdraError {
  public:
    using KemdraError::KemdraError;
};

// Path as the operator knows it (native separators), for messages.
QString displayPath(const QString& path);
