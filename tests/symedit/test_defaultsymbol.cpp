#include "model/component.h"
#include "model/project.h"
#include "symbols/symbolreader.h"
#include "symedit/defaultsymbol.h"
#include "symedit/symboleditor.h"

#include <QFile>
#include <QLineF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

Component component(const QString& refdes, const QString& cls, const QString& libId, const QString& value = {})
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.symbolRef = libId;
    c.value = value;
    return c;
}

ComponentPin pinAt(const QString& number, const QPointF& scene)
{
    ComponentPin pin;
    pin.number = number;
    pin.wireXy = scene;
    pin.x = scene.x() / 10.0;
    pin.y = scene.y() / 10.0;
    return pin;
}

TEST(DefaultSymbol, NamePrefixLibraryAndFileFollowTheComponent)
{
    struct Case
    {
        Component input;
        QString name, prefix, library, description, file; // no made-up description
    } cases[] = {
        {component("R12", "resistor", "Device:R_Small"), "R_Small", "R", "Device", "", "Device.kicad_sym"},
        {component("U3", "ic", "NoColon"), "U3", "U", "Custom", "", "U3.kicad_sym"},
        {component("", "ic", ""), "ic_custom", "U", "Custom", "", "ic_Custom.kicad_sym"},
        {component("U?", "ic", "", "IC"), "U?", "U", "Custom", "", "U_.kicad_sym"},
        {component("#PWR03", "pwr", " power : +5V:alt "), "+5V:alt", "#PWR", "power", "", "power.kicad_sym"},
        {component("J", "connector", ""), "J", "J", "Custom", "", "J.kicad_sym"},
    };
    for (const Case& c : cases) {
        const symedit::EditableSymbol s = symedit::defaultSymbolForComponent(c.input);
        SCOPED_TRACE(c.input.refdes.toStdString());
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.refPrefix, c.prefix);
        EXPECT_EQ(s.library, c.library);
        EXPECT_EQ(s.description, c.description);
        EXPECT_EQ(SymbolEditor::defaultFileName(c.input), c.file);
    }
}

// KiCad's convention, checked on the generated pins: the pin's point is the connection point,
// on the 1.27 mm grid and outside the body, and its line runs its length from there to the body's
// outline; no two pins share a point or meet anywhere along their lines.
void expectDrawnAsKicadDoes(const symedit::EditableSymbol& s)
{
    const auto onGrid = [](double mm) { return std::abs(std::remainder(mm, 1.27)) < 1e-6; };
    const QRectF body = s.body.normalized();
    EXPECT_TRUE(onGrid(body.left()) && onGrid(body.right()) && onGrid(body.top()) && onGrid(body.bottom()));
    QList<QLineF> lines;
    for (const symedit::EditablePin& pin : s.pins) {
        SCOPED_TRACE(pin.number.toStdString());
        const double a = pin.orientation * M_PI / 180.0;
        const QPointF end = pin.position + QPointF(std::cos(a), std::sin(a)) * pin.length;
        EXPECT_TRUE(onGrid(pin.position.x()) && onGrid(pin.position.y()))
            << pin.position.x() << "," << pin.position.y();
        EXPECT_FALSE(body.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(pin.position)) << "outside the body";
        const bool onSide = end.y() > body.top() - 1e-6 && end.y() < body.bottom() + 1e-6 &&
            (std::abs(end.x() - body.left()) < 1e-6 || std::abs(end.x() - body.right()) < 1e-6);
        const bool onEnd = end.x() > body.left() - 1e-6 && end.x() < body.right() + 1e-6 &&
            (std::abs(end.y() - body.top()) < 1e-6 || std::abs(end.y() - body.bottom()) < 1e-6);
        EXPECT_TRUE(onSide || onEnd) << "ends at " << end.x() << "," << end.y();
        lines.append(QLineF(pin.position, end));
    }
    // Level and upright lines meet exactly when their boxes, grown by a hair, overlap.
    for (int a = 0; a < lines.size(); ++a) {
        for (int b = a + 1; b < lines.size(); ++b) {
            const QRectF ra =
                QRectF(lines.at(a).p1(), lines.at(a).p2()).normalized().adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
            const QRectF rb =
                QRectF(lines.at(b).p1(), lines.at(b).p2()).normalized().adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
            EXPECT_FALSE(ra.intersects(rb)) << "pins " << a << " and " << b;
        }
    }
}

