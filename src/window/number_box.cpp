/*
 * Changes a line edit's text without raising its signals, and marks a bad entry through a dynamic
 * property that clearProblem() reads to skip needless work.
 */
#include "number_box.h"

#include <QSignalBlocker>
#include <QToolTip>
#include <algorithm>

void NumberBox::setTextQuietly(const QString& shown) {
    if (shown == text()) return;
    const int fromEnd = int(text().size()) - cursorPosition();
    const QSignalBlocker quiet(this);
    setText(shown);
    // Cursor after "12" in "12.5": fromEnd is 2, so "7.25" gets it at 4 - 2 = 2.
    setCursorPosition(std::clamp(int(shown.size()) - fromEnd, 0, int(shown.size())));
}

void NumberBox::showProblem(const QString& message) {
    setProperty("invalid", true);
    setToolTip(message);
    setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
    if (isVisible()) QToolTip::showText(mapToGlobal(QPoint(0, height())), message, this);
}

void NumberBox::clearProblem() {
    if (!property("invalid").toBool()) return;
    setProperty("invalid", false);
    setToolTip(QString());
    setStyleSheet(QString());
    QToolTip::hideText();
}
