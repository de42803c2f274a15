#include "window/checked_list_box.h"

#include <QKeyEvent>
#include <QSignalBlocker>

CheckedListBox::CheckedListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A name wider than the list is shown whole, scrolled to, never cut short
    // with an ellipsis: "12Pr7.bmp" and "12Pr71.bmp" must not read alike.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setUniformItemSizes(true);
}

namespace {

// An entry whose tooltip is its own text, whole, so that a name wider than
// the list can be read, and which is unticked until ticked. Both are answered
// rather than kept beside the text: for a list of tens of thousands of
// position files they cost megabytes.
class Entry : public QListWidgetItem {
  public:
    explicit Entry(const QString& text) : QListWidgetItem(text) {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    QVariant data(int role) const override {
        if (role == Qt::ToolTipRole) return QListWidgetItem::data(Qt::DisplayRole);
        if (role == Qt::CheckStateRole) {
            const QVariant ticked = QListWidgetItem::data(role);
            return ticked.isValid() ? ticked : QVariant(int(Qt::Unchecked));
        }
        return QListWidgetItem::data(role);
    }
};

}  // namespace

void CheckedListBox::addEntry(const QString& text) {
    const QSignalBlocker quiet(this);
    addItem(new Entry(text));
}

void CheckedListBox::addEntries(const QStringList& texts) {
    const QSignalBlocker quiet(this);
    const bool sorted = isSortingEnabled();
    setSortingEnabled(false);
    setUpdatesEnabled(false);
    for (const QString& text : texts) addItem(new Entry(text));
    // Measured one by one, a name longer than the first gets the room it needs
    // to be scrolled to; only a list of thousands (position files, all named
    // alike) is measured by its first entry.
    setUniformItemSizes(count() > kMeasuredEntries);
    setSortingEnabled(sorted);  // sorts the whole list once
    setUpdatesEnabled(true);
}

void CheckedListBox::clearEntries() {
    const QSignalBlocker quiet(this);
    clear();
}

void CheckedListBox::selectRow(int row) {
    const QSignalBlocker quiet(this);
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Reads the selection rather than currentRow(), since an entry can hold the focus frame without
// being selected.
int CheckedListBox::selectedRow() const {
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? -1 : row(chosen.first());
}

QString CheckedListBox::entryText(int row) const {
    const QListWidgetItem* entry = item(row);
    return entry ? entry->text() : QString();
}

// A row outside the list has no item and counts as unticked.
bool CheckedListBox::isTicked(int row) const {
    const QListWidgetItem* entry = item(row);
    return entry && entry->checkState() == Qt::Checked;
}

QStringList CheckedListBox::tickedTexts() const {
    QStringList out;
    for (int r = 0; r < count(); ++r)
        if (isTicked(r)) out << item(r)->text();
    return out;
}

QString CheckedListBox::selectedText() const {
    const int row = selectedRow();
    return row < 0 ? QString() : entryText(row);
}

// Index equals row: three entries with only the middle one ticked give false, true, false.
std::vector<bool> CheckedListBox::ticks() const {
    std::vector<bool> out;
    for (int r = 0; r < count(); ++r) out.push_back(isTicked(r));
    return out;
}

// Also emitted for a double-click on empty space, so a receiver cannot assume that an entry is
// selected.
void CheckedListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit mouseDoubleClicked();
}

void CheckedListBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out; with Ctrl, Shift or Alt the
    // key goes to the base class.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        // The entry with the keyboard's focus frame is the one meant, as the
        // entry under the pointer is for a double-click: it is selected first.
        QListWidgetItem* const current = currentItem();
        // No blocker here: the selection handlers run before returnPressed is emitted.
        if (current && !current->isSelected())
            setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
        emit returnPressed();
        return;
    }
    QListWidget::keyPressEvent(event);
}
