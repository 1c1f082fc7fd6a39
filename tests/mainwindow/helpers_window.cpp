/*
 * Gives each window test its own settings, application folder and symbol folder, then a real
 * MainWindow on top of them. IsolatedSettings sets up the process-wide overrides and takes back
 * the folder ones; WindowTest creates it first and drops it last, around the window's life. The
 * remaining helpers supply a small document, an undo command with a visible effect and lookups of
 * menu entries by text.
 */
#include "helpers_window.h"

#include "canvas/canvascolours.h"
#include "canvas/displayflags.h"
#include "canvas/schematicscene.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "testsettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace {

// Copies recursively and stops at the first failure, leaving what was already copied. QFile::copy
// does not overwrite, so a file already at the target counts as a failure.
bool copyTree(const QString& from, const QString& to)
{
    QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

Component twoPinComponent(const QString& refdes, const QString& cls, const QString& value, const QPointF& xy)
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.value = value;
    c.xy = xy;
    for (int i = 0; i < 2; ++i) {
        ComponentPin pin;
        pin.number = QString::number(i + 1);
        // The pins lie 25.4 to either side of the centre: for x = 254 at 228.6 and 279.4. pin.x
        // and pin.y hold the same point divided by ten, here 22.86 and 27.94.
        pin.wireXy = QPointF(xy.x() + (i == 0 ? -25.4 : 25.4), xy.y());
        pin.x = pin.wireXy.x() / 10.0;
        pin.y = pin.wireXy.y() / 10.0;
        c.pins.append(pin);
    }
    return c;
}

} // namespace

IsolatedSettings::IsolatedSettings()
{
    isolateUserSettings(dir.filePath("settings"));
    copyTree(QStringLiteral(KELVORA_BIN_DIR "/config"), applicationFolder() + "/config");
    ProjectSession::setApplicationFolder(applicationFolder());
    // An empty stand-in for KiCad's installed libraries; a test may put libraries into it.
    QDir().mkpath(systemSymbolFolder());
    overrideSystemSymbolFolders({systemSymbolFolder()});
    // Shared by the whole process, so changes made by an earlier test are reset here.
    canvasDisplayFlags() = CanvasDisplayFlags();
    setCanvasDarkTheme(false);
}

IsolatedSettings::~IsolatedSettings()
{
    overrideSystemSymbolFolders({});
    ProjectSession::setApplicationFolder(QString());
}

QString IsolatedSettings::systemSymbolFolder() const
{
    return dir.filePath("kicad-symbols");
}

QString IsolatedSettings::applicationFolder() const
{
    return dir.filePath("app");
}

void WindowTest::SetUp()
{
    isolated = std::make_unique<IsolatedSettings>();
}

void WindowTest::TearDown()
{
    // The window goes first, while the folders and overrides it was built on still exist.
    window.reset();
    isolated.reset();
}

void WindowTest::createWindow()
{
    window = std::make_unique<MainWindow>();
}

void WindowTest::openDocument(const QString& projectPath)
{
    auto project = std::make_unique<Project>();
    project->components.append(twoPinComponent("R1", "resistor", "10k", QPointF(254, 254)));
    project->components.append(twoPinComponent("C1", "capacitor", "100n", QPointF(762, 254)));
    window->session().adopt(std::move(project), projectPath);
}

// The project is not owned and must outlive the command's use; with a null or empty project, redo
// and undo do nothing. QUndoStack::push calls redo at once, so pushing already moves component 0.
FakeCommand::FakeCommand(Project* p, int id, double step)
    : project(p)
    , commandId(id)
    , dx(step)
{
    setText(QStringLiteral("fake %1").arg(id));
}

FakeCommand::~FakeCommand()
{
    // Lets a test notice when the undo stack deletes the command; whatever the callback captures
    // must still be alive then.
    if (onDestroyed)
        onDestroyed();
}

void FakeCommand::redo()
{
    if (!project || project->components.isEmpty())
        return;
    project->components[0].xy.rx() += dx;
    project->dirty = true;
}

void FakeCommand::undo()
{
    if (!project || project->components.isEmpty())
        return;
    project->components[0].xy.rx() -= dx;
    project->dirty = true;
}

QMenu* menuNamed(MainWindow* window, const QString& title)
{
    for (QAction* action : window->menuBar()->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Searches depth first and returns the first match, testing an entry before its submenu. A null
// menu gives null, so the result of menuNamed can be passed straight in.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction* inner = actionNamed(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}
