#include <cctype>

#include <QFileInfo>

#include <gtest/gtest.h>

#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/pinmatching.h"
#include "symbols/symboldef.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

// Fitting library symbols to placed components: name rules, pin matching, orientation
// recovery on real KiCad symbols, wire-end dragging and the orthogonal wire-point mover.

namespace {

SymbolPin symPin(const char* number, const char* name, double x, double y)
{
    SymbolPin p;
    p.number = QString::fromUtf8(number);
    p.name = QString::fromUtf8(name);
    p.x = x;
    p.y = y;
    return p;
}

ComponentPin compPin(const char* number, const char* name, QPointF wire, const char* net = "")
{
    ComponentPin p;
    p.number = QString::fromUtf8(number);
    p.name = QString::fromUtf8(name);
    p.wireXy = wire;
    p.net = QString::fromUtf8(net);
    return p;
}

SymbolDef twoPinSymbol(const char* libId, const char* name1 = "~", const char* name2 = "~")
{
    SymbolDef s;
    s.libId = QString::fromUtf8(libId);
    s.name = s.libId.section(QLatin1Char(':'), 1);
    s.pins = {symPin("1", name1, 0, 3.81), symPin("2", name2, 0, -3.81)};
    return s;
}

bool near(const QPointF& a, const QPointF& b, double eps = 1e-6)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

std::string str(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()).toStdString();
}

} // namespace

