#include "model/component.h"
#include "model/project.h"
#include "symbols/symbolreader.h"
#include "symedit/defaultsymbol.h"
#include "symedit/symboleditor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        QString name, prefix, library, description, file;
    } cases[] = {
        {component("R12", "resistor", "Device:R_Small"), "R_Small", "R", "Device", "Auto-generated from R12",
         "Device.kicad_sym"},
        {component("U3", "ic", "NoColon"), "U3", "U", "Custom", "Auto-generated from U3", "U3.kicad_sym"},
        {component("", "ic", ""), "ic_custom", "U", "Custom", "Auto-generated from ic", "ic_Custom.kicad_sym"},
        {component("U?", "ic", "", "IC"), "U?", "U", "Custom", "Auto-generated from U?", "U_.kicad_sym"},
        {component("#PWR03", "pwr", " power : +5V:alt "), "+5V:alt", "#PWR", "power", "Auto-generated from #PWR03",
         "power.kicad_sym"},
        {component("J", "connector", ""), "J", "J", "Custom", "Auto-generated from J", "J.kicad_sym"},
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

TEST(DefaultSymbol, BodyFromTheBoxAndPinsOnTheNearestEdge)
{
    Component c = component("U1", "ic", "");
    c.xy = QPointF(1000, 500);
    c.rawBbox = QRectF(900, 450, 200, 100); // 20 x 10 mm
    c.pins = {
        pinAt("1", QPointF(900, 450)),  // exactly a corner: left wins
        pinAt("2", QPointF(1100, 520)), // right edge
        pinAt("3", QPointF(1010, 455)), // above the centre on the schematic: upper edge
        pinAt("4", QPointF(990, 548)),  // lower edge
    };
    const symedit::EditableSymbol s = symedit::defaultSymbolForComponent(c);
    EXPECT_EQ(s.body, QRectF(-10, -5, 20, 10));
    ASSERT_EQ(s.pins.size(), 4);
    struct Expected
    {
        QPointF at;
        int orientation;
    } expected[] = {{{-10, 5}, 0}, {{10, -2}, 180}, {{1, 5}, 90}, {{-1, -5}, 270}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(s.pins[i].position.x(), expected[i].at.x(), 1e-9);
        EXPECT_NEAR(s.pins[i].position.y(), expected[i].at.y(), 1e-9);
        EXPECT_EQ(s.pins[i].orientation, expected[i].orientation);
        EXPECT_EQ(s.pins[i].name, "~");
        EXPECT_DOUBLE_EQ(s.pins[i].length, 2.54);
    }

    Component boxless = component("U2", "ic", "");
    boxless.pins = {pinAt("1", QPointF(0, 0))};
    EXPECT_EQ(symedit::defaultSymbolForComponent(boxless).body, QRectF(-3, -3, 6, 6));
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
        EXPECT_EQ(read.value(step.libId).description, QStringLiteral("Auto-generated from ") + step.reference);
        QFile backup(path + ".bak");
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        EXPECT_EQ(backup.readAll(), old);
    }
}

} // namespace
