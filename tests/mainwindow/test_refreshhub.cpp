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
        openDocument(isolated->root() + "/board.scprj");
    }

    QList<QGraphicsItem*> componentItems() const
    {
        QList<QGraphicsItem*> out;
        for (QGraphicsItem* item : window->scene()->items()) {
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
        QSignalSpy bomResets(window->bomDock()->bomModel(), &QAbstractItemModel::modelReset);
        QSignalSpy pageReports(window->scene(), &SchematicScene::pageSizeChanged);
        ComponentItem* before = itemOfComponent(0);
        ASSERT_NE(before, nullptr);
        const QList<QGraphicsItem*> itemsBefore = componentItems();

        window->session().undoStack()->push(new FakeCommand(window->session().project(), row.id, 12.7));

        ComponentItem* after = itemOfComponent(0);
        ASSERT_NE(after, nullptr);
        const bool sameItems = componentItems() == itemsBefore;
        EXPECT_EQ(bomResets.count() == 0, row.geometryOnly);
        EXPECT_EQ(sameItems, row.geometryOnly);
        EXPECT_EQ(pageReports.count() == 0, row.geometryOnly);
        // Either way the canvas shows where the component now stands.
        EXPECT_EQ(after->pos(), window->session().project()->components[0].xy);
    }
}

TEST_F(RefreshHubTest, UndoRoutesByTheCommandTakenBack)
{
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 1, 12.7)); // a move
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 9, 0.0));  // a reference edit

    // Undoing the reference edit changes content, although a move is left on top: the BOM and
    // the canvas are rebuilt (a deleted component taken back must reappear).
    QSignalSpy bomResets(window->bomDock()->bomModel(), &QAbstractItemModel::modelReset);
    window->session().undoStack()->undo();
    EXPECT_GT(bomResets.count(), 0);

    // Undoing the move only moves the items back.
    bomResets.clear();
    const QList<QGraphicsItem*> itemsBefore = componentItems();
    window->session().undoStack()->undo();
    EXPECT_EQ(bomResets.count(), 0);
    EXPECT_EQ(componentItems(), itemsBefore);
    EXPECT_EQ(itemOfComponent(0)->pos(), QPointF(254, 254));

    // Redo of the move is geometry again; redo of the reference edit content.
    window->session().undoStack()->redo();
    EXPECT_EQ(bomResets.count(), 0);
    window->session().undoStack()->redo();
    EXPECT_GT(bomResets.count(), 0);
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
    Project elsewhere; // what the command edits while the window has no document
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->onTogglePauseAutoSave(c.paused);
        if (c.withProject)
            openDocument(c.withProjectPath ? isolated->root() + "/board.scprj" : QString());
        else
            window->session().close();
        window->autoSaveTimer()->stop();

        Project* target = c.withProject ? window->session().project() : &elsewhere;
        window->session().undoStack()->push(new FakeCommand(target, 9));
        EXPECT_EQ(window->autoSaveTimer()->isActive(), c.timerStarts);
    }
    EXPECT_EQ(window->autoSaveTimer()->interval(), 5000);
    EXPECT_TRUE(window->autoSaveTimer()->isSingleShot());
}

TEST_F(RefreshHubTest, DirtyFlagFollowsTheCleanStateExceptForDirectEdits)
{
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 9));
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(window->windowTitle(), "Kelvora - board*");

    window->session().undoStack()->undo();
    EXPECT_FALSE(window->session().project()->dirty);
    EXPECT_EQ(window->windowTitle(), "Kelvora - board");

    // A write that bypassed the stack survives the return to the clean index.
    window->markDirectEdit();
    window->session().undoStack()->redo();
    window->session().undoStack()->undo();
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(window->windowTitle(), "Kelvora - board*");

    // Saving clears both.
    window->markDocumentClean();
    window->session().undoStack()->redo();
    window->session().undoStack()->undo();
    EXPECT_FALSE(window->session().project()->dirty);
}

TEST_F(RefreshHubTest, ClosingDeletesCommandsBeforeTheDocument)
{
    bool projectAliveAtDeletion = false;
    int deleted = 0;
    const ProjectSession* session = &window->session();
    for (int id : {1, 9}) {
        auto* cmd = new FakeCommand(window->session().project(), id);
        cmd->onDestroyed = [&, session] {
            ++deleted;
            projectAliveAtDeletion = session->project() != nullptr;
        };
        window->session().undoStack()->push(cmd);
    }
    window.reset();
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(projectAliveAtDeletion);
}