TEST(PinNameRules, NormaliseSchemeAndRole)
{
    const struct
    {
        const char* in;
        const char* out;
    } names[] = {
        {"A_1", "a"},     {"GND_12", "gnd"},  {"_1", "_1"},     {"VCC_", "vcc_"},
        {"K_2a", "k_2a"}, {"  Out  ", "out"}, {"A_B_3", "a_b"}, {"", ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(normalizePinName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    const struct
    {
        const char* cls;
        PinRoleScheme scheme;
    } classes[] = {
        {"transistor", PinRoleScheme::Fet}, {" NMOS ", PinRoleScheme::Fet},    {"mosfet", PinRoleScheme::Fet},
        {"npn", PinRoleScheme::Bjt},        {"BJT", PinRoleScheme::Bjt},       {"led", PinRoleScheme::Diode},
        {"diode-bi", PinRoleScheme::Diode}, {"resistor", PinRoleScheme::None}, {"", PinRoleScheme::None},
    };
    for (const auto& c : classes)
        EXPECT_EQ(pinRoleSchemeForClass(QString::fromUtf8(c.cls)), c.scheme) << c.cls;

    const struct
    {
        const char* name;
        PinRoleScheme scheme;
        const char* role;
    } roles[] = {
        {"g", PinRoleScheme::Fet, "G"},   {"S_1", PinRoleScheme::Fet, "S"}, {"gate", PinRoleScheme::Fet, ""},
        {"b", PinRoleScheme::Fet, ""},    {"E", PinRoleScheme::Bjt, "E"},   {"c", PinRoleScheme::Bjt, "C"},
        {"c", PinRoleScheme::Diode, "K"}, {"K", PinRoleScheme::Diode, "K"}, {"anode", PinRoleScheme::Diode, ""},
        {"A", PinRoleScheme::None, ""},   {"  ", PinRoleScheme::Diode, ""},
    };
    for (const auto& c : roles)
        EXPECT_EQ(canonicalPinRole(QString::fromUtf8(c.name), c.scheme), QString::fromUtf8(c.role)) << c.name;
}

TEST(PinNameRules, PowerPinNames)
{
    const struct
    {
        std::vector<const char*> names;
        bool power;
    } cases[] = {
        {{"VCC", "GND"}, true}, {{" vbus ", "AGND"}, true}, {{"VCC", "~"}, false},
        {{"VCC_1"}, false},     {{"VCC", ""}, false},       {{}, false},
    };
    for (const auto& c : cases) {
        SymbolDef s;
        for (const char* n : c.names)
            s.pins.append(symPin("1", n, 0, 0));
        EXPECT_EQ(s.hasOnlyPowerPinNames(), c.power) << c.names.size();
    }
}

TEST(PinMatching, NumberRoleNameAndTwoPinFallback)
{
    SymbolDef fet;
    fet.pins = {symPin("1", "G", -5, 0), symPin("2", "S", 2.5, -5), symPin("3", "D", 2.5, 5)};
    SymbolDef diode;
    diode.pins = {symPin("1", "A", -3.81, 0), symPin("2", "K", 3.81, 0)};
    SymbolDef named;
    named.pins = {symPin("1", "IN_1", 0, 0), symPin("2", "OUT", 0, 0), symPin("3", "GND", 0, 0)};
    SymbolDef twoPin = twoPinSymbol("X:Y");

    const struct
    {
        const SymbolDef* symbol;
        ComponentPin pin;
        PinRoleScheme scheme;
        int index;
        int count;
        int expected;
    } cases[] = {
        // Numbers beat names: pin "2" named "D" still takes symbol pin "2" (named "S").
        {&fet, compPin("2", "D", {}), PinRoleScheme::Fet, 1, 3, 1},
        // No number match: the role, from the number first, then from the name.
        {&fet, compPin("s", "", {}), PinRoleScheme::Fet, 0, 3, 1},
        {&fet, compPin("9", "D", {}), PinRoleScheme::Fet, 0, 3, 2},
        {&diode, compPin("K", "", {}), PinRoleScheme::Diode, 1, 2, 1},
        {&diode, compPin("C", "", {}), PinRoleScheme::Diode, 0, 2, 1},
        // Without a scheme: normalised number against names and numbers, then the name.
        {&named, compPin("out", "", {}), PinRoleScheme::None, 0, 3, 1},
        {&named, compPin("in", "", {}), PinRoleScheme::None, 0, 3, 0},
        {&named, compPin("", "gnd_2", {}), PinRoleScheme::None, 0, 3, 2},
        // Two pins each side: position decides when nothing else does.
        {&twoPin, compPin("A", "", {}), PinRoleScheme::None, 1, 2, 1},
        {&twoPin, compPin("A", "", {}), PinRoleScheme::None, 1, 3, -1},
        {&named, compPin("7", "x", {}), PinRoleScheme::None, 0, 3, -1},
    };
    int row = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.symbol->matchDetectedPins(c.pin, c.scheme, c.index, c.count), c.expected) << "row " << row;
        ++row;
    }
}

TEST(PinMatching, DiodeClassMatchesByRoleFromNumbers)
{
    SymbolDef d;
    d.pins = {symPin("1", "A", 0, 0), symPin("2", "K", 0, 0)};
    // Reversed order in the component so the two-pin fallback would give the wrong answer.
    const ComponentPin k = compPin("K", "", {});
    const ComponentPin a = compPin("A", "", {});
    const PinRoleScheme scheme = pinRoleSchemeForClass(QStringLiteral("diode-uni"));
    EXPECT_EQ(d.matchDetectedPins(k, scheme, 0, 2), 1);
    EXPECT_EQ(d.matchDetectedPins(a, scheme, 1, 2), 0);
}

TEST(SymbolPinScenePos, MirrorsFirstThenRotates)
{
    const QPointF xy(100, 200);
    const QPointF pin(2.54, 1.27); // mm, y up -> item (25.4, -12.7)
    const struct
    {
        int rotation;
        bool mirrored;
        QPointF expected;
    } cases[] = {
        {0, false, {125.4, 187.3}},   {90, false, {112.7, 225.4}}, {180, false, {74.6, 212.7}},
        {270, false, {87.3, 174.6}},  {0, true, {74.6, 187.3}},    {90, true, {112.7, 174.6}},
        {180, true, {125.4, 212.7}},  {270, true, {87.3, 225.4}},  {-90, false, {87.3, 174.6}},
        {450, false, {112.7, 225.4}},
    };
    for (const auto& c : cases) {
        const QPointF got = symbolPinScenePos(xy, c.rotation, c.mirrored, pin);
        EXPECT_TRUE(near(got, c.expected, 1e-9)) << c.rotation << (c.mirrored ? " mirrored " : " ") << str(got);
        // The item transform is the one the canvas draws with.
        EXPECT_TRUE(near(xy + symbolItemTransform(c.rotation, c.mirrored).map(QPointF(25.4, -12.7)), got, 1e-9));
    }
}

TEST(OrientationScorers, EmptyAndTieRules)
{
    const OrientationGuess none = orientationByPinOffsets({});
    EXPECT_EQ(none.score, -1);
    EXPECT_EQ(orientationByPinDirections({}).score, 0);

    // A vertical two-pin symbol seen vertically: rotation 0, mirror equivalent, earlier kept.
    const QList<OrientationEntry> vertical = {
        {{0, 3.81}, {0, -50}, PinEdge::Top},
        {{0, -3.81}, {0, 50}, PinEdge::Bottom},
    };
    const OrientationGuess g = orientationByPinOffsets(vertical);
    EXPECT_EQ(g.rotation, 0);
    EXPECT_FALSE(g.mirrored);
    EXPECT_EQ(g.score, 2000);
    const OrientationGuess d = orientationByPinDirections(vertical);
    EXPECT_EQ(d.rotation, 0);
    EXPECT_FALSE(d.mirrored);
    EXPECT_EQ(d.score, 2);

    // Zero offsets leave nothing to compare: the offsets give no usable guess, the edges do.
    const QList<OrientationEntry> onlyEdges = {
        {{-5.08, 0}, {0, 0}, PinEdge::Top},
        {{5.08, 0}, {0, 0}, PinEdge::Bottom},
    };
    EXPECT_LE(orientationByPinOffsets(onlyEdges).score, 0);
    const OrientationGuess e = orientationByPinDirections(onlyEdges);
    EXPECT_EQ(e.score, 2);
    EXPECT_EQ(symbolPinScenePos({}, e.rotation, e.mirrored, {-5.08, 0}).y() < 0, true);
}

// Pins stacked on one spot of a symbol (a new symbol whose pins were never spread out) point
// nowhere: the turn comes only from pins at a spot of their own, and none at all without them.
TEST(StackedPins, TellNoTurn)
{
    const QPointF xy(1270, 1016);
    const struct
    {
        const char* name;
        QList<QPointF> symbolPins; // mm, Y up
        int seenRotation;          // how the part lies where its pins were seen
        bool jitter;
        int expected;
    } cases[] = {
        {"all on one spot", {{5.08, 0}, {5.08, 0}, {5.08, 0}}, 0, false, 0},
        {"all on one spot, seen a little apart", {{5.08, 0}, {5.08, 0}, {5.08, 0}}, 0, true, 0},
        {"two stacked, one apart, seen turned", {{5.08, 0}, {5.08, 0}, {-5.08, 0}}, 90, true, 90},
        {"two stacked, one apart, seen upright", {{0, 5.08}, {0, 5.08}, {0, -5.08}}, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolLibrary library;
        SymbolDef symbol;
        symbol.libId = QStringLiteral("T:STACK");
        symbol.name = QStringLiteral("STACK");
        for (int k = 0; k < c.symbolPins.size(); ++k)
            symbol.pins.append(
                symPin(QByteArray::number(k + 1).constData(), "~", c.symbolPins.at(k).x(), c.symbolPins.at(k).y()));
        library.insert(symbol.libId, symbol);

        Project project;
        Component comp;
        comp.refdes = QStringLiteral("U1");
        comp.cls = QStringLiteral("ic");
        comp.symbolRef = symbol.libId;
        comp.xy = xy;
        for (int k = 0; k < c.symbolPins.size(); ++k) {
            QPointF seen = symbolPinScenePos(xy, c.seenRotation, false, c.symbolPins.at(k));
            // Seen a little apart, as a drawing or a snap leaves them: once read as a turn.
            if (c.jitter && k > 0)
                seen += QPointF(0, -1.0);
            comp.pins.append(compPin(QByteArray::number(k + 1).constData(), "", seen));
        }
        project.components.append(comp);
        applySymbolFit(project, &library, 8.0);
        EXPECT_EQ(project.components.first().rotation, c.expected);
        EXPECT_FALSE(project.components.first().mirrored);
    }
}

// Every real symbol in every orientation: place pins and wires, forget the orientation, fit,
// and the pins must come back onto their wire ends.
struct RecoveryCase
{
    const char* file; // absolute, or relative to the source tree
    const char* libId;
    const char* cls;
};

class FitRecovery : public ::testing::TestWithParam<RecoveryCase>
{ };

TEST_P(FitRecovery, AllEightOrientations)
{
    const RecoveryCase& rc = GetParam();
    QString path = QString::fromUtf8(rc.file);
    if (!path.startsWith(QLatin1Char('/')))
        path = QStringLiteral(KELVORA_SOURCE_DIR "/") + path;
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "KiCad symbol library not installed: " << path.toStdString();

    SymbolLibrary library;
    QString error;
    ASSERT_TRUE(library.loadFile(path, &error)) << error.toStdString();
    const SymbolDef* symbol = library.find(QString::fromUtf8(rc.libId));
    ASSERT_NE(symbol, nullptr) << rc.libId;
    ASSERT_GE(symbol->pins.size(), 2);

    const QPointF xy(1270, 1016);
    auto placed = [&](int rotation, bool mirrored) {
        QList<QPointF> points;
        for (const SymbolPin& sp : symbol->pins)
            points.append(symbolPinScenePos(xy, rotation, mirrored, QPointF(sp.x, sp.y)));
        return points;
    };
    auto samePlacement = [](const QList<QPointF>& a, const QList<QPointF>& b) {
        for (int k = 0; k < a.size(); ++k) {
            if (!near(a.at(k), b.at(k), 1e-6))
                return false;
        }
        return true;
    };

    for (int rotation = 0; rotation < 360; rotation += 90) {
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(std::string(rc.libId) + " rot " + std::to_string(rotation) + (mirrored ? " mirrored" : ""));
            const QList<QPointF> truth = placed(rotation, mirrored);

            Project project;
            Component comp;
            comp.cls = QString::fromUtf8(rc.cls);
            comp.symbolRef = QString::fromUtf8(rc.libId);
            comp.refdes = QStringLiteral("U1");
            comp.xy = xy;
            for (int k = 0; k < symbol->pins.size(); ++k) {
                const QString netName = QStringLiteral("N%1").arg(k);
                ComponentPin pin;
                pin.number = symbol->pins.at(k).number;
                pin.net = netName;
                // Detection is a little off the true pin point, within the wire-end tolerance
                // and balanced so that a two-pin part's midpoint stays put.
                pin.wireXy = truth.at(k) + (k % 2 ? QPointF(2.0, -1.5) : QPointF(-2.0, 1.5));
                comp.pins.append(pin);
                Net net;
                net.name = netName;
                // The wire runs away from the body, starting where the pin was seen.
                const QPointF out = truth.at(k) - xy;
                const QPointF far = truth.at(k) + out * (100.0 / std::max(1.0, std::hypot(out.x(), out.y())));
                net.segments.append({pin.wireXy, QPointF(far.x(), pin.wireXy.y())});
                net.pins.append({comp.refdes, pin.number});
                project.nets.append(net);
            }
            project.components.append(comp);

            const SymbolFitCounts counts = applySymbolFit(project, &library, 8.0);
            EXPECT_EQ(counts.fitted, 1);
            EXPECT_EQ(counts.pinsPlaced, symbol->pins.size());

            const Component& fitted = project.components.first();
            EXPECT_TRUE(samePlacement(placed(fitted.rotation, fitted.mirrored), truth))
                << "recovered rot " << fitted.rotation << (fitted.mirrored ? " mirrored" : "");
            // A symbol with a distinct look in every orientation gets exactly the one placed.
            int equivalents = 0;
            for (int r = 0; r < 360; r += 90) {
                for (const bool m : {false, true})
                    equivalents += samePlacement(placed(r, m), truth) ? 1 : 0;
            }
            if (equivalents == 1) {
                EXPECT_EQ(fitted.rotation, rotation);
                EXPECT_EQ(fitted.mirrored, mirrored);
            }
            for (int k = 0; k < fitted.pins.size(); ++k) {
                const ComponentPin& pin = fitted.pins.at(k);
                EXPECT_TRUE(near(pin.wireXy, truth.at(k), 1e-6)) << "pin " << k << " at " << str(pin.wireXy);
                EXPECT_TRUE(pin.hasDetectedWireXy);
                const QList<QPointF>& wire = project.nets.at(k).segments.first();
                EXPECT_TRUE(near(wire.first(), pin.wireXy, 1e-9)) << "pin " << k << " wire " << str(wire.first());
                // Still orthogonal after the drag.
                for (int p = 1; p < wire.size(); ++p) {
                    EXPECT_TRUE(std::abs(wire[p].x() - wire[p - 1].x()) < 1e-9 ||
                                std::abs(wire[p].y() - wire[p - 1].y()) < 1e-9);
                }
            }

            // A second fit keeps everything where the first one put it.
            const Project afterFirst = project;
            const SymbolFitCounts again = applySymbolFit(project, &library, 8.0);
            EXPECT_EQ(again.endsSnapped, 0);
            EXPECT_TRUE(project == afterFirst);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealSymbols, FitRecovery,
    ::testing::Values(RecoveryCase{"/usr/share/kicad/symbols/Device.kicad_sym", "Device:R", "resistor"},
                      RecoveryCase{"/usr/share/kicad/symbols/Device.kicad_sym", "Device:C", "capacitor"},
                      RecoveryCase{"/usr/share/kicad/symbols/Device.kicad_sym", "Device:Q_NPN_BCE", "npn"},
                      RecoveryCase{"/usr/share/kicad/symbols/Device.kicad_sym", "Device:D", "diode-uni"},
                      RecoveryCase{"/usr/share/kicad/symbols/Device.kicad_sym", "Device:Q_NMOS_GSD", "nmos"},
                      RecoveryCase{"/usr/share/kicad/symbols/Amplifier_Operational.kicad_sym",
                                   "Amplifier_Operational:LM358", "opamp"},
                      RecoveryCase{"config/symbols/Device.kicad_sym", "Device:R", "resistor"},
                      RecoveryCase{"config/symbols/Device.kicad_sym", "Device:C", "capacitor"},
                      RecoveryCase{"config/symbols/Device.kicad_sym", "Device:LED", "led"},
                      RecoveryCase{"config/symbols/Device.kicad_sym", "Device:Q_NPN_BCE", "npn"},
                      RecoveryCase{"config/symbols/Device.kicad_sym", "Device:Q_PMOS_GSD", "pmos"},
                      RecoveryCase{"config/symbols/Device.kicad_sym", "Device:Opamp", "opamp"},
                      RecoveryCase{"config/symbols/Device.kicad_sym", "Device:R_Potentiometer", "potentiometer"}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) {
        std::string name = std::string(info.param.file).rfind("config/", 0) == 0 ? "Shipped_" : "KiCad_";
        for (const char* p = info.param.libId; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

namespace {

// A library with one vertical two-pin symbol and a two-rail symbol, and a project with a
// two-pin component seen at (100, 50) and (100, 150).
class FitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library.insert(QStringLiteral("T:R"), twoPinSymbol("T:R"));
        library.insert(QStringLiteral("T:P"), twoPinSymbol("T:P", "VCC", "GND"));
        project.components.append(resistor(QStringLiteral("T:R"), {100, 50}, {100, 150}));
    }

    static Component resistor(const QString& libId, QPointF a, QPointF b)
    {
        Component c;
        c.refdes = QStringLiteral("R1");
        c.cls = QStringLiteral("resistor");
        c.symbolRef = libId;
        c.xy = QPointF(0, 0);
        c.pins = {compPin("1", "", a, "A"), compPin("2", "", b, "B")};
        return c;
    }

    void addWire(const char* net, QList<QPointF> points)
    {
        Net n;
        n.name = QString::fromUtf8(net);
        n.segments.append(points);
        project.nets.append(n);
    }

    SymbolLibrary library;
    Project project;
};

} // namespace

TEST_F(FitFixture, TwoPinComponentCentresAndDragsNearEndsOnly)
{
    addWire("A", {{100, 50}, {100, 0}});
    addWire("B", {{100, 159}, {100, 300}}); // 9 units from the pin: beyond the tolerance
    const SymbolFitCounts counts = applySymbolFit(project, &library, 8.0);
    EXPECT_EQ(counts.fitted, 1);
    EXPECT_EQ(counts.pinsPlaced, 2);
    EXPECT_EQ(counts.endsSnapped, 1);
    EXPECT_EQ(counts.elbowsInserted, 0);

    const Component& c = project.components.first();
    EXPECT_EQ(c.rotation, 0);
    EXPECT_FALSE(c.mirrored);
    EXPECT_TRUE(near(c.xy, {100, 100}));
    EXPECT_TRUE(near(c.pins.at(0).wireXy, {100, 61.9}));
    EXPECT_TRUE(near(c.pins.at(1).wireXy, {100, 138.1}));
    EXPECT_TRUE(near(c.pins.at(0).detectedWireXy, {100, 50}));
    EXPECT_TRUE(near(project.nets.at(0).segments.first().first(), {100, 61.9}));
    EXPECT_TRUE(near(project.nets.at(1).segments.first().first(), {100, 159}));
    EXPECT_FALSE(project.dirty);

    const Project once = project;
    const SymbolFitCounts again = applySymbolFit(project, &library, 8.0);
    EXPECT_EQ(again.endsSnapped, 0);
    EXPECT_TRUE(project == once);
}

// An open sheet shares its lists with the sheet's stored copy. A fit works on the sheet's own
// list as on an unshared one and leaves the stored copy as it was; a fit that changes nothing
// copies nothing.
TEST_F(FitFixture, SharedListIsCopiedOnlyWhenTheFitChangesIt)
{
    addWire("A", {{100, 50}, {100, 0}});
    Project alone = project;
    applySymbolFit(alone, &library, 8.0);

    const QList<Component> stored = project.components;
    const QList<Net> storedNets = project.nets;
    applySymbolFit(project, &library, 8.0);
    EXPECT_TRUE(project.components == alone.components);
    EXPECT_TRUE(project.nets == alone.nets);
    EXPECT_TRUE(stored.first().pins.first().wireXy == QPointF(100, 50));
    EXPECT_FALSE(stored.first().pins.first().hasDetectedWireXy);
    EXPECT_TRUE(storedNets.first().segments.first().first() == QPointF(100, 50));

    const QList<Component> fitted = project.components;
    const QList<Net> fittedNets = project.nets;
    applySymbolFit(project, &library, 8.0);
    EXPECT_TRUE(project.components.isSharedWith(fitted));
    EXPECT_TRUE(project.components.first().pins.isSharedWith(fitted.first().pins));
    EXPECT_TRUE(project.nets.isSharedWith(fittedNets));
}

// A part read from a schematic file has its pins exactly where its symbol puts them: the fit
// keeps its placement, though its origin is off its pins' centre (a connector drawn beside its
// pins) or its turn is one of several its pins allow (a resistor mirrored).
TEST_F(FitFixture, PartsWhosePinsAlreadyFitStayPut)
{
    SymbolDef connector;
    connector.libId = QStringLiteral("T:CONN_2");
    connector.name = QStringLiteral("CONN_2");
    connector.pins = {symPin("1", "P1", -8.89, 2.54), symPin("2", "PM", -8.89, -2.54)};
    library.insert(connector.libId, connector);
    const struct
    {
        const char* libId;
        QPointF at;
        int rotation;
        bool mirrored;
    } cases[] = {
        {"T:CONN_2", {1270, 1104.9}, 180, false},
        {"T:CONN_2", {419.1, 533.4}, 0, true},
        {"T:R", {609.6, 2159}, 90, true},
        {"T:R", {609.6, 2159}, 180, false},
    };
    for (const auto& c : cases) {
        const SymbolDef* symbol = library.find(QString::fromLatin1(c.libId));
        ASSERT_NE(symbol, nullptr);
        Component part = resistor(QString::fromLatin1(c.libId), {}, {});
        part.xy = c.at;
        part.rotation = c.rotation;
        part.mirrored = c.mirrored;
        for (int k = 0; k < 2; ++k) {
            const SymbolPin& sp = symbol->pins.at(k);
            part.pins[k].wireXy = symbolPinScenePos(c.at, c.rotation, c.mirrored, QPointF(sp.x, sp.y));
        }
        project.components = {part};
        applySymbolFit(project, &library, 8.0);
        const Component& fitted = project.components.first();
        EXPECT_TRUE(near(fitted.xy, c.at)) << c.libId << " " << str(fitted.xy);
        EXPECT_EQ(fitted.rotation, c.rotation) << c.libId;
        EXPECT_EQ(fitted.mirrored, c.mirrored) << c.libId;
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(near(fitted.pins.at(k).wireXy, part.pins.at(k).wireXy)) << c.libId;
    }
}

// A two-pin symbol whose origin lies off the middle of its pins (one made from a drawing's pins):
// its pins go onto the part's pins seen a little off where it would put them, and a second fit
// leaves the part where the first put it.
TEST_F(FitFixture, TwoPinSymbolOffItsOriginLandsOnThePins)
{
    SymbolDef source;
    source.libId = QStringLiteral("T:V");
    source.name = QStringLiteral("V");
    source.pins = {symPin("1", "+", 0, -6.4), symPin("2", "-", 0, -38.4)};
    library.insert(source.libId, source);
    // Where the part's pins were read: on the 1.27 mm grid, up to 0.3 mm from the symbol's.
    project.components = {resistor(source.libId, {254, 381}, {254, 698.5})};
    applySymbolFit(project, &library, 8.0);
    const Component once = project.components.first();
    EXPECT_TRUE(near(once.xy, {254, 317.5})) << str(once.xy);
    for (int k = 0; k < 2; ++k) {
        const QPointF seen = k == 0 ? QPointF(254, 381) : QPointF(254, 698.5);
        EXPECT_LE(QLineF(once.pins.at(k).wireXy, seen).length(), 3.5) << str(once.pins.at(k).wireXy);
    }
    applySymbolFit(project, &library, 8.0);
    EXPECT_TRUE(near(project.components.first().xy, once.xy)) << str(project.components.first().xy);
}

TEST_F(FitFixture, LookupAndSkipRules)
{
    ClassToSymbol::setSymbolForClass(QStringLiteral("fitclass"), QStringLiteral("T:R"));
    Component unknown = resistor(QStringLiteral("T:Missing"), {0, 0}, {0, 100});
    unknown.cls = QStringLiteral("fitclass");
    Component byClass = resistor(QString(), {0, 0}, {0, 100});
    byClass.cls = QStringLiteral("fitclass");
    Component nothing = resistor(QString(), {0, 0}, {0, 100});
    nothing.cls = QStringLiteral("unmapped-class");
    project.components = {unknown, byClass, nothing};

    EXPECT_EQ(applySymbolFit(project, nullptr, 8.0).fitted, 0);
    EXPECT_TRUE(project.components.at(1).symbolRef.isEmpty());

    const SymbolFitCounts counts = applySymbolFit(project, &library, 8.0);
    EXPECT_EQ(counts.fitted, 1);
    EXPECT_EQ(project.components.at(0), unknown);
    EXPECT_EQ(project.components.at(1).symbolRef, "T:R");
    EXPECT_EQ(project.components.at(2), nothing);
    ClassToSymbol::setSymbolForClass(QStringLiteral("fitclass"), QString());
}

TEST_F(FitFixture, PowerLikeSymbolIsCentredButNotTurned)
{
    // Seen horizontally: a guess would turn it, a power-like symbol keeps rotation 0.
    project.components = {resistor(QStringLiteral("T:P"), {50, 100}, {150, 100})};
    project.components[0].rotation = 0;
    applySymbolFit(project, &library, 8.0);
    const Component& c = project.components.first();
    EXPECT_EQ(c.rotation, 0);
    EXPECT_TRUE(near(c.xy, {100, 100}));
    EXPECT_TRUE(near(c.pins.at(0).wireXy, {100, 61.9}));

    // The same placement on the plain symbol is turned to lie along the pins.
    project.components = {resistor(QStringLiteral("T:R"), {50, 100}, {150, 100})};
    applySymbolFit(project, &library, 8.0);
    EXPECT_EQ(project.components.first().rotation, 270);
    EXPECT_TRUE(near(project.components.first().pins.at(0).wireXy, {61.9, 100}));
}

TEST_F(FitFixture, WireEndRules)
{
    // An end exactly at the tolerance snaps; of two moves at equal distance the later wins.
    Component second = resistor(QStringLiteral("T:R"), {116, 50}, {116, 150});
    second.refdes = QStringLiteral("R2");
    project.components.append(second);
    // Pins without nets: any wire may follow them.
    for (Component& c : project.components) {
        for (ComponentPin& pin : c.pins)
            pin.net.clear();
    }
    addWire("X", {{108, 50}, {108, -50}});
    // Both ends lie on moved pins of different parts: both follow.
    addWire("Y", {{100, 150}, {116, 150}});
    // Both ends lie near one moved pin: the first follows it, the last stays.
    addWire("W", {{100, 52}, {104, 52}});
    // The first end lies on no pin; the last is then tried and dragged with an elbow.
    addWire("Z", {{0, 158}, {100, 158}});
    const SymbolFitCounts counts = applySymbolFit(project, &library, 8.0);
    EXPECT_EQ(counts.endsSnapped, 5);
    const QList<QPointF>& x = project.nets.at(0).segments.first();
    EXPECT_TRUE(near(x.first(), {116, 61.9})) << str(x.first());
    EXPECT_EQ(x.size(), 3); // vertical wire, end moved sideways: an elbow
    const QList<QPointF>& y = project.nets.at(1).segments.first();
    EXPECT_TRUE(near(y.first(), {100, 138.1}));
    EXPECT_TRUE(near(y.last(), {116, 138.1})) << str(y.last());
    const QList<QPointF>& w = project.nets.at(2).segments.first();
    EXPECT_TRUE(near(w.first(), {100, 61.9})) << str(w.first());
    EXPECT_TRUE(near(w.last(), {104, 52})) << str(w.last());
    const QList<QPointF>& z = project.nets.at(3).segments.first();
    EXPECT_TRUE(near(z.first(), {0, 158}));
    EXPECT_TRUE(near(z.last(), {100, 138.1}));
    EXPECT_EQ(counts.elbowsInserted, 5);
}

// Wires that met at a pin from its sides all need the same stub on to the pin's new place: it is
// drawn once, and the others end on it, at the elbow; a wire that reaches the pin straight
// carries it for all of them. (R1's pin 1 moves from (100, 50) to (100, 61.9).)
TEST_F(FitFixture, WiresMeetingAtAMovedPinShareOneStub)
{
    using Wires = QList<QList<QPointF>>;
    const struct
    {
        const char* what;
        Wires wires;
        Wires fitted;
    } cases[] = {
        {"from the left and the right",
         {{{0, 50}, {100, 50}}, {{200, 50}, {100, 50}}},
         {{{0, 50}, {100, 50}}, {{200, 50}, {100, 50}, {100, 61.9}}}},
        {"from both sides and from above",
         {{{0, 50}, {100, 50}}, {{100, 50}, {200, 50}}, {{100, 0}, {100, 50}}},
         {{{0, 50}, {100, 50}}, {{100, 50}, {200, 50}}, {{100, 0}, {100, 61.9}}}},
        {"one wire: its stub stays", {{{0, 50}, {100, 50}}}, {{{0, 50}, {100, 50}, {100, 61.9}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project.nets.clear();
        project.components = {resistor(QStringLiteral("T:R"), {100, 50}, {100, 150})};
        addWire("A", c.wires.first());
        project.nets.first().segments = c.wires;
        applySymbolFit(project, &library, 8.0);
        const Wires& fitted = project.nets.first().segments;
        ASSERT_EQ(fitted.size(), c.fitted.size());
        for (qsizetype w = 0; w < fitted.size(); ++w) {
            ASSERT_EQ(fitted.at(w).size(), c.fitted.at(w).size()) << "wire " << w;
            for (qsizetype i = 0; i < fitted.at(w).size(); ++i)
                EXPECT_TRUE(near(fitted.at(w).at(i), c.fitted.at(w).at(i)))
                    << "wire " << w << " point " << i << ": " << str(fitted.at(w).at(i));
        }
    }
}

TEST_F(FitFixture, WireEndsFollowOnlyPinsOfTheirOwnNet)
{
    // A small part seen with its pins 12 units apart: the wire of net B ends 5 units from pin 1
    // (net A) and 7 from pin 2 (net B); it must follow pin 2 all the same.
    project.components = {resistor(QStringLiteral("T:R"), {100, 94}, {100, 106})};
    addWire("A", {{100, 94}, {100, 0}});
    addWire("B", {{100, 99}, {200, 99}});
    // A net that lists the pin by reference and number owns it too, whatever its name.
    addWire("LISTED", {{100, 107}, {100, 300}});
    project.nets.last().pins.append({QStringLiteral("R1"), QStringLiteral("2")});
    const SymbolFitCounts counts = applySymbolFit(project, &library, 8.0);
    EXPECT_EQ(counts.endsSnapped, 3);
    const Component& c = project.components.first();
    EXPECT_TRUE(near(project.nets.at(0).segments.first().first(), c.pins.at(0).wireXy));
    EXPECT_TRUE(near(project.nets.at(1).segments.first().first(), c.pins.at(1).wireXy))
        << str(project.nets.at(1).segments.first().first());
    EXPECT_TRUE(near(project.nets.at(2).segments.first().first(), c.pins.at(1).wireXy));
}

// A part of several units is fitted to the pins of its own unit: KiCad's gates leave their pins
// unnamed, and matched by name against unit 1's they all landed on one pin of it, taking the
// wires of two nets onto one point. A unit that lacks the part's pin numbers is fitted as before.
TEST_F(FitFixture, UnitsAreFittedToTheirOwnPins)
{
    SymbolDef gates;
    gates.libId = QStringLiteral("T:Gates");
    gates.unitCount = 2;
    const SymbolUnit common{0, 1, {}, {symPin("14", "VCC", 0, 3), symPin("7", "GND", 0, -3)}};
    const SymbolUnit first{1, 1, {}, {symPin("1", "~", -5, 0), symPin("2", "~", 5, 0)}};
    const SymbolUnit second{2, 1, {}, {symPin("3", "~", -5, 0), symPin("4", "~", 5, 0)}};
    gates.units = {common, first, second};
    gates.pins = common.pins + first.pins;
    library.insert(gates.libId, gates);

    Component u1;
    u1.refdes = QStringLiteral("U1");
    u1.cls = QStringLiteral("ic");
    u1.symbolRef = gates.libId;
    u1.unit = 2;
    u1.xy = QPointF(200, 0);
    u1.pins = {compPin("14", "VCC", {200, -30}, "VCC"), compPin("7", "GND", {200, 30}, "GND"),
               compPin("3", "~", {150, 0}, "A"), compPin("4", "~", {250, 0}, "B")};
    project.components = {u1};
    addWire("A", {{150, 0}, {100, 0}});
    addWire("B", {{250, 0}, {300, 0}});
    applySymbolFit(project, &library, 8.0);
    const Component& fitted = project.components.first();
    EXPECT_EQ(fitted.rotation, 0);
    EXPECT_TRUE(near(fitted.pins.at(2).wireXy, {150, 0})) << str(fitted.pins.at(2).wireXy);
    EXPECT_TRUE(near(fitted.pins.at(3).wireXy, {250, 0})) << str(fitted.pins.at(3).wireXy);
    EXPECT_TRUE(near(project.nets.at(1).segments.first().first(), {250, 0}))
        << "net B stays off net A's pin: " << str(project.nets.at(1).segments.first().first());

    // Pins 1 and 2 on unit 2, which has neither: matched to unit 1's pins by number, as before.
    Component stray = u1;
    stray.pins = {compPin("1", "~", {150, 0}, "A"), compPin("2", "~", {250, 0}, "B")};
    project.components = {stray};
    project.nets.clear();
    applySymbolFit(project, &library, 8.0);
    const Component& byNumber = project.components.first();
    EXPECT_TRUE(near(byNumber.pins.at(1).wireXy - byNumber.pins.at(0).wireXy, {100, 0}))
        << str(byNumber.pins.at(0).wireXy) << " " << str(byNumber.pins.at(1).wireXy);
}

TEST(MoveWirePoint, OrthogonalElbows)
{
    const struct
    {
        QList<QPointF> wire;
        int index;
        QPointF to;
        QList<QPointF> expected;
        bool elbow;
    } cases[] = {
        {{{0, 0}, {100, 0}}, 1, {100, 20}, {{0, 0}, {100, 0}, {100, 20}}, true},
        {{{0, 0}, {100, 0}}, 1, {120, 0}, {{0, 0}, {120, 0}}, false},
        {{{0, 0}, {100, 0}}, 0, {0, 20}, {{0, 20}, {0, 0}, {100, 0}}, true},
        {{{0, 0}, {0, 100}}, 1, {30, 100}, {{0, 0}, {0, 100}, {30, 100}}, true},
        {{{0, 0}, {0, 100}}, 0, {0, -10}, {{0, -10}, {0, 100}}, false},
        // A slanted segment gets an elbow under the old end.
        {{{0, 0}, {50, 50}}, 1, {60, 70}, {{0, 0}, {50, 70}, {60, 70}}, true},
        // Inner points move alone; an unchanged end changes nothing.
        {{{0, 0}, {50, 0}, {50, 50}}, 1, {40, 10}, {{0, 0}, {40, 10}, {50, 50}}, false},
        {{{0, 0}, {100, 0}}, 1, {100, 0}, {{0, 0}, {100, 0}}, false},
        {{{0, 0}, {100, 0}}, 5, {1, 1}, {{0, 0}, {100, 0}}, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        QList<QPointF> wire = c.wire;
        EXPECT_EQ(moveWirePoint(wire, c.index, c.to), c.elbow) << "row " << row;
        EXPECT_EQ(wire, c.expected) << "row " << row;
        ++row;
    }
}
