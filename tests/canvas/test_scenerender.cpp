// Renders whole sheets of real KiCad symbols and checks that bodies are visible and that pins
// sit on their wire ends.

#include "canvas/componentitem.h"
#include "canvas/displayflags.h"
#include "canvas/schematicscene.h"
#include "canvas/wireitem.h"

#include "helpers_canvas.h"

#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// One placed unit of a symbol. A refdes may repeat: U1 appears three times in the first case, with
// units 1, 2 and 3.
struct Placement
{
    const char* refdes;
    const char* cls;
    const char* libId;
    int unit;
    QPointF xy;
    int rotation;
    bool mirrored = false;
};

// One parameter of the render test, chosen by its index in renderCases(). The name also goes into
// the test's name and the picture's file name, so it must be unique and hold just letters, digits
// or underscores.
struct RenderCase
{
    const char* name;
    QStringList files; // libraries to load, all must exist
    QList<Placement> parts;
};

// The suite is instantiated over a fixed range of indices, so a new case also needs a wider range.
// Positions must stay inside the 1700 by 1000 view, with one row above and one below y = 500 for
// the close-ups.
QList<RenderCase> renderCases()
{
    const QString sys = QStringLiteral("/usr/share/kicad/symbols/");
    const QString shipped = QStringLiteral(KELVORA_SOURCE_DIR "/config/symbols/");
    return {
        {"kicad",
         {sys + "Device.kicad_sym", sys + "Amplifier_Operational.kicad_sym"},
         {
             {"R1", "resistor", "Device:R", 1, {300, 300}, 0},
             {"R2", "resistor", "Device:R", 1, {300, 700}, 90},
             {"C1", "capacitor", "Device:C", 1, {600, 300}, 0},
             {"Q1", "npn", "Device:Q_NPN_BCE", 1, {900, 300}, 0},
             {"U1", "opamp", "Amplifier_Operational:LM358", 1, {1300, 300}, 0},
             {"U1", "opamp", "Amplifier_Operational:LM358", 2, {1300, 700}, 0},
             {"U1", "opamp", "Amplifier_Operational:LM358", 3, {900, 700}, 0},
         }},
        {"shipped",
         {shipped + "Device.kicad_sym"},
         {
             {"R1", "resistor", "Device:R", 1, {300, 300}, 0},
             {"C1", "capacitor", "Device:C", 1, {600, 300}, 270},
             {"Q1", "npn", "Device:Q_NPN_BCE", 1, {900, 300}, 0},
             {"U1", "opamp", "Device:Opamp", 1, {1300, 300}, 0},
             {"D1", "diode-uni", "Device:D", 1, {300, 700}, 0},
             {"L1", "inductor", "Device:L", 1, {600, 700}, 90},
         }},
        // Every orientation of an op-amp and a transistor: pins on wire ends, texts readable.
        {"orientations",
         {sys + "Device.kicad_sym", sys + "Amplifier_Operational.kicad_sym"},
         {
             {"U1", "opamp", "Amplifier_Operational:LM358", 1, {200, 250}, 0},
             {"U2", "opamp", "Amplifier_Operational:LM358", 1, {600, 250}, 90},
             {"U3", "opamp", "Amplifier_Operational:LM358", 1, {1000, 250}, 180},
             {"U4", "opamp", "Amplifier_Operational:LM358", 1, {1400, 250}, 270},
             {"U5", "opamp", "Amplifier_Operational:LM358", 1, {200, 750}, 0, true},
             {"U6", "opamp", "Amplifier_Operational:LM358", 1, {600, 750}, 90, true},
             {"U7", "opamp", "Amplifier_Operational:LM358", 1, {1000, 750}, 180, true},
             {"U8", "opamp", "Amplifier_Operational:LM358", 1, {1400, 750}, 270, true},
         }},
    };
}

