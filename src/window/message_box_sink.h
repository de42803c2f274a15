#pragma once

#include <QPointer>
#include <QWidget>

#include "records/outside_services.h"

// Shows each message in a modal message box over the window.
class MessageBoxSink : public MessageSink {
  public:
    void setParent(QWidget* parent) { parent_ = parent; }
    void message(const QString& text, const QString& caption, MessageIcon icon) override;

  private:
    QPointer<QWidget> parent_;
};
