#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QTemporaryDir>
#include <QUndoCommand>

#include "session/projectsession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable gtest failure messages for Qt values (the KiCad file helpers print QString too).
#ifndef KELVORA_TEST_PRINTS_QSTRING
#define KELVORA_TEST_PRINTS_QSTRING
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
#endif

inline void PrintTo(const QPointF& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

class MainWindow;
class Project;
class QAction;
class QMenu;

// Points the settings and the configuration folder at a fresh temporary folder, so that a test
// never reads or writes the user's own.
class IsolatedSettings
{
public:
    IsolatedSettings();
    ~IsolatedSettings();

    QString root() const { return dir.path(); }
    // The folder every session looks for its "config" folder in.
    QString applicationFolder() const;
    // The folder that stands in for KiCad's installed symbol libraries (empty at first).
    QString systemSymbolFolder() const;

private:
    QTemporaryDir dir;
};

// A window built on isolated settings, with a two-component document ("R1" resistor 10k and
// "C1" capacitor 100n) handed to the scene.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window; settings written before this call are what it starts from.
    void createWindow();
    // Gives the window a new document with R1 and C1, titled by `projectPath` (empty: untitled).
    void openDocument(const QString& projectPath = QString());

    std::unique_ptr<IsolatedSettings> isolated;
    std::unique_ptr<MainWindow> window;
};

// An undo command with a chosen id whose redo and undo move component 0 by `dx` scene units and
// set the dirty flag, as the real commands do.
class FakeCommand : public QUndoCommand
{
public:
    FakeCommand(Project* project, int commandId, double dx = 0.0);
    ~FakeCommand() override;

    int id() const override { return commandId; }
    void redo() override;
    void undo() override;

    std::function<void()> onDestroyed;

private:
    Project* project;
    int commandId;
    double dx;
};

// The menu-bar menu whose title is `title` (with its "&"), or null.
QMenu* menuNamed(MainWindow* window, const QString& title);
// The action of `menu` (searching submenus too) whose text is `text`, or null.
QAction* actionNamed(QMenu* menu, const QString& text);
