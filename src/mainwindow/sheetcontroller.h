#pragma once

#include <QObject>
#include <QPoint>

class ProjectSession;
class SheetTabBar;
class QMainWindow;
class ViewController;

// The sheet tabs above the canvas and the commands that switch, add, rename and delete sheets,
// with their dialogs. A titled project is saved after each change of its sheet list.
class SheetController : public QObject
{
    Q_OBJECT
public:
    SheetController(QMainWindow* window, ProjectSession& session, SheetTabBar* tabs, ViewController& views);

    // One tab per sheet of the document, the active one current; hidden without sheets.
    void rebuildTabs();
    void showSheet(int index);
    void showContextMenu(QPoint pos);
    void newSheet();
    // -1 renames the sheet being shown.
    void renameSheet(int index);
    void deleteSheet(int index);

private:
    // Saves a titled project after its sheet list changed.
    void saveIfTitled();
    void showStatus(const QString& text);

    QMainWindow* m_window;
    ProjectSession& m_session;
    SheetTabBar* m_tabs;
    ViewController& m_views;
    bool m_rebuilding = false; // tab changes while set come from rebuildTabs
};