// A sheet where every pin of every placed unit has a short wire leaving it outwards.
Project buildProject(const SymbolLibrary& lib, const QList<Placement>& parts)
{
    Project p;
    for (const Placement& pl : parts) {
        const SymbolDef* def = lib.find(QString::fromUtf8(pl.libId));
        Component c = makeComponent(QString::fromUtf8(pl.refdes), QString::fromUtf8(pl.cls), pl.xy);
        c.symbolRef = QString::fromUtf8(pl.libId);
        c.unit = pl.unit;
        c.rotation = pl.rotation;
        c.mirrored = pl.mirrored;
        c.value = def ? def->name : QString();
        for (const SymbolPin& sp : def->pinsForUnit(pl.unit, 1)) {
            ComponentPin pin;
            pin.number = sp.number;
            pin.wireXy = symbolPinScenePos(pl.xy, pl.rotation, pl.mirrored, QPointF(sp.x, sp.y));
            // Already fitted: the fit keeps the orientation and only re-places pins.
            pin.detectedWireXy = pin.wireXy;
            pin.hasDetectedWireXy = true;
            // The unit keeps the nets of a repeated refdes apart; pin 1 of R1 gets N_R1_1_1. The
            // render test later finds the net again by this name.
            pin.net = QStringLiteral("N_%1_%2_%3").arg(c.refdes).arg(pl.unit).arg(sp.number);
            const double a = qDegreesToRadians(double(sp.angle));
            // A symbol pin's angle points from its wire end towards the body, with y upwards.
            // Negating both parts turns it outwards, and flipping y for the scene makes the sine
            // positive again: angle 0 gives (-50, 0), to the left, and 270 gives (0, -50),
            // upwards. The part's own turn and flip are applied after that.
            const QPointF outward =
                layoutTransform(pl.rotation, pl.mirrored).map(QPointF(-std::cos(a), std::sin(a)) * 50.0);
            Net net = makeNet(pin.net, {{pin.wireXy, pin.wireXy + outward}}, {{c.refdes, pin.number}});
            if (sp.number == QLatin1String("1")) {
                // A labelled net with a branch: a label at the wire's first point, a
                // junction where the branch leaves the middle of the wire.
                const QPointF middle = pin.wireXy + outward / 2;
                // The branch is the wire's direction turned a quarter and shortened to 0.6 * 50 =
                // 30 units. Starting on the middle of the wire, it makes exactly one junction.
                net.segments.append({middle, middle + QPointF(-outward.y(), outward.x()) * 0.6});
                net.showLabel = true;
                net.labelGlobal = c.refdes.endsWith(QLatin1Char('2'));
                net.labelPos = pin.wireXy + outward + QPointF(5, -5);
            }
            if (c.refdes == QLatin1String("C1") && sp.number == QLatin1String("2")) {
                // No wire at all: the net's name is written next to the pin instead.
                net.segments.clear();
                net.showLabel = true;
            }
            p.nets.append(net);
            c.pins.append(pin);
        }
        p.components.append(c);
    }
    return p;
}

