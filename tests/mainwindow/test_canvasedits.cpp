#include "helpers_dialogs.h"
#include "helpers_window.h"
#include "io/helpers_kicad.h"

#include "canvas/componentitem.h"
#include "canvas/netlabelitem.h"
#include "canvas/renamenetcmd.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/textannotationitem.h"
#include "canvas/wiretool.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/canvasgesturecontroller.h"
#include "mainwindow/componentclipboard.h"
#include "mainwindow/mainwindow.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/changecomponentdialog.h"
#include "panels/propertydock.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>

#include <cmath>
#include <memory>

// The selection's edit actions, the canvas context menu, the component clipboard and the
// double-click gestures on pins, wires and net labels.

namespace {

class CanvasEditsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        auto project = std::make_unique<Project>();
        // R1 and R2 25.4 units apart, C1 further right, and one text annotation.
        for (const auto& [ref, cls, value, x] :
             {std::tuple{"R1", "resistor", "10k", 254.0}, std::tuple{"R2", "resistor", "1k", 279.4},
              std::tuple{"C1", "capacitor", "100n", 762.0}}) {
            Component c;
            c.refdes = QString::fromLatin1(ref);
            c.cls = QString::fromLatin1(cls);
            c.value = QString::fromLatin1(value);
            c.xy = QPointF(x, 254);
            project->components.append(c);
        }
        project->textAnnotations.append({500.0, 600.0, QStringLiteral("note"), 0, 2.54});
        window->session().adopt(std::move(project));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    Project* project() const { return window->session().project(); }
    QUndoStack* stack() const { return window->session().undoStack(); }

    void selectOnly(const QStringList& refdeses)
    {
        window->scene()->clearSelection();
        for (QGraphicsItem* item : window->scene()->items()) {
            if (item->type() != ComponentItem::Type)
                continue;
            const int index = static_cast<ComponentItem*>(item)->componentIndex();
            if (refdeses.contains(project()->components.at(index).refdes))
                item->setSelected(true);
        }
    }

    QStringList references() const
    {
        QStringList refs;
        for (const Component& c : project()->components)
            refs.append(c.refdes);
        return refs;
    }

    static QStringList entryTexts(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* a : menu->actions())
            texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
};

} // namespace

TEST_F(CanvasEditsTest, CopyAndPastePlacesFreshReferencesAtTheCursorInOneStep)
{
    selectOnly({"R1", "R2"});
    window->actions().action(ActionId::Copy)->trigger();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat(ComponentClipboard::MimeType));
    const QJsonArray copied = QJsonDocument::fromJson(data->data(ComponentClipboard::MimeType)).array();
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied.at(0).toObject().value("cls").toString(), "resistor");
    EXPECT_EQ(copied.at(1).toObject().value("refval").toString(), "1k");

    window->onCursorMoved(QPointF(1000.3, 500.7));
    const int before = stack()->count();
    window->actions().action(ActionId::Paste)->trigger();
    ASSERT_EQ(stack()->count(), before + 1);
    EXPECT_EQ(stack()->command(before)->text(), "Paste components");
    ASSERT_EQ(project()->components.size(), 5);
    const Component& r3 = project()->components.at(3);
    const Component& r4 = project()->components.at(4);
    EXPECT_EQ(r3.refdes, "R3");
    EXPECT_EQ(r4.refdes, "R4");
    EXPECT_EQ(r4.value, "1k");
    // The first lands on the grid point nearest the cursor, its pins on the grid too; the second
    // keeps its offset to it.
    const double step = window->scene()->gridStep();
    EXPECT_EQ(r3.xy, QPointF(std::round(1000.3 / step) * step, std::round(500.7 / step) * step));
    EXPECT_NEAR(r4.xy.x() - r3.xy.x(), 25.4, 1e-9);
    EXPECT_NEAR(r4.xy.y() - r3.xy.y(), 0.0, 1e-9);
    for (const Component* c : {&r3, &r4}) {
        for (const ComponentPin& pin : c->pins) {
            EXPECT_NEAR(std::remainder(pin.wireXy.x(), step), 0.0, 1e-6) << c->refdes.toStdString();
            EXPECT_NEAR(std::remainder(pin.wireXy.y(), step), 0.0, 1e-6) << c->refdes.toStdString();
        }
    }

    window->actions().action(ActionId::Paste)->trigger();
    EXPECT_EQ(references(), (QStringList{"R1", "R2", "C1", "R3", "R4", "R5", "R6"}));
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(references(), (QStringList{"R1", "R2", "C1"}));
}

