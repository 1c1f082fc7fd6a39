#pragma once

#include <QTableView>

// The staging table's view: keys that move never edit, and choosing is an act of its own.
// Arrow keys, Page Up/Down, Home and End move between cells and never open an editor or change
// a value. A first click on a cell only makes it current. A drop-down cell opens its list on a
// click on the current cell, a double click, F2, Return, Alt+Down, Alt+Up or F4, and
// changes only by a pick from that list; a list closed without a pick leaves the cell as it
// was. Return on a cell that is not being edited opens it (a drawn button or tick acts as for
// Space) and never reaches the dialog's default button. GUI thread only.
class StagingTableView : public QTableView
{
    Q_OBJECT
public:
    explicit StagingTableView(QWidget* parent = nullptr);
    using QTableView::edit;

    // The triggers that start an editor while the table takes edits.
    static constexpr EditTriggers kEditTriggers = DoubleClicked | SelectedClicked | EditKeyPressed | AnyKeyPressed;

    // Opens the cell's editor as an explicit act (a click, F2, Return); a drop-down cell shows
    // its list. False when the cell takes no edit now.
    bool openCell(const QModelIndex& index);

    // A list picked from by Return closes on the key's shortcut override, before the key press
    // itself arrives: that press, coming to the table, must not open the cell again.
    void keyPickedFromList();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool swallowReturn = false;
    bool isChoiceCell(const QModelIndex& index) const;
    void showListOf(const QModelIndex& index);
};
