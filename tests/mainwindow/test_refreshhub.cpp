// The refresh hub's routing by command id, the auto-save restart and the dirty flag.
#include "helpers_window.h"

#include "canvas/componentitem.h"
#include "canvas/schematicscene.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"

#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>

namespace {

class RefreshHubTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
        window->projectPath = isolated->root() + "/board.scprj";
    }

    QList<QGraphicsItem*> componentItems() const
    {
        QList<QGraphicsItem*> out;
        for (QGraphicsItem* item : window->scene->items()) {
            if (item->type() == ComponentItem::Type)
                out.append(item);
        }
        return out;
    }

    ComponentItem* itemOfComponent(int index) const
    {
        for (QGraphicsItem* item : componentItems()) {
            auto* c = static_cast<ComponentItem*>(item);
            if (c->componentIndex() == index)
                return c;
        }
        return nullptr;
    }
};

struct Routing
{
    int id;
    bool geometryOnly;
};

// Observes one stack move: whether the BOM was rebuilt and whether the canvas was rebuilt
// (new items, a page-size report) or only re-synced (same items, new positions).
struct Observed
{
    bool bomRefreshed = false;
    bool sceneRebuilt = false;
};

} // namespace

TEST_F(RefreshHubTest, RoutesByTheIdOfTheCommandJustApplied)
{
    const Routing table[] = {
        {1, true},  {3, true},   {4, true},   {26, true},  {28, true},  {2, false}, {5, false},
        {9, false}, {22, false}, {27, false}, {29, false}, {-1, false}, {0, false},
    };
    for (const Routing& row : table) {
        SCOPED_TRACE(row.id);
        QSignalSpy bomResets(window->bomDock->bomModel(), &QAbstractItemModel::modelReset);
        QSignalSpy pageReports(window->scene, &SchematicScene::pageSizeChanged);
        ComponentItem* before = itemOfComponent(0);
        ASSERT_NE(before, nullptr);
        const QList<QGraphicsItem*> itemsBefore = componentItems();

        window->undoStack->push(new FakeCommand(window->project, row.id, 12.7));

        ComponentItem* after = itemOfComponent(0);
        ASSERT_NE(after, nullptr);
        const bool sameItems = componentItems() == itemsBefore;
        EXPECT_EQ(bomResets.count() == 0, row.geometryOnly);
        EXPECT_EQ(sameItems, row.geometryOnly);
        EXPECT_EQ(pageReports.count() == 0, row.geometryOnly);
        // Either way the canvas shows where the component now stands.
        EXPECT_EQ(after->pos(), window->project->components[0].xy);
    }
}

TEST_F(RefreshHubTest, UndoReadsTheCommandNowOnTop)
{
    window->undoStack->push(new FakeCommand(window->project, 1, 12.7)); // a move
    window->undoStack->push(new FakeCommand(window->project, 9, 0.0));  // a reference edit

    // Undoing the reference edit leaves the move on top: geometry only.
    QSignalSpy bomResets(window->bomDock->bomModel(), &QAbstractItemModel::modelReset);
    const QList<QGraphicsItem*> itemsBefore = componentItems();
    window->undoStack->undo();
    EXPECT_EQ(bomResets.count(), 0);
    EXPECT_EQ(componentItems(), itemsBefore);

    // Undoing the move reaches index 0, read as id -1: a full refresh.
    window->undoStack->undo();
    EXPECT_GT(bomResets.count(), 0);
    EXPECT_EQ(itemOfComponent(0)->pos(), QPointF(254, 254));
}

TEST_F(RefreshHubTest, RestartsAutoSaveOnlyWhenItCanSave)
{
    struct Case
    {
        const char* name;
        bool paused;
        bool withProject;
        bool withProjectPath;
        bool timerStarts;
    };
    const Case cases[] = {
        {"titled project", false, true, true, true},
        {"paused", true, true, true, false},
        {"untitled, no sidecar folder", false, true, false, false},
        {"no project", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->autoSaveTimer->stop();
        window->autoSavePaused = c.paused;
        if (!c.withProjectPath)
            window->projectPath.clear();
        else
            window->projectPath = isolated->root() + "/board.scprj";
        Project* keep = window->project;
        if (!c.withProject)
            window->project = nullptr;

        window->undoStack->push(new FakeCommand(keep, 9));
        EXPECT_EQ(window->autoSaveTimer->isActive(), c.timerStarts);

        window->project = keep;
    }
    EXPECT_EQ(window->autoSaveTimer->interval(), 5000);
    EXPECT_TRUE(window->autoSaveTimer->isSingleShot());
}

TEST_F(RefreshHubTest, DirtyFlagFollowsTheCleanStateExceptForDirectEdits)
{
    window->undoStack->push(new FakeCommand(window->project, 9));
    EXPECT_TRUE(window->project->dirty);
    EXPECT_EQ(window->windowTitle(), "Kelvora - board*");

    window->undoStack->undo();
    EXPECT_FALSE(window->project->dirty);
    EXPECT_EQ(window->windowTitle(), "Kelvora - board");

    // A write that bypassed the stack survives the return to the clean index.
    window->markDirectEdit();
    window->undoStack->redo();
    window->undoStack->undo();
    EXPECT_TRUE(window->project->dirty);
    EXPECT_EQ(window->windowTitle(), "Kelvora - board*");

    // Saving clears both.
    window->markDocumentClean();
    window->undoStack->redo();
    window->undoStack->undo();
    EXPECT_FALSE(window->project->dirty);
}

TEST_F(RefreshHubTest, ClosingDeletesCommandsBeforeTheDocument)
{
    bool projectAliveAtDeletion = false;
    int deleted = 0;
    MainWindow* w = window.get();
    for (int id : {1, 9}) {
        auto* cmd = new FakeCommand(window->project, id);
        cmd->onDestroyed = [&, w] {
            ++deleted;
            projectAliveAtDeletion = w->project != nullptr;
        };
        window->undoStack->push(cmd);
    }
    window.reset();
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(projectAliveAtDeletion);
}
