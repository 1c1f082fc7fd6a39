#include "helpers_dialogs.h"
#include "helpers_window.h"

#include "canvas/componentitem.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/textannotationitem.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/canvasgesturecontroller.h"
#include "mainwindow/componentclipboard.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "panels/changecomponentdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoStack>

#include <cmath>
#include <memory>

// The selection's edit actions, the canvas context menu and the component clipboard.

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
         {"Rotate &CW", "Rotate CC&W", "&Mirror Horizontal", "Mirror &Vertical", "&Delete", "Deselect &All", "Sel",
          "Wire", "Place", "Copy to palette", "Change Symbol...", "Open Component"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(wanted))) << wanted;
    EXPECT_TRUE(texts.indexOf("Sel") > texts.indexOf("&Delete"));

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

TEST_F(CanvasEditsTest, BomReferenceSelectsAndCentresTheComponent)
{
    QStringList messages;
    QObject::connect(&window->session(), &ProjectSession::statusMessage,
                     [&](const QString& text, int) { messages.append(text); });
    const struct
    {
        const char* cell;
        QList<int> selected;
    } cases[] = {{"R2", {1}}, {"C1;R1", {2}}, {"R1  x2", {0}}};
    for (const auto& c : cases) {
        window->canvasGestures().showBomReference(QString::fromLatin1(c.cell));
        EXPECT_EQ(window->scene()->selectedComponentIndices(), c.selected) << c.cell;
        EXPECT_NEAR(window->view()->currentScale(), 1.5, 1e-9) << c.cell;
    }
    EXPECT_TRUE(messages.isEmpty());
    window->canvasGestures().showBomReference(QStringLiteral("Q9"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), "BOM: refdes 'Q9' not found on canvas");
}
