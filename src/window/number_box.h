#pragma once

#include <QLineEdit>

// A number box of the parameter panel: a text box that can show, beside
// itself, why its text gives no setting, and take a text from the program
// without raising its text-changed event.
class NumberBox : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;

    // Sets the text quietly; the cursor keeps its distance from the end, where
    // the operator types.
    void setTextQuietly(const QString& text);
    // A red frame and the message as tooltip, until clearProblem().
    void showProblem(const QString& message);
    void clearProblem();
};
