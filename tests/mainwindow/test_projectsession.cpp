// The project session on its own: no widget anywhere, and the order in which it tells its views
// about a new document.
#include "helpers_archive.h"
#include "helpers_lifecycle.h"

#include "canvas/componentitem.h"
#include "canvas/movecmd.h"
#include "canvas/schematicscene.h"
#include "canvas/wireitem.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "session/sessioncanvas.h"

#include <QApplication>
#include <QUndoStack>

namespace {

class ProjectSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(work.isValid()); }

    QString path(const QString& name) const { return work.filePath(name); }

    IsolatedSettings isolated;
    QTemporaryDir work;
};

// Every signal of the session as a line, in order; the document's replacement notes whether the
// old document was still there when the views were told.
class SignalLog
{
public:
    explicit SignalLog(ProjectSession& session)
    {
        QObject::connect(&session, &ProjectSession::projectAboutToBeReplaced, &context,
                         [this, &session] { lines << (session.project() ? "about: old still there" : "about: none"); });
        QObject::connect(&session, &ProjectSession::projectReplaced, &context,
                         [this](Project* p) { lines << (p ? "replaced" : "replaced: none"); });
        QObject::connect(&session, &ProjectSession::sheetsChanged, &context, [this] { lines << "sheets"; });
        QObject::connect(&session, &ProjectSession::activeSheetChanged, &context,
                         [this](int index) { lines << QStringLiteral("active %1").arg(index); });
        QObject::connect(&session, &ProjectSession::historyCleared, &context, [this] { lines << "history cleared"; });
        QObject::connect(&session, &ProjectSession::edited, &context, [this] { lines << "edited"; });
        QObject::connect(&session, &ProjectSession::dirtyChanged, &context,
                         [this](bool dirty) { lines << (dirty ? "dirty" : "clean"); });
        QObject::connect(&session, &ProjectSession::locationChanged, &context, [this] { lines << "location"; });
        QObject::connect(&session, &ProjectSession::recentProjectsChanged, &context, [this] { lines << "recent"; });
        QObject::connect(&session, &ProjectSession::saved, &context, [this] { lines << "saved"; });
    }

    QStringList lines;

private:
    QObject context;
};

} // namespace

TEST_F(ProjectSessionTest, OpensEditsAndSavesWithoutAWidget)
{
    ASSERT_TRUE(writeProjectArchive(path("two.scprj"), makeNamedSheetsProject({"A", "B"})));
    const qsizetype widgetsBefore = QApplication::allWidgets().size();

    ProjectSession session;
    SessionCanvas canvas(session);
    session.setViewStateSource([&canvas] { return canvas.unviewedState(); });
    QString error;
    ASSERT_TRUE(session.open(path("two.scprj"), nullptr, &error)) << error.toStdString();
    EXPECT_EQ(canvas.scene()->project(), session.project());
    EXPECT_EQ(session.addSheet("My Sheet"), "My_Sheet");
    EXPECT_TRUE(session.switchToSheet(0));
    session.undoStack()->push(new FakeCommand(session.project(), 2, 12.7));
    EXPECT_TRUE(session.isDirty());
    ASSERT_TRUE(session.saveAs(path("copy.scprj"), &error)) << error.toStdString();
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(session.projectPath(), path("copy.scprj"));

    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);

    ProjectSession reopened;
    ASSERT_TRUE(reopened.open(path("copy.scprj"), nullptr, &error)) << error.toStdString();
    QStringList names;
    for (const SheetEntry& sheet : reopened.project()->sheets)
        names << sheet.name;
    EXPECT_EQ(names, QStringList({"A", "B", "My_Sheet"}));
    EXPECT_NEAR(reopened.project()->components.first().xy.x(), session.project()->components.first().xy.x(), 1e-6);
}

