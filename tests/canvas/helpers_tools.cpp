/*
 * Drives canvas tools through real widget events and builds two symbols for them. Scene positions
 * become viewport pixels, and the events go to the view. Commands reaching the undo stack come
 * back through its index signal, which refreshes the scene. A test loads a project, picks a tool,
 * sends input, then inspects the project, the stack or the rebuild count.
 */
#include "helpers_tools.h"
#include "symbolbuilders.h"

#include "canvas/tool.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tooltest {

CanvasRig::CanvasRig()
    : view(std::make_unique<SchematicView>())
{
    scene.setUndoStack(&stack);
    // Geometry-only commands re-sync the items, everything else rebuilds, as in the window.
    QObject::connect(&stack, &QUndoStack::indexChanged, &scene, [this](int index) {
        // The index counts applied commands, so the top one sits at index - 1. At index 0 there is
        // none, and id -1 leads to a full rebuild.
        const QUndoCommand* cmd = index > 0 ? stack.command(index - 1) : nullptr;
        const int id = cmd ? cmd->id() : -1;
        if (id == 1 || id == 3 || id == 4 || id == 26 || id == 28) {
            scene.syncItemGeometry();
        } else {
            ++rebuilds;
            scene.refreshKeepingSelection();
        }
    });
    // Without scroll bars the viewport keeps its size whatever the scene holds, so the scene rect
    // set below stays matched to it.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setScene(&scene);
    view->resize(900, 700);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // One viewport pixel per scene unit, the origin at the viewport's top-left corner.
    view->setSceneRect(QRectF(QPointF(0, 0), QSizeF(view->viewport()->size())));
    // Test coordinates rely on this mapping; a scaled or scrolled view fails here first.
    EXPECT_EQ(view->mapToScene(QPoint(37, 51)), QPointF(37, 51));
}

CanvasRig::~CanvasRig()
{
    // Detaches the tool while scene and view both exist, then drops the view before its scene.
    scene.setTool(nullptr);
    view.reset();
}

void CanvasRig::load(const Project& p)
{
    // The scene points at the rig's own copy, so edits show up in project, not in the caller's p.
    project = p;
    scene.rebuildFromProject(&project);
}

void CanvasRig::use(Tool* tool)
{
    scene.setTool(tool);
}

QPoint CanvasRig::at(const QPointF& scenePos) const
{
    return view->mapFromScene(scenePos);
}

void CanvasRig::press(const QPointF& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    held |= button;
    QTest::mousePress(view->viewport(), button, mods, at(p));
}

void CanvasRig::move(const QPointF& p)
{
    // QTest's move carries no buttons; the event is built so that drags see the held button.
    QMouseEvent ev(QEvent::MouseMove, QPointF(at(p)), view->viewport()->mapToGlobal(QPointF(at(p))), Qt::NoButton, held,
                   Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &ev);
}

void CanvasRig::release(const QPointF& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    // Only this button is cleared; a second one still down stays in later moves.
    held &= ~Qt::MouseButtons(button);
    QTest::mouseRelease(view->viewport(), button, mods, at(p));
}

void CanvasRig::click(const QPointF& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    press(p, button, mods);
    release(p, button, mods);
}

void CanvasRig::drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers mods)
{
    press(from, Qt::LeftButton, mods);
    // From (0, 0) to (40, 0) the moves land on x = 10, 20, 30 and 40, so the release adds no
    // distance. The modifiers go with the press and release only.
    for (int i = 1; i <= 4; ++i)
        move(from + (to - from) * (i / 4.0));
    release(to, Qt::LeftButton, mods);
}

void CanvasRig::key(Qt::Key k, Qt::KeyboardModifiers mods)
{
    view->setFocus();
    QTest::keyClick(view.get(), k, mods);
}

int CanvasRig::lastCommandId() const
{
    const int index = stack.index();
    return index > 0 ? stack.command(index - 1)->id() : -1;
}

SymbolPin symbolPin(const char* number, const char* name, double x, double y, int angle, double length)
{
    return makeSymbolPin(QString::fromUtf8(number), QString::fromUtf8(name), x, y, angle, length);
}

namespace { } // namespace

SymbolDef dualOpAmpSymbol()
{
    SymbolDef s;
    s.libId = QStringLiteral("Amplifier_Operational:LM358");
    s.name = QStringLiteral("LM358");
    s.unitCount = 2;
    SymbolUnit a;
    a.unit = 1;
    a.primitives = {rectanglePrimitive(-5.08, -5.08, 5.08, 5.08)};
    a.pins = {symbolPin("1", "~", 7.62, 0, 180), symbolPin("2", "-", -7.62, -2.54, 0),
              symbolPin("3", "+", -7.62, 2.54, 0)};
    // The second unit shares the first one's body; only its number and pins change.
    SymbolUnit b = a;
    b.unit = 2;
    b.pins = {symbolPin("7", "~", 7.62, 0, 180), symbolPin("6", "-", -7.62, -2.54, 0),
              symbolPin("5", "+", -7.62, 2.54, 0)};
    s.units = {a, b};
    s.pins = a.pins + b.pins;
    s.primitives = a.primitives;
    setSymbolField(s, QStringLiteral("Reference"), QStringLiteral("U"));
    setSymbolField(s, QStringLiteral("Value"), QStringLiteral("LM358"));
    return s;
}

SymbolDef resistorSymbol()
{
    SymbolDef s;
    s.libId = QStringLiteral("Device:R");
    s.name = QStringLiteral("R");
    s.primitives = {rectanglePrimitive(-1.016, -2.54, 1.016, 2.54)};
    // Each pin starts 7.62 from the origin and is 5.08 long, so it ends on the body edge at 2.54.
    s.pins = {symbolPin("1", "~", 0, 7.62, 270, 5.08), symbolPin("2", "~", 0, -7.62, 90, 5.08)};
    setSymbolField(s, QStringLiteral("Reference"), QStringLiteral("R"));
    setSymbolField(s, QStringLiteral("Value"), QStringLiteral("R"));
    return s;
}

} // namespace tooltest