// Ctrl+C on two capacitors, Ctrl+V: each copy carries its part's own data, wherever the part
// keeps it (C6 on a stock symbol under its per-instance key, C7 under its own part number), not
// its class and value's generic line.
TEST_F(CanvasEditsTest, PastedPartsKeepTheirOwnData)
{
    const SymbolLibrary& library = *window->session().library();
    auto sheet = std::make_unique<Project>();
    BomMeta generic;
    generic.description = QStringLiteral("Unpolarized capacitor");
    sheet->bomMeta.insert(QStringLiteral("capacitor|100n"), generic);
    struct Part
    {
        const char* reference;
        const char* ownMpn;
        const char* mpn;
        const char* manufacturer;
        double x;
    };
    const Part parts[] = {{"C6", "C-C6", "CL10B104KO8NNNC", "Samsung", 254.0},
                          {"C7", "GRM188R71C104KA01D", "GRM188R71C104KA01D", "Murata", 508.0}};
    for (const Part& part : parts) {
        Component c = placedComponent(library, QStringLiteral("Device:C"), QString::fromLatin1(part.reference),
                                      {part.x, 254.0}, 0, false, QStringLiteral("capacitor"));
        c.value = QStringLiteral("100n");
        c.ownMpn = QString::fromLatin1(part.ownMpn);
        c.mpnField = QStringLiteral("Manf#");
        c.extraFields = {{QStringLiteral("LCSC#"), QStringLiteral("C1591-") + c.refdes}};
        BomMeta own;
        own.mpn = QString::fromLatin1(part.mpn);
        own.footprint = QStringLiteral("Capacitor_SMD:C_0603_1608Metric");
        own.description = QStringLiteral("CAP CER 0.1UF 16V X7R 0603 ") + c.refdes;
        own.datasheet = QStringLiteral("https://example.com/") + c.refdes + QStringLiteral(".pdf");
        own.manufacturerId = QString::fromLatin1(part.manufacturer);
        sheet->bomMeta.insert(c.ownMpn, own);
        sheet->components.append(c);
    }
    window->session().adopt(std::move(sheet));
    const Project original = *project();

    // Picked with the mouse, copied and pasted with the keys.
    SchematicView* view = window->view();
    view->zoomCenteredOn(QPointF(381, 254), 2.0);
    QWidget* viewport = view->viewport();
    const auto bodyOf = [&](int index) {
        for (QGraphicsItem* item : window->scene()->items()) {
            if (item->type() == ComponentItem::Type && static_cast<ComponentItem*>(item)->componentIndex() == index)
                return view->mapFromScene(item->sceneBoundingRect().center());
        }
        ADD_FAILURE() << "no item for component " << index;
        return QPoint();
    };
    QTest::mouseClick(viewport, Qt::LeftButton, {}, bodyOf(0));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, bodyOf(1));
    ASSERT_EQ(window->scene()->selectedComponentIndices(), (QList<int>{0, 1}));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QTest::mouseMove(viewport, view->mapFromScene(QPointF(381, 508)));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(project()->components.size(), 4);

    for (int i = 0; i < 2; ++i) {
        const Component& from = original.components.at(i);
        const Component& copy = project()->components.at(2 + i);
        SCOPED_TRACE(from.refdes.toStdString() + " pasted as " + copy.refdes.toStdString());
        EXPECT_NE(copy.refdes, from.refdes);
        EXPECT_EQ(copy.symbolRef, from.symbolRef);
        EXPECT_EQ(realComponentMpn(copy, project()->bomMeta), QString::fromLatin1(parts[i].mpn));
        const BomMeta pasted = project()->bomMeta.value(componentBomKey(copy));
        const BomMeta source = original.bomMeta.value(componentBomKey(from));
        EXPECT_EQ(pasted.mpn, source.mpn);
        EXPECT_EQ(pasted.footprint, source.footprint);
        EXPECT_EQ(pasted.description, source.description);
        EXPECT_EQ(pasted.datasheet, source.datasheet);
        EXPECT_EQ(pasted.manufacturerId, source.manufacturerId);
        EXPECT_EQ(copy.extraFields, from.extraFields);
        EXPECT_EQ(copy.mpnField, from.mpnField);
    }
    // A per-instance key names only its part; a part number is shared with the part it came from.
    EXPECT_EQ(project()->components.at(2).ownMpn, QStringLiteral("C-") + project()->components.at(2).refdes);
    EXPECT_EQ(project()->components.at(3).ownMpn, QStringLiteral("GRM188R71C104KA01D"));
    // The originals and their entries are as they were; one undo takes the paste back.
    EXPECT_EQ(project()->bomMeta.value(QStringLiteral("C-C6")), original.bomMeta.value(QStringLiteral("C-C6")));
    stack()->undo();
    EXPECT_EQ(project()->components, original.components);
    EXPECT_EQ(project()->bomMeta, original.bomMeta);
}

