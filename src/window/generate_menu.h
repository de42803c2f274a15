#pragma once

#include <QMenu>

// A menu whose entries may be a command and open a sub-menu at once. Resting
// the pointer on such an entry opens its sub-menu as in any menu, and so does
// the right arrow key; a click on the entry itself, Enter while it is active, or
// its underlined letter closes the menus and triggers the entry's action.
class GenerateMenu : public QMenu {
    Q_OBJECT
  public:
    using QMenu::QMenu;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The entry whose underlined letter the key is, if any.
    QAction* entryWithMnemonic(const QKeyEvent* event) const;
    // Closes this menu, its open sub-menu and every menu above it, then runs the entry.
    void runEntry(QAction* entry);

    QAction* pressed_ = nullptr;
};
