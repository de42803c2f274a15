/*
 * Shows a message as a modal box: message() returns only after the operator has closed it.
 */
#include "window/message_box_sink.h"

#include <QMessageBox>

void MessageBoxSink::message(const QString& text, const QString& caption, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, parent_);
    box.exec();
}