// R3 picked with the mouse, Delete, Ctrl+S: the saved project's nets name no pin of R3, the net
// R3 shared keeps the others' pins, and its net of its own stays as a wire delete leaves one.
TEST_F(CanvasEditsTest, ADeletedPartLeavesTheNetsOfTheSavedProject)
{
    const SymbolLibrary& library = *window->session().library();
    auto sheet = std::make_unique<Project>();
    for (const auto& [ref, x] : {std::pair{"R1", 254.0}, {"R2", 508.0}, {"R3", 762.0}})
        sheet->components.append(placedComponent(library, QStringLiteral("Device:R"), QString::fromLatin1(ref),
                                                 {x, 254.0}, 0, false, QStringLiteral("resistor")));
    const auto at = [&sheet](const char* ref, const char* pin) { return pinPoint(*sheet, ref, pin); };
    addNet(*sheet, "MID", {{"R1", "2"}, {"R2", "1"}, {"R3", "1"}},
           {{at("R1", "2"), at("R2", "1")}, {at("R2", "1"), at("R3", "1")}})
        .userNamed = true;
    addNet(*sheet, "Net-(R3-2)", {{"R3", "2"}});
    const QString path = isolated->root() + QStringLiteral("/deleted.scprj");
    window->session().adopt(std::move(sheet), path);

    SchematicView* view = window->view();
    view->zoomCenteredOn(QPointF(762, 254), 2.0);
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == ComponentItem::Type && static_cast<ComponentItem*>(item)->componentIndex() == 2)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->mapFromScene(item->sceneBoundingRect().center()));
    }
    ASSERT_EQ(window->scene()->selectedComponentIndices(), QList<int>{2});
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(references(), (QStringList{"R1", "R2"}));
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(window->session().isDirty());

    QString error;
    ASSERT_TRUE(window->openProject(path, &error)) << error.toStdString();
    for (const Net& net : std::as_const(project()->nets)) {
        for (const auto& entry : net.pins)
            EXPECT_NE(entry.first, QStringLiteral("R3")) << net.name.toStdString();
    }
    ASSERT_GE(project()->indexOfNet(QStringLiteral("MID")), 0);
    EXPECT_EQ(project()->nets.at(project()->indexOfNet(QStringLiteral("MID"))).pins,
              (QList<QPair<QString, QString>>{{"R1", "2"}, {"R2", "1"}}));
    EXPECT_EQ(project()->nets.size(), 2);
}

TEST_F(CanvasEditsTest, PasteSkipsWhatItCannotPlace)
{
    const auto paste = [&](const QByteArray& bytes, const char* type) {
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(type), bytes);
        QApplication::clipboard()->setMimeData(data);
        return window->componentClipboard().pasteAtCursor();
    };
    const char* ours = ComponentClipboard::MimeType;
    EXPECT_EQ(paste("[{\"cls\":\"resistor\",\"libId\":\"Device:R\"}]", "text/plain"), 0);
    EXPECT_EQ(paste("not json", ours), 0);
    EXPECT_EQ(paste("{\"cls\":\"resistor\"}", ours), 0);
    // Nothing placeable: no empty step, no dirty document.
    window->markDocumentClean();
    const int before = window->session().undoStack()->count();
    EXPECT_EQ(paste("[{\"cls\":\"resistor\",\"libId\":\"Nowhere:X\"}]", ours), 0);
    EXPECT_EQ(window->session().undoStack()->count(), before);
    EXPECT_FALSE(window->session().isDirty());
    // Unknown symbol and empty lib id skipped, the rest placed; odd rotations read as 0.
    EXPECT_EQ(paste("[{\"cls\":\"resistor\",\"libId\":\"Nowhere:X\"},{\"cls\":\"resistor\",\"libId\":\"\"},"
                    "{\"cls\":\"resistor\",\"libId\":\"Device:R\",\"rotation\":12.5,\"mirrored\":\"yes\"}]",
                    ours),
              1);
    EXPECT_EQ(project()->components.last().rotation, 0);
    EXPECT_FALSE(project()->components.last().mirrored);
    // Nothing selected: copy leaves the clipboard alone.
    QApplication::clipboard()->setText(QStringLiteral("plain"));
    window->scene()->clearSelection();
    window->componentClipboard().copySelection();
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(ours));
}

