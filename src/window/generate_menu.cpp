/*
 * Lets a menu entry that owns a sub-menu be run as a command, which QMenu alone does not do. The
 * mouse and key handlers pick out such entries and hand them to runEntry, leaving the rest to
 * QMenu. A click counts only if press and release hit the same entry, which pressed_ remembers in
 * between.
 */
#include "window/generate_menu.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace {
bool isCommandWithMenu(const QAction* entry) {
    return entry && entry->menu() && entry->isEnabled() && !entry->isSeparator();
}
}  // namespace

void GenerateMenu::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? actionAt(event->position().toPoint()) : nullptr;
    QMenu::mousePressEvent(event);
}

void GenerateMenu::mouseReleaseEvent(QMouseEvent* event) {
    QAction* const pressed = std::exchange(pressed_, nullptr);
    QAction* const entry = actionAt(event->position().toPoint());
    // The menu's own handling first: it ends its press tracking, runs plain
    // entries and leaves an entry with a sub-menu alone.
    QMenu::mouseReleaseEvent(event);
    // Press and release both off the entries compare equal as null; isCommandWithMenu rejects that
    // null.
    if (event->button() == Qt::LeftButton && entry == pressed && isCommandWithMenu(entry))
        runEntry(entry);
}

void GenerateMenu::keyPressEvent(QKeyEvent* event) {
    QAction* const entry = activeAction();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        isCommandWithMenu(entry)) {
        event->accept();
        runEntry(entry);
        return;
    }
    if (QAction* const named = entryWithMnemonic(event); isCommandWithMenu(named)) {
        event->accept();
        runEntry(named);
        return;
    }
    QMenu::keyPressEvent(event);
}

QAction* GenerateMenu::entryWithMnemonic(const QKeyEvent* event) const {
    // A menu takes its entries' letters with or without Alt, as QMenu does.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier && mods != Qt::AltModifier && mods != Qt::ShiftModifier)
        return nullptr;
    if (event->text().size() != 1) return nullptr;
    // Typing "g" becomes Alt+G, which equals the mnemonic of an entry labelled "&Generate".
    const QKeyCombination letter(Qt::AltModifier, Qt::Key(event->text().at(0).toUpper().unicode()));
    for (QAction* entry : actions())
        if (entry->isVisible() && QKeySequence::mnemonic(entry->text()) == QKeySequence(letter))
            return entry;
    return nullptr;
}

void GenerateMenu::runEntry(QAction* entry) {
    if (QMenu* sub = entry->menu()) sub->hide();
    // Climbs the parent widgets and stops at the first that is no menu, so the menus are hidden
    // before the action runs.
    for (QWidget* w = this; w; w = w->parentWidget()) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu) break;
        menu->hide();
    }
    entry->trigger();
}
