#pragma once

#include <QByteArray>
#include <QDockWidget>
#include <QModelIndex>
#include <QString>

class BomModel;
class PanningTreeView;
class Project;
class QTabWidget;
class QTreeView;

// The bill of materials of the active sheet, docked at the bottom of the main window: one tab,
// "All", with a tree of groups and designators. A click, a move with the keys or Return asks the
// window to show the component; a double click in the ID column asks it to open the component's
// symbol.
class BomDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit BomDock(QWidget* parent = nullptr);
    ~BomDock() override;

    BomModel* bomModel() const { return model; }
    QTreeView* treeView() const;

    // Rebuilds the rows from the document.
    void refresh();
    // Not owned; may be null. Also lays the columns out for the new content.
    void setDocument(Project* document);
    // The tree header's column layout, kept with the project; empty without a header.
    QByteArray saveHeaderState() const;
    // An empty state leaves the current layout alone.
    void restoreHeaderState(const QByteArray& state);
    // Selects and shows the row of that designator without asking for navigation; a current row
    // that stands for it already stays, and the list scrolls only when the row is out of view.
    void selectDesignator(const QString& refdes);

signals:
    void componentNavigationRequested(QString refdes);
    void symbolEditRequested(QString refdes);

private slots:
    void onViewClicked(const QModelIndex& index);
    void onViewDoubleClicked(const QModelIndex& index);
    void onCurrentRowChanged(const QModelIndex& current);
    void onViewActivated(const QModelIndex& index);

private:
    QString referenceOf(const QModelIndex& index) const;
    void fitIdColumn();

    QTabWidget* tabs = nullptr;
    BomModel* model = nullptr;
    PanningTreeView* view = nullptr;
    bool selecting = false;
    bool shownOnPress = false; // the row a mouse press made current was shown already
};
