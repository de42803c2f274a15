#pragma once

#include <QListWidget>
#include <vector>

// The list of the main window: text entries kept in text order, each with a
// check box that the operator ticks. Changes the program makes here raise no
// signal; the window calls its own handlers where a change must be seen.
class CheckedListBox : public QListWidget {
    Q_OBJECT
  public:
    // Lists up to this long are measured entry by entry.
    static constexpr int kMeasuredEntries = 2000;

    explicit CheckedListBox(QWidget* parent = nullptr);

    // Adds an unticked entry; with sorting on it takes its place in text order.
    void addEntry(const QString& text);
    // Adds many unticked entries at once, sorted once rather than one by one:
    // a project's list of position files can hold tens of thousands.
    void addEntries(const QStringList& texts);
    // Drops every entry and its tick.
    void clearEntries();
    // Selects the entry at row.
    void selectRow(int row);

    // The selected entry's row, or -1 when none is selected.
    int selectedRow() const;
    QString entryText(int row) const;
    bool isTicked(int row) const;
    QStringList tickedTexts() const;
    // The selected entry's text, "" when none is selected.
    QString selectedText() const;
    // Whether each entry is ticked, in list order.
    std::vector<bool> ticks() const;

  signals:
    // Any mouse double-click on the list, after the first click has selected
    // the entry under the pointer.
    void mouseDoubleClicked();
    // Return or Enter on the list: the keyboard's double-click, after the current
    // entry (the one with the focus frame) has been selected. Space ticks the
    // current entry, as in any checked list.
    void returnPressed();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