TEST_F(CanvasEditsTest, DeletingComponentsAndTextsIsOneUndoStep)
{
    selectOnly({"R2"});
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == TextAnnotationItem::Type)
            item->setSelected(true);
    }
    const QList<Component> components = project()->components;
    const QList<TextAnnotation> texts = project()->textAnnotations;
    window->actions().action(ActionId::Delete)->trigger();
    EXPECT_EQ(references(), (QStringList{"R1", "C1"}));
    EXPECT_TRUE(project()->textAnnotations.isEmpty());
    EXPECT_EQ(stack()->command(stack()->count() - 1)->text(), "Delete selection");

    stack()->undo();
    EXPECT_EQ(project()->components, components);
    EXPECT_EQ(project()->textAnnotations, texts);
    // The canvas shows them again.
    int textItems = 0;
    for (QGraphicsItem* item : window->scene()->items())
        textItems += item->type() == TextAnnotationItem::Type ? 1 : 0;
    EXPECT_EQ(textItems, 1);
}

TEST_F(CanvasEditsTest, RotateMirrorAndDeselectActOnTheSelection)
{
    selectOnly({"R1", "C1"});
    window->actions().action(ActionId::RotateCw)->trigger();
    EXPECT_EQ(project()->components.at(0).rotation % 360, 90);
    EXPECT_EQ(project()->components.at(2).rotation % 360, 90);
    EXPECT_EQ(project()->components.at(1).rotation, 0);
    window->actions().action(ActionId::RotateCcw)->trigger();
    EXPECT_EQ(((project()->components.at(0).rotation % 360) + 360) % 360, 0);
    window->actions().action(ActionId::MirrorH)->trigger();
    EXPECT_TRUE(project()->components.at(0).mirrored);
    EXPECT_EQ(stack()->count(), 3);

    window->actions().action(ActionId::DeselectAll)->trigger();
    EXPECT_TRUE(window->scene()->selectedComponentIndices().isEmpty());
    EXPECT_FALSE(window->actions().action(ActionId::RotateCw)->isEnabled());
}

TEST_F(CanvasEditsTest, ContextMenuFollowsWhatIsUnderTheCursor)
{
    CanvasGestureController& gestures = window->canvasGestures();
    // Empty canvas: only the zoom entries.
    std::unique_ptr<QMenu> empty(gestures.buildContextMenu(QPointF(-5000, -5000)));
    ASSERT_TRUE(empty);
    EXPECT_EQ(entryTexts(empty.get()), (QStringList{"Zoom 100%", "Zoom to Fit", "-", "Zoom 50%", "Zoom 200%"}));

    // On a pin's dot, a little off its centre: the label entries for the pin's net come first.
    ComponentPin pin;
    pin.number = QStringLiteral("1");
    pin.net = QStringLiteral("SIG");
    pin.wireXy = QPointF(762, 300);
    project()->components[2].pins.append(pin);
    window->scene()->syncItemGeometry();
    std::unique_ptr<QMenu> onPin(gestures.buildContextMenu(pin.wireXy + QPointF(3, -3)));
    ASSERT_TRUE(onPin);
    EXPECT_EQ(entryTexts(onPin.get()).mid(0, 3), (QStringList{"Add &net label", "Add &global label", "-"}));

    // On a selected component: the edit entries, the tools, undo and redo, then its own entries.
    selectOnly({"R1"});
    ComponentItem* r1 = nullptr;
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == ComponentItem::Type && static_cast<ComponentItem*>(item)->componentIndex() == 0)
            r1 = static_cast<ComponentItem*>(item);
    }
    ASSERT_NE(r1, nullptr);
    std::unique_ptr<QMenu> onPart(gestures.buildContextMenu(r1->sceneBoundingRect().center()));
    ASSERT_TRUE(onPart);
    const QStringList texts = entryTexts(onPart.get());
    for (const char* wanted :
         {"Rotate &CW", "Rotate CC&W", "&Mirror Horizontal", "Mirror &Vertical", "&Delete", "Deselect &All",
          "Select Tool", "Wire Tool", "Place Tool", "Copy to palette", "Change Symbol...", "Open Component"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(wanted))) << wanted;
    EXPECT_TRUE(texts.indexOf("Select Tool") > texts.indexOf("&Delete"));

    // Change Symbol... offers the library's symbols and puts the chosen one on the part.
    const QString before = project()->components.at(0).symbolRef;
    QString chosen;
    DialogAnswerer answers;
    answers.then([&chosen, before](QWidget* dialog) {
        auto* tree = dialog->findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QString libId = (*it)->data(0, ChangeComponentDialog::LibIdRole).toString();
            if (!libId.isEmpty() && libId != before) {
                chosen = libId;
                tree->setCurrentItem(*it);
                emit tree->itemActivated(*it, 0);
                return;
            }
        }
    });
    for (QAction* a : onPart->actions()) {
        if (a->text() == "Change Symbol...")
            a->trigger();
    }
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_EQ(project()->components.at(0).symbolRef, chosen);

    // "Zoom 200%" does what it says.
    for (QAction* a : empty->actions()) {
        if (a->text() == "Zoom 200%")
            a->trigger();
    }
    EXPECT_NEAR(window->view()->currentScale(), 2.0, 1e-9);
}