// Body rectangle of each component item in image pixels.
QList<QRect> bodyRectsInImage(SchematicScene& scene, const QRectF& view, double scale)
{
    // Each rectangle is kept with its component index because scene.items() returns stacking
    // order, not project order.
    QList<QPair<int, QRect>> rects;
    for (QGraphicsItem* it : scene.items()) {
        if (it->type() != ComponentItem::Type)
            continue;
        auto* c = static_cast<ComponentItem*>(it);
        const QRectF body = layoutTransform(c->rotation(), c->isMirrored())
                                .mapRect(symbolBoundsInScene(c->symbol(), c->bodyRect(), c->unit(), c->bodyStyle()))
                                .translated(c->pos());
        const QRectF px((body.left() - view.left()) * scale, (body.top() - view.top()) * scale, body.width() * scale,
                        body.height() * scale);
        rects.append({c->componentIndex(), px.toAlignedRect()});
    }
    // After sorting, rects[i] belongs to parts[i], which the pixel comparison relies on.
    std::sort(rects.begin(), rects.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QRect> out;
    for (const auto& r : rects)
        out.append(r.second);
    return out;
}

// Renders only the component bodies (no pins, wires, labels or pin texts).
QImage renderBodies(SchematicScene& scene, const QRectF& view, double scale)
{
    // The flags live outside the scene, so they are copied here and put back at the end; otherwise
    // the full picture rendered later would be drawn with them off.
    CanvasDisplayFlags saved = canvasDisplayFlags();
    canvasDisplayFlags() = {false, false, false, false};
    QList<QGraphicsItem*> hidden;
    for (QGraphicsItem* it : scene.items()) {
        // Only items visible now are hidden and remembered, so one that was already hidden is not
        // switched on afterwards.
        if (it->type() != ComponentItem::Type && it->isVisible()) {
            it->setVisible(false);
            hidden.append(it);
        }
    }
    const QImage img = renderScene(scene, view, scale);
    for (QGraphicsItem* it : hidden)
        it->setVisible(true);
    canvasDisplayFlags() = saved;
    return img;
}

class SceneRender : public ::testing::TestWithParam<int>
{ };

// Checks a case in two ways. Geometry first: each pin dot, its wire's first point and the drawn
// symbol pin must coincide. Then pixels: the bodies are rendered with the full library and again
// with one stripped of its primitives, and the difference must show strokes beyond the pins.
TEST_P(SceneRender, BodiesAreVisibleAndPinsSitOnWireEnds)
{
    // Copied, because the list is a temporary that is gone after this statement.
    const RenderCase rc = renderCases().at(GetParam());
    for (const QString& f : rc.files) {
        if (!QFileInfo::exists(f))
            GTEST_SKIP() << "symbol library not installed: " << f.toStdString();
    }
    SymbolLibrary lib;
    for (const QString& f : rc.files) {
        QString error;
        ASSERT_TRUE(lib.loadFile(f, &error)) << error.toStdString();
    }
    for (const Placement& pl : rc.parts)
        ASSERT_NE(lib.find(QString::fromUtf8(pl.libId)), nullptr) << pl.libId;

    Project project = buildProject(lib, rc.parts);
    SchematicScene scene;
    scene.setLibrary(&lib);
    scene.rebuildFromProject(&project);
    EXPECT_EQ(scene.boundCount(), rc.parts.size());
    // buildProject gives just the pins numbered 1 a branch, so their number is the expected dot
    // count; a unit without such a pin adds none.
    int ones = 0;
    for (const Placement& pl : rc.parts) {
        for (const SymbolPin& sp : lib.find(QString::fromUtf8(pl.libId))->pinsForUnit(pl.unit, 1))
            ones += sp.number == QLatin1String("1") ? 1 : 0;
    }
    EXPECT_EQ(scene.junctionCount(), ones);

    // Every pin dot lies on its wire's end and on the symbol pin drawn by its component.
    QList<ComponentItem*> comps;
    for (QGraphicsItem* it : scene.items()) {
        if (it->type() == ComponentItem::Type)
            comps.append(static_cast<ComponentItem*>(it));
    }
    int pinsChecked = 0;
    for (ComponentItem* c : comps) {
        for (const PinOffset& pin : c->pinOffsets()) {
            const QPointF dot = c->pos() + pin.offset;
            const std::string what = (c->refdes() + QLatin1Char('.') + pin.number).toStdString();
            bool onWireEnd = false;
            for (QGraphicsItem* w : scene.items(dot)) {
                if (w->type() != WireItem::Type)
                    continue;
                const QPainterPath& path = static_cast<WireItem*>(w)->path;
                // The first path point is where buildProject put the pin. Branches start at the
                // wire's middle, 25 units away, so they cannot pass for the pin's wire.
                onWireEnd |= QLineF(path.elementAt(0), dot).length() < 1e-6;
            }
            const int netIndex = project.indexOfNet(pin.net);
            if (netIndex >= 0 && !project.nets[netIndex].segments.isEmpty()) {
                EXPECT_TRUE(onWireEnd) << what;
            }
            QPointF drawn;
            ASSERT_TRUE(c->pinScenePos(pin.number, &drawn));
            EXPECT_LT(QLineF(drawn, dot).length(), 1e-6) << what;
            ++pinsChecked;
        }
    }
    // Guards against loops that ran over nothing: seven parts must yield more than 14 pins.
    EXPECT_GT(pinsChecked, 2 * rc.parts.size());

    // Dark strokes inside every body, well beyond what the pins alone give.
    const QRectF view(0, 0, 1700, 1000);
    const double scale = 1.0;
    const QImage bodies = renderBodies(scene, view, scale);
    const QList<QRect> rects = bodyRectsInImage(scene, view, scale);
    ASSERT_EQ(rects.size(), rc.parts.size());

    // A copy, so that stripping it leaves the full library intact.
    SymbolLibrary pinsOnly = lib;
    for (const Placement& pl : rc.parts) {
        SymbolDef* def = pinsOnly.findForEdit(QString::fromUtf8(pl.libId));
        def->primitives.clear();
        // Primitives sit both on the symbol and on its units; leaving either would put body
        // strokes into the baseline.
        for (SymbolUnit& u : def->units)
            u.primitives.clear();
    }
    // Built from the full library so the pins land at the same places; just the library the scene
    // draws from differs.
    Project bare = buildProject(lib, rc.parts);
    SchematicScene bareScene;
    bareScene.setLibrary(&pinsOnly);
    bareScene.rebuildFromProject(&bare);
    const QImage baseline = renderBodies(bareScene, view, scale);

    for (int i = 0; i < rects.size(); ++i) {
        // Both counts use the rectangle from the full sheet, so pin strokes cancel out and the
        // remainder comes from the body.
        const int withBody = darkPixels(bodies, rects[i], 120);
        const int pinsAlone = darkPixels(baseline, rects[i], 120);
        const SymbolDef* def = lib.find(QString::fromUtf8(rc.parts[i].libId));
        if (def->primitivesForUnit(rc.parts[i].unit, 1).isEmpty()) {
            // A pins-only unit (an op-amp's power unit) has no body to show.
            EXPECT_GT(withBody, 20) << rc.parts[i].refdes << " unit " << rc.parts[i].unit;
            continue;
        }
        EXPECT_GT(withBody - pinsAlone, 40)
            << rc.parts[i].refdes << " unit " << rc.parts[i].unit << ": " << withBody << " vs " << pinsAlone;
    }

    // One full picture for a human eye: set KELVORA_CANVAS_PNG_DIR to keep it.
    QTemporaryDir tmp;
    // The temporary directory is deleted with its contents when the test ends, so saving is tested
    // either way but the picture stays just when the variable is set.
    const QString dir = qEnvironmentVariableIsSet("KELVORA_CANVAS_PNG_DIR")
        ? qEnvironmentVariable("KELVORA_CANVAS_PNG_DIR")
        : tmp.path();
    const QImage full = renderScene(scene, view, 1.0);
    EXPECT_TRUE(full.save(QDir(dir).filePath(QStringLiteral("scene_%1.png").arg(rc.name))));
    // Close-ups of the two rows, where pin texts can be read.
    if (qEnvironmentVariableIsSet("KELVORA_CANVAS_PNG_DIR")) {
        for (int row = 0; row < 2; ++row) {
            const QImage close = renderScene(scene, QRectF(0, row * 500, 1700, 500), 2.5);
            close.save(QDir(dir).filePath(QStringLiteral("scene_%1_row%2.png").arg(rc.name).arg(row)));
        }
    }
}

// The range is half open, giving 0, 1 and 2, one for each entry of renderCases().
INSTANTIATE_TEST_SUITE_P(Libraries, SceneRender, ::testing::Range(0, 3), [](const ::testing::TestParamInfo<int>& info) {
    return std::string(renderCases().at(info.param).name);
});

TEST(SceneRender, TransparentStrokeColourMeansTheDefault)
{
    // KiCad writes "(color 0 0 0 0)" for the default colour; the stroke must still show.
    SymbolDef sym;
    SymbolPrimitive box;
    box.kind = SymbolPrimitive::Rectangle;
    // Two opposite corners, in millimetres with y upwards. At 10 scene units per millimetre the
    // box spans 70 to 130 around the part at (100, 100).
    box.points = {QPointF(-3, 3), QPointF(3, -3)};
    box.strokeColour = QColor(0, 0, 0, 0);
    box.strokeColourSet = true;
    // About 2.54 pixels wide here, so the 50 rows checked below hold roughly 127 stroke pixels;
    // the limit of 80 leaves room for soft edges.
    box.strokeWidth = 0.254;
    sym.primitives = {box};
    SymbolLibrary lib;
    lib.insert(QStringLiteral("T:Box"), sym);
    Project p;
    p.components = {makeComponent("X1", "ic", QPointF(100, 100))};
    p.components[0].symbolRef = QStringLiteral("T:Box");
    SchematicScene scene;
    scene.setLibrary(&lib);
    scene.rebuildFromProject(&p);
    const QImage img = renderBodies(scene, QRectF(0, 0, 200, 200), 1.0);
    // The left edge of the box at x = 70.
    EXPECT_GT(darkPixels(img, QRect(68, 75, 5, 50), 120), 80);
}

} // namespace