TEST(DefaultSymbol, PinsPointAtTheBodyFromOutsideEachOnItsOwnGridPoint)
{
    struct Case
    {
        const char* label;
        QRectF box; // scene units; the component stands at its centre
        QList<QPointF> pins;
        QRectF body;                         // mm, y up
        QList<QPair<QPointF, int>> expected; // connection point (mm, y up) and orientation; empty: not checked
    };
    const Case cases[] = {
        // The window's new IC: two pins on each side, 5.08 mm apart.
        {"new IC",
         QRectF(0, 0, 101.6, 152.4),
         {{0, 50.8}, {0, 101.6}, {101.6, 101.6}, {101.6, 50.8}},
         QRectF(-5.08, -7.62, 10.16, 15.24),
         {{{-7.62, 2.54}, 0}, {{-7.62, -2.54}, 0}, {{7.62, -2.54}, 180}, {{7.62, 2.54}, 180}}},
        // A box off the grid: the body takes it in on the grid; a pin at a corner goes to the left
        // edge, one above the centre on the schematic to the upper edge (pointing down), one
        // below to the lower edge (pointing up).
        {"20 by 10 mm box",
         QRectF(900, 450, 200, 100),
         {{900, 450}, {1100, 520}, {1010, 455}, {990, 548}},
         QRectF(-10.16, -5.08, 20.32, 10.16),
         {{{-12.7, 3.81}, 0}, {{12.7, -2.54}, 180}, {{1.27, 7.62}, 270}, {{-1.27, -7.62}, 90}}},
        // Five pins seen almost on one spot of a short edge: a pin pitch apart, the body taller.
        {"crowded edge", QRectF(0, 0, 60, 60), {{0, 30}, {0, 31}, {0, 29}, {0, 30.5}, {0, 30}}, QRectF(), {}},
        // No box at all, and a box without width: still a body that every pin points at.
        {"no box", QRectF(), {{0, 0}, {10, 0}}, QRectF(-3.81, -3.81, 7.62, 7.62), {}},
        {"box without width", QRectF(0, 0, 0, 50.8), {{0, 0}, {0, 50.8}, {0, 25.4}}, QRectF(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Component part = component("U1", "ic", "");
        part.rawBbox = c.box;
        part.xy = c.box.center();
        for (int i = 0; i < c.pins.size(); ++i)
            part.pins.append(pinAt(QString::number(i + 1), c.pins.at(i)));
        const symedit::EditableSymbol s = symedit::defaultSymbolForComponent(part);
        ASSERT_EQ(s.pins.size(), c.pins.size());
        expectDrawnAsKicadDoes(s);
        EXPECT_FALSE(s.hidePinNumbers);
        EXPECT_GT(s.pinNameOffset, 0.0) << "names inside the body, clear of the numbers";
        EXPECT_TRUE(s.description.isEmpty());
        if (!c.body.isNull()) {
            EXPECT_NEAR(s.body.left(), c.body.left(), 1e-9);
            EXPECT_NEAR(s.body.top(), c.body.top(), 1e-9);
            EXPECT_NEAR(s.body.width(), c.body.width(), 1e-9);
            EXPECT_NEAR(s.body.height(), c.body.height(), 1e-9);
        }
        for (int i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(s.pins[i].position.x(), c.expected[i].first.x(), 1e-9);
            EXPECT_NEAR(s.pins[i].position.y(), c.expected[i].first.y(), 1e-9);
            EXPECT_EQ(s.pins[i].orientation, c.expected[i].second);
            EXPECT_EQ(s.pins[i].name, "~");
            EXPECT_DOUBLE_EQ(s.pins[i].length, 2.54);
        }
    }
}

TEST(DefaultSymbol, EmitWritesAReadableLibraryOrSaysWhyNot)
{
    QTemporaryDir dir;
    Project project;
    Component first = component("R1", "resistor", "Device:R");
    first.rawBbox = QRectF(0, 0, 40, 100);
    first.xy = QPointF(20, 50);
    first.pins = {pinAt("1", QPointF(20, 0)), pinAt("2", QPointF(20, 100))};
    Component duplicate = first;
    duplicate.symbolRef = "Device:R_Other";
    project.components = {first, duplicate, component("C1", "capacitor", "")};

    const QString path = dir.filePath("probe.kicad_sym");
    QString error;
    QString libId;
    ASSERT_TRUE(symedit::emitDefaultSymbol(project, "R1", path, "probe", &error, &libId)) << error.toStdString();
    EXPECT_EQ(libId, "probe:R"); // the first R1, under the library given
    SymbolMap read;
    QString parseError;
    ASSERT_TRUE(parseSymbolLibraryFile(path, read, &parseError)) << parseError.toStdString();
    ASSERT_TRUE(read.contains("probe:R"));
    EXPECT_EQ(read.value("probe:R").pins.size(), 2);

    EXPECT_FALSE(symedit::emitDefaultSymbol(project, "R9", path, "probe", &error));
    EXPECT_EQ(error, "no component with refdes 'R9'");
    EXPECT_FALSE(symedit::emitDefaultSymbol(project, "C1", path, "probe", &error));
    EXPECT_EQ(error, "component 'C1' has no pins");
    EXPECT_FALSE(symedit::emitDefaultSymbol(project, "R1", dir.filePath("no/such/dir/x.kicad_sym"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A library people have (KiCad's own, copied) keeps every symbol when a generated one is added
// to it or replaces its namesake, and the file as it was stays beside it as ".bak".
TEST(DefaultSymbol, EmitAddsToAnExistingLibraryAndKeepsABackup)
{
    const QString installed = QStringLiteral("/usr/share/kicad/symbols/Mechanical.kicad_sym");
    if (!QFile::exists(installed))
        GTEST_SKIP() << "KiCad's symbol libraries are not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("Mechanical.kicad_sym");
    ASSERT_TRUE(QFile::copy(installed, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    SymbolMap original;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(path, original, &error)) << error.toStdString();
    ASSERT_GE(original.size(), 5);
    const QStringList before = original.keys();
    const QString existingName = original.first().name;

    Project project;
    Component added = component("R1", "resistor", "");
    added.rawBbox = QRectF(0, 0, 40, 100);
    added.xy = QPointF(20, 50);
    added.pins = {pinAt("1", QPointF(20, 0)), pinAt("2", QPointF(20, 100))};
    Component namesake = component("M1", "mechanical", "Mechanical:" + existingName);
    namesake.xy = QPointF(0, 0);
    namesake.pins = {pinAt("1", QPointF(0, 0))};
    project.components = {added, namesake};

    struct Step
    {
        const char* reference;
        qsizetype count; // symbols in the library afterwards
        QString libId;
    } steps[] = {{"R1", before.size() + 1, "Mechanical:R1"}, {"M1", before.size() + 1, "Mechanical:" + existingName}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.reference);
        const QByteArray old = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QString libId;
        ASSERT_TRUE(symedit::emitDefaultSymbol(project, step.reference, path, "Mechanical", &error, &libId))
            << error.toStdString();
        EXPECT_EQ(libId, step.libId);
        SymbolMap read;
        ASSERT_TRUE(parseSymbolLibraryFile(path, read, &error)) << error.toStdString();
        EXPECT_EQ(read.size(), step.count);
        for (const QString& key : before)
            EXPECT_TRUE(read.contains(key)) << key.toStdString();
        ASSERT_TRUE(read.contains(step.libId));
        EXPECT_TRUE(read.value(step.libId).description.isEmpty());
        QFile backup(path + ".bak");
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        EXPECT_EQ(backup.readAll(), old);
    }
}

// Names go inside the body, in KiCad's 1.27 mm font: the body is made wide (tall) enough that the
// names of pins facing each other across it leave a gap, each name alone fits, and short names
// leave the body as the part's box gave it.
TEST(DefaultSymbol, PinNamesFacingEachOtherFitInsideTheBody)
{
    const double glyph = 1.27 * 0.9; // at most the average glyph of KiCad's font
    const struct
    {
        const char* what;
        QList<QPair<QString, QPointF>> pins; // name, scene position around a 60 by 60 box
        bool grows;
    } cases[] = {
        {"short names", {{"A", {0, 20}}, {"B", {60, 20}}}, false},
        {"long names in one row", {{"VOLTAGE_IN", {0, 20}}, {"ENABLE_OUTPUT", {60, 20}}}, true},
        {"a long name alone", {{"~", {0, 20}}, {"POWER_GOOD_OUTPUT", {60, 20}}}, true},
        {"long names in rows apart", {{"VOLTAGE_IN", {0, 5}}, {"ENABLE_OUTPUT", {60, 55}}}, true},
        {"top and bottom", {{"VOLTAGE_IN", {30, 0}}, {"GROUND_RETURN", {30, 60}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Component part = component("U1", "ic", "");
        part.rawBbox = QRectF(0, 0, 60, 60);
        part.xy = QPointF(30, 30);
        int number = 0;
        for (const auto& [name, at] : c.pins) {
            ComponentPin pin = pinAt(QString::number(++number), at);
            pin.name = name;
            part.pins.append(pin);
        }
        const symedit::EditableSymbol s = symedit::defaultSymbolForComponent(part);
        expectDrawnAsKicadDoes(s);
        const QRectF body = s.body.normalized();
        EXPECT_EQ(body.width() > 7.62 || body.height() > 7.62, c.grows) << body.width() << " by " << body.height();
        auto length = [&](const symedit::EditablePin& p) { return p.name == "~" ? 0.0 : p.name.size() * glyph; };
        for (const symedit::EditablePin& a : s.pins) {
            const bool across = a.orientation == 0 || a.orientation == 180;
            const double room = across ? body.width() : body.height();
            EXPECT_LE(length(a) + 2 * s.pinNameOffset, room + 1e-6) << a.name.toStdString();
            for (const symedit::EditablePin& b : s.pins) {
                const bool facing = a.orientation != b.orientation && (a.orientation + 180) % 360 == b.orientation;
                const double apart =
                    across ? std::abs(a.position.y() - b.position.y()) : std::abs(a.position.x() - b.position.x());
                if (facing && apart < 1.27 && length(a) > 0 && length(b) > 0)
                    EXPECT_LE(length(a) + length(b) + 2 * s.pinNameOffset + 1.27, room + 1e-6)
                        << a.name.toStdString() << " and " << b.name.toStdString();
            }
        }
    }
}

} // namespace