// A BOM row selects its part and brings it into sight; the zoom stays the user's, and a part
// wholly in sight already does not move the view.
TEST_F(CanvasEditsTest, BomReferenceSelectsAndShowsTheComponent)
{
    QStringList messages;
    QObject::connect(&window->session(), &ProjectSession::statusMessage,
                     [&](const QString& text, int) { messages.append(text); });
    const struct
    {
        const char* cell;
        QList<int> selected;
    } cases[] = {{"R2", {1}}, {"C1;R1", {2}}, {"R1  x2", {0}}};
    const auto inSight = [this](int index) {
        QRectF part;
        for (QGraphicsItem* item : window->scene()->items()) {
            if (item->type() == ComponentItem::Type && static_cast<ComponentItem*>(item)->componentIndex() == index)
                part = item->sceneBoundingRect();
        }
        const QGraphicsView* view = window->view();
        return view->mapToScene(view->viewport()->rect()).boundingRect().contains(part.center());
    };
    window->view()->zoomCenteredOn(QPointF(-20000, -20000), 3.0); // far from every part
    const double zoom = window->view()->currentScale();
    for (const auto& c : cases) {
        window->canvasGestures().showBomReference(QString::fromLatin1(c.cell));
        EXPECT_EQ(window->scene()->selectedComponentIndices(), c.selected) << c.cell;
        EXPECT_NEAR(window->view()->currentScale(), zoom, 1e-9) << c.cell;
        EXPECT_TRUE(inSight(c.selected.first())) << c.cell;
    }
    const QPointF centre = window->view()->mapToScene(window->view()->viewport()->rect().center());
    window->canvasGestures().showBomReference(QStringLiteral("R1"));
    EXPECT_EQ(window->view()->mapToScene(window->view()->viewport()->rect().center()), centre);
    EXPECT_TRUE(messages.isEmpty());
    window->canvasGestures().showBomReference(QStringLiteral("Q9"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), "BOM: refdes 'Q9' not found on canvas");
}

// ---- Gestures on pins, wires and net labels ---------------------------------------------------

namespace {

// R1 and C1 (two-pin parts on the library's symbols) and X1 (a part of a class without a symbol,
// its pins off its small body) with pin 1 of each on net "SIG", and a bare 0-to-100 wire of net
// "N1" on the 12.7-unit grid, away from the parts. Gestures are made with
// real mouse events on the view, zoomed in so that a pixel is a quarter of a scene unit.
class CanvasGesturesTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
        Project* p = project();
        Component x1 = p->components.at(0);
        x1.refdes = QStringLiteral("X1");
        x1.cls = QStringLiteral("mystery");
        x1.symbolRef.clear();
        x1.xy = QPointF(508, 508);
        x1.rawBbox = QRectF(498, 498, 20, 20);
        x1.pins[0].wireXy = QPointF(457.2, 508);
        x1.pins[1].wireXy = QPointF(558.8, 508);
        p->components.append(x1);
        for (Component& c : p->components)
            c.pins[0].net = QStringLiteral("SIG");
        Net sig;
        sig.name = QStringLiteral("SIG");
        sig.pins = {{QStringLiteral("R1"), QStringLiteral("1")},
                    {QStringLiteral("C1"), QStringLiteral("1")},
                    {QStringLiteral("X1"), QStringLiteral("1")}};
        Net n1;
        n1.name = QStringLiteral("N1");
        n1.segments = {{QPointF(0, 0), QPointF(100, 0)}};
        p->nets = {sig, n1};
        window->session().adopt(std::make_unique<Project>(*p));
        window->chooseGridMm(1.27);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NEAR(window->scene()->gridStep(), 12.7, 1e-9);
        ASSERT_GE(project()->indexOfNet(QStringLiteral("N1")), 0);
        ASSERT_GE(project()->indexOfNet(QStringLiteral("SIG")), 0);
    }

    Project* project() const { return window->session().project(); }
    QUndoStack* stack() const { return window->session().undoStack(); }
    const Net& net(const char* name) const { return project()->nets.at(project()->indexOfNet(QLatin1String(name))); }
    WireTool* wireTool() const { return window->wireTool(); }
    bool wireToolActive() const
    {
        return window->scene()->tool() == wireTool() && window->actions().action(ActionId::WireTool)->isChecked() &&
            window->statusField(MainWindow::StatusField::Tool)->text() == "Tool: Wire";
    }

    // A real double-click at a scene point, the view first centred on it at four times its size.
    void doubleClickAt(const QPointF& scenePos)
    {
        window->view()->zoomCenteredOn(scenePos, 4.0);
        QWidget* viewport = window->view()->viewport();
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, window->view()->mapFromScene(scenePos));
    }

    ComponentItem* itemOf(int componentIndex) const
    {
        for (QGraphicsItem* item : window->scene()->items()) {
            if (item->type() == ComponentItem::Type &&
                static_cast<ComponentItem*>(item)->componentIndex() == componentIndex)
                return static_cast<ComponentItem*>(item);
        }
        return nullptr;
    }

    void backToSelectTool()
    {
        window->actions().action(ActionId::SelectTool)->trigger();
        window->scene()->clearSelection();
    }
};

} // namespace