TEST_F(ProjectSessionTest, ViewsHearOfANewDocumentBeforeTheOldOneGoes)
{
    ASSERT_TRUE(writeProjectArchive(path("p.scprj"), makeNamedSheetsProject({"A"})));
    ProjectSession session;
    session.adopt(std::make_unique<Project>());
    SignalLog log(session);
    QString error;

    // Each row: what was done before the open, and what the views are told during it.
    const struct
    {
        const char* what;
        bool withHistory;
        QStringList expected;
    } rows[] = {
        {"no history", false, {"about: old still there", "sheets", "replaced", "clean", "recent", "location"}},
        {"with history",
         true,
         {"about: old still there", "sheets", "replaced", "history cleared", "clean", "clean", "recent", "location"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.withHistory)
            session.undoStack()->push(new FakeCommand(session.project(), 2, 12.7));
        log.lines.clear();
        ASSERT_TRUE(session.open(path("p.scprj"), nullptr, &error)) << error.toStdString();
        EXPECT_EQ(log.lines, row.expected);
        EXPECT_EQ(session.undoStack()->count(), 0);
    }

    // A failed open tells nobody anything and keeps the document.
    ASSERT_TRUE(writeFileBytes(path("junk.scprj"), "not a zip"));
    const Project* before = session.project();
    log.lines.clear();
    EXPECT_FALSE(session.open(path("junk.scprj"), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(session.project(), before);
    EXPECT_EQ(session.projectPath(), path("p.scprj"));
}

// A move re-syncs the parts it moved and the wires of their nets; an undo re-syncs what the
// undone command touched; a command that only shares a move's id re-syncs everything.
TEST_F(ProjectSessionTest, AMoveReSyncsWhatItTouched)
{
    ProjectSession session;
    SessionCanvas canvas(session);
    auto project = std::make_unique<Project>();
    for (const QPointF& xy : {QPointF(254, 254), QPointF(762, 254)}) {
        Component c;
        c.refdes = QStringLiteral("R%1").arg(project->components.size() + 1);
        // A class without a symbol: the pins stay where the test puts them.
        c.cls = QStringLiteral("unmapped");
        c.xy = xy;
        ComponentPin pin;
        pin.number = QStringLiteral("1");
        pin.wireXy = xy + QPointF(0, 38.1);
        pin.net = QStringLiteral("N1");
        c.pins.append(pin);
        project->components.append(c);
    }
    Net net;
    net.name = QStringLiteral("N1");
    net.segments = {{QPointF(254, 292.1), QPointF(762, 292.1)}};
    net.pins = {{QStringLiteral("R1"), QStringLiteral("1")}, {QStringLiteral("R2"), QStringLiteral("1")}};
    project->nets.append(net);
    session.adopt(std::move(project));
    Project* p = session.project();

    const auto itemPos = [&canvas](int index) {
        for (QGraphicsItem* item : canvas.scene()->items()) {
            if (auto* c = dynamic_cast<ComponentItem*>(item); c && c->componentIndex() == index)
                return c->pos();
        }
        return QPointF(-1, -1);
    };
    const auto wirePoints = [&canvas] {
        for (QGraphicsItem* item : canvas.scene()->items()) {
            if (auto* w = dynamic_cast<WireItem*>(item))
                return w->polyline();
        }
        return QList<QPointF>();
    };

    session.undoStack()->push(new MoveCmd(p, {1}, {QPointF(762, 254)}, {QPointF(889, 254)}));
    EXPECT_EQ(session.movedComponents(), QList<int>({1}));
    EXPECT_EQ(itemPos(1), QPointF(889, 254));
    EXPECT_EQ(itemPos(0), QPointF(254, 254));
    EXPECT_EQ(wirePoints(), p->nets.first().segments.first());
    EXPECT_NE(wirePoints().last(), QPointF(762, 292.1));

    session.undoStack()->push(new FakeCommand(p, 50));
    session.undoStack()->undo();
    EXPECT_TRUE(session.movedComponents().isEmpty());
    session.undoStack()->undo();
    EXPECT_EQ(session.movedComponents(), QList<int>({1}));
    EXPECT_EQ(itemPos(1), QPointF(762, 254));
    EXPECT_EQ(wirePoints(), p->nets.first().segments.first());

    session.undoStack()->push(new FakeCommand(p, MoveCmd::Id, 12.7));
    EXPECT_TRUE(session.movedComponents().isEmpty());
    EXPECT_EQ(itemPos(0), QPointF(254 + 12.7, 254));
}

// Symbols are fitted to a document by the session, as part of loading it and when the library
// changes (an edit, when the drawing moves); the canvas only shows what it is given.
TEST_F(ProjectSessionTest, TheSessionFitsSymbolsAndTheCanvasOnlyReads)
{
    // A resistor whose pin 1 was seen 5.9 units off its symbol, with a wire ending there.
    const auto offSymbol = [] {
        auto project = std::make_unique<Project>();
        Component r;
        r.refdes = QStringLiteral("R1");
        r.cls = QStringLiteral("resistor");
        r.symbolRef = QStringLiteral("Device:R");
        r.xy = QPointF(254, 254);
        for (const auto& [number, y] : {std::pair{"1", 210.0}, std::pair{"2", 292.1}}) {
            ComponentPin pin;
            pin.number = QString::fromLatin1(number);
            pin.wireXy = QPointF(254, y);
            pin.net = QStringLiteral("N%1").arg(number);
            r.pins.append(pin);
        }
        project->components.append(r);
        Net n1;
        n1.name = QStringLiteral("N1");
        n1.pins = {{QStringLiteral("R1"), QStringLiteral("1")}};
        n1.segments = {{QPointF(254, 210), QPointF(254, 127)}};
        project->nets.append(n1);
        return project;
    };

    ProjectSession session;
    SessionCanvas canvas(session);
    session.adopt(offSymbol());
    const Project* p = session.project();
    const Component& r1 = p->components.first();
    ASSERT_EQ(r1.pins.size(), 2);
    // Pin 1 sits 3.81 mm above the part's position, and the wire's end went with it.
    EXPECT_EQ(r1.pins.at(0).wireXy, r1.xy + QPointF(0, -38.1));
    EXPECT_EQ(p->nets.first().segments.first().first(), r1.pins.at(0).wireXy);
    EXPECT_FALSE(session.isDirty());

    // Rebuilding the canvas changes nothing in the document it shows.
    Project drawn = *offSymbol();
    const Project before = drawn;
    canvas.scene()->rebuildFromProject(&drawn);
    EXPECT_EQ(drawn.components, before.components);
    EXPECT_EQ(drawn.nets, before.nets);
    canvas.scene()->rebuildFromProject(session.project());

    // A library change fits the sheet again: nothing moved, nothing is dirty; a pin the library
    // now has elsewhere moves, with its wire, as an unsaved change.
    session.symbolsChanged();
    EXPECT_FALSE(session.isDirty());
    session.project()->components.first().pins.first().wireXy += QPointF(0, -5.9);
    session.symbolsChanged();
    EXPECT_TRUE(session.isDirty());
    EXPECT_EQ(session.project()->components.first().pins.first().wireXy, r1.xy + QPointF(0, -38.1));
}