// A double-click 5 units beside the middle of the 0-to-100 wire starts a wire from the grid point
// (50.8, 0) on it, adding no undo step; only a run drawn from there puts that point into the wire,
// with the run, as one step. 9 units away does nothing, whether it comes from the canvas or
// straight to the controller.
TEST_F(CanvasGesturesTest, DoubleClickBesideAWireBranchesItOnTheGrid)
{
    const QList<QPointF> wire = net("N1").segments.at(0);
    const int before = stack()->count();
    doubleClickAt(QPointF(50, 9));
    window->canvasGestures().onDoubleClickedOnWireMidway(QStringLiteral("N1"), 0, QPointF(50, 9));
    window->canvasGestures().onDoubleClickedOnWireMidway(QStringLiteral("N1"), 0, QPointF(-5, 0)); // beyond an end
    window->canvasGestures().onDoubleClickedOnWireMidway(QStringLiteral("N1"), 1, QPointF(50, 5)); // no such run
    window->canvasGestures().onDoubleClickedOnWireMidway(QStringLiteral("NONE"), 0, QPointF(50, 5));
    EXPECT_EQ(stack()->count(), before);
    EXPECT_EQ(net("N1").segments.at(0), wire);
    EXPECT_FALSE(wireToolActive());

    // Started and given up: the wire, the document and the history are as they were.
    window->markDocumentClean();
    doubleClickAt(QPointF(50, 5));
    EXPECT_TRUE(wireToolActive());
    ASSERT_TRUE(wireTool()->isDrawing());
    EXPECT_EQ(wireTool()->runNetName(), "N1");
    ASSERT_FALSE(wireTool()->runPoints().isEmpty());
    EXPECT_NEAR(wireTool()->runPoints().first().x(), 50.8, 1e-9);
    EXPECT_EQ(wireTool()->runPoints().first().y(), 0.0);
    EXPECT_EQ(stack()->count(), before);
    EXPECT_EQ(net("N1").segments.at(0), wire);
    QTest::keyClick(window->view(), Qt::Key_Escape);
    EXPECT_FALSE(wireTool()->isDrawing());
    EXPECT_EQ(stack()->count(), before);
    EXPECT_EQ(net("N1").segments.at(0), wire);
    EXPECT_FALSE(window->session().isDirty());

    // Drawn down to (50.8, 50.8) and ended with a double-click: one step holds the point and the run.
    backToSelectTool();
    doubleClickAt(QPointF(50, 5));
    ASSERT_TRUE(wireTool()->isDrawing());
    QTest::mouseClick(window->view()->viewport(), Qt::LeftButton, {},
                      window->view()->mapFromScene(QPointF(50.8, 50.8)));
    QTest::keyClick(window->view(), Qt::Key_Return);
    ASSERT_EQ(stack()->count(), before + 1);
    EXPECT_EQ(stack()->text(before), "Branch wire on net N1");
    // The net, named again after the edit, is the one holding the old wire.
    const auto holder = std::find_if(project()->nets.cbegin(), project()->nets.cend(), [](const Net& n) {
        return !n.segments.isEmpty() && n.segments.first().first() == QPointF(0, 0);
    });
    ASSERT_NE(holder, project()->nets.cend());
    const QList<QPointF> branched = holder->segments.at(0);
    ASSERT_EQ(branched.size(), 3);
    EXPECT_EQ(branched.at(0), QPointF(0, 0));
    EXPECT_NEAR(branched.at(1).x(), 50.8, 1e-9);
    EXPECT_EQ(branched.at(1).y(), 0.0);
    EXPECT_EQ(branched.at(2), QPointF(100, 0));
    ASSERT_EQ(holder->segments.size(), 2);
    EXPECT_EQ(holder->segments.at(1).first(), branched.at(1));

    backToSelectTool();
    stack()->undo();
    EXPECT_EQ(net("N1").segments, QList<QList<QPointF>>{wire});
}

// A double-click on a pin of a part that is not selected (off the part's body, which opens the
// part instead), or on a bare wire end, starts a wire from exactly that point on its net.
TEST_F(CanvasGesturesTest, DoubleClickOnAPinOrAWireEndStartsAWireThere)
{
    const ComponentPin pin = project()->components.at(2).pins.at(0);
    ASSERT_FALSE(itemOf(2)->contains(itemOf(2)->mapFromScene(pin.wireXy)));
    const struct
    {
        const char* what;
        QPointF at;
        const char* net;
    } cases[] = {{"X1 pin 1", pin.wireXy, "SIG"}, {"wire end", QPointF(100, 0), "N1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backToSelectTool();
        const int before = stack()->count();
        doubleClickAt(c.at);
        EXPECT_TRUE(wireToolActive());
        ASSERT_TRUE(wireTool()->isDrawing());
        EXPECT_EQ(wireTool()->runNetName(), QLatin1String(c.net));
        ASSERT_FALSE(wireTool()->runPoints().isEmpty());
        EXPECT_EQ(wireTool()->runPoints().first(), c.at);
        EXPECT_EQ(stack()->count(), before);
    }
}

// A double-click on a pin of the selected part shows that pin: the part stays selected alone,
// the view zooms to 2.5 on the pin, the properties panel opens its Pins tab on the pin's row.
// The panel's pin table leads to the same place; rows beyond the pins fall back to the part.
TEST_F(CanvasGesturesTest, PinOfTheSelectedPartZoomsOntoThePin)
{
    ComponentItem* r1 = itemOf(0);
    ASSERT_NE(r1, nullptr);
    r1->setSelected(true);
    const Component& c = project()->components.at(0);
    const QPointF pin2 = c.pins.at(1).wireXy;
    doubleClickAt(pin2);

    const auto centre = [this] {
        SchematicView* view = window->view();
        return view->mapToScene(view->viewport()->rect().center());
    };
    EXPECT_NEAR(window->view()->currentScale(), 2.5, 1e-9);
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), "Zoom: 250%");
    QPointF expected;
    ASSERT_TRUE(itemOf(0)->pinScenePos(c.pins.at(1).number, &expected));
    EXPECT_NEAR(centre().x(), expected.x(), 1.0);
    EXPECT_NEAR(centre().y(), expected.y(), 1.0);
    EXPECT_EQ(window->scene()->selectedComponentIndices(), QList<int>{0});
    EXPECT_FALSE(wireToolActive());
    auto* tabs = window->propertyDock()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Pins");
    auto* table = window->propertyDock()->findChild<QTableWidget*>("pinTable");
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->currentRow(), 0);
    EXPECT_EQ(table->item(table->currentRow(), 0)->text(), c.pins.at(1).number);

    // From the pin table, with C1 selected instead: C1's pin 1.
    backToSelectTool();
    window->view()->zoomCenteredOn(QPointF(0, 0), 1.0);
    itemOf(1)->setSelected(true);
    window->propertyDock()->refresh();
    window->propertyDock()->buildPages();
    table->setCurrentCell(0, 1);
    QPointF c1pin;
    ASSERT_TRUE(itemOf(1)->pinScenePos(project()->components.at(1).pins.at(0).number, &c1pin));
    EXPECT_NEAR(window->view()->currentScale(), 2.5, 1e-9);
    EXPECT_NEAR(centre().x(), c1pin.x(), 1.0);
    EXPECT_NEAR(centre().y(), c1pin.y(), 1.0);

    // A row the part does not have: its middle; no part: nothing moves and nothing is selected.
    window->view()->zoomCenteredOn(QPointF(0, 0), 1.0);
    window->canvasGestures().zoomToComponentPin(0, 7);
    EXPECT_EQ(window->scene()->selectedComponentIndices(), QList<int>{0});
    EXPECT_NEAR(centre().x(), itemOf(0)->sceneBoundingRect().center().x(), 1.0);
    EXPECT_NEAR(centre().y(), itemOf(0)->sceneBoundingRect().center().y(), 1.0);
    window->view()->zoomCenteredOn(QPointF(0, 0), 1.0);
    window->canvasGestures().zoomToComponentPin(5, 0);
    EXPECT_NEAR(window->view()->currentScale(), 1.0, 1e-9);
    EXPECT_EQ(window->scene()->selectedComponentIndices(), QList<int>{0});
}

// A label added at (0, 0) only shows the label where it was; one added elsewhere also moves it,
// in the same undo step; the context menu's entries add it at the pin. Unknown nets add nothing.
TEST_F(CanvasGesturesTest, AddingANetLabelShowsItAndPlacesItWhereAsked)
{
    CanvasGestureController& gestures = window->canvasGestures();
    const QPointF start = net("SIG").labelPos;
    const struct
    {
        const char* name;
        bool global;
        QPointF at;
        const char* macro;
        int commands; // in the macro
        QPointF labelAt;
    } cases[] = {
        {"SIG", false, QPointF(0, 0), "Add net label", 1, start},
        {" SIG ", true, QPointF(304.8, 127), "Add global label", 2, QPointF(304.8, 127)},
        {"SIG", false, QPointF(304.8, 127), "Add net label", 1, QPointF(304.8, 127)}, // already there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.macro);
        const int before = stack()->count();
        gestures.addNetLabelForNet(QLatin1String(c.name), c.global, c.at);
        ASSERT_EQ(stack()->count(), before + 1);
        EXPECT_EQ(stack()->text(before), QLatin1String(c.macro));
        EXPECT_EQ(stack()->command(before)->childCount(), c.commands);
        EXPECT_TRUE(net("SIG").showLabel);
        EXPECT_EQ(net("SIG").labelGlobal, c.global);
        EXPECT_EQ(net("SIG").labelPos, c.labelAt);
    }
    stack()->undo();
    stack()->undo();
    stack()->undo();
    EXPECT_FALSE(net("SIG").showLabel);
    EXPECT_EQ(net("SIG").labelPos, start);

    const int before = stack()->count();
    for (const char* name : {"", "  ", "NOPE", "sig"})
        gestures.addNetLabelForNet(QLatin1String(name), false, QPointF(10, 10));
    EXPECT_EQ(stack()->count(), before);

    const QPointF pin = project()->components.at(1).pins.at(0).wireXy;
    std::unique_ptr<QMenu> menu(gestures.buildContextMenu(pin));
    ASSERT_TRUE(menu);
    for (QAction* a : menu->actions()) {
        if (a->text() == "Add &global label")
            a->trigger();
    }
    EXPECT_TRUE(net("SIG").showLabel);
    EXPECT_TRUE(net("SIG").labelGlobal);
    EXPECT_EQ(net("SIG").labelPos, pin);
}

// A double-click on a net label asks for the new name, prefilled with the old; only a new,
// non-blank name (trimmed) renames the net, as one undo step.
TEST_F(CanvasGesturesTest, DoubleClickOnANetLabelRenamesTheNet)
{
    window->canvasGestures().addNetLabelForNet(QStringLiteral("SIG"), false, QPointF(304.8, 127));
    ASSERT_TRUE(net("SIG").showLabel);
    QGraphicsItem* label = nullptr;
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == NetLabelItem::Type)
            label = item;
    }
    ASSERT_NE(label, nullptr);
    const QPointF at = label->sceneBoundingRect().center();

    const struct
    {
        const char* answer; // null: cancelled
        const char* expectNet;
    } cases[] = {{nullptr, "SIG"}, {"   ", "SIG"}, {"SIG", "SIG"}, {"  PWR ", "PWR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "(cancel)");
        backToSelectTool();
        const QString current = project()->nets.at(0).name;
        const int before = stack()->count();
        QString prefilled;
        DialogAnswerer answers;
        answers.then([&prefilled, &c](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(input, nullptr);
            prefilled = input->textValue();
            if (!c.answer) {
                input->reject();
                return;
            }
            input->setTextValue(QLatin1String(c.answer));
            input->accept();
        });
        doubleClickAt(at);
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(prefilled, current);
        ASSERT_GE(project()->indexOfNet(QLatin1String(c.expectNet)), 0);
        const bool renamed = QLatin1String(c.expectNet) != current;
        EXPECT_EQ(stack()->count(), before + (renamed ? 1 : 0));
        if (renamed) {
            EXPECT_EQ(stack()->command(before)->id(), RenameNetCmd::Id);
            EXPECT_LT(project()->indexOfNet(current), 0);
        }
    }
}
