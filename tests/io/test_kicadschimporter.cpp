// The KiCad schematic reader on small hand-written sheets: placement and orientation, units,
// fields, connectivity (wires, junctions, labels, power ports, nearby pins), BOM data, embedded
// symbols and failures.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "helpers_kicad.h"
#include "io/importpreparation.h"
#include "io/kicadlibsymbols.h"
#include "io/kicadschimporter.h"
#include "model/bomcsv.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "symbols/symbollibrary.h"

namespace {

const char* const kLibSymbolBody = R"(
  (symbol "Test:R" (property "Reference" "R" (at 0 0 0)) (property "Value" "R" (at 0 0 0))
    (symbol "R_1_1"
      (pin passive line (at 0 3.81 270) (length 1.27) (name "~") (number "1"))
      (pin passive line (at 0 -3.81 90) (length 1.27) (name "~") (number "2"))))
  (symbol "Test:Q" (property "Reference" "Q" (at 0 0 0)) (property "Value" "Q" (at 0 0 0))
    (symbol "Q_1_1"
      (pin passive line (at -5.08 0 0) (length 2.54) (name "B") (number "1"))
      (pin passive line (at 2.54 5.08 270) (length 2.54) (name "C") (number "2"))
      (pin passive line (at 2.54 -5.08 90) (length 2.54) (name "E") (number "3"))))
  (symbol "Test:Dual" (property "Reference" "U" (at 0 0 0)) (property "Value" "Dual" (at 0 0 0))
    (symbol "Dual_0_1" (pin power_in line (at 0 7.62 270) (length 2.54) (name "V+") (number "8")))
    (symbol "Dual_1_1"
      (pin input line (at -7.62 2.54 0) (length 2.54) (name "+") (number "3"))
      (pin output line (at 7.62 0 180) (length 2.54) (name "~") (number "1")))
    (symbol "Dual_2_1"
      (pin input line (at -7.62 2.54 0) (length 2.54) (name "+") (number "5"))
      (pin output line (at 7.62 0 180) (length 2.54) (name "~") (number "7"))))
  (symbol "Test:GND" (power) (property "Reference" "#PWR" (at 0 0 0)) (property "Value" "GND" (at 0 0 0))
    (symbol "GND_1_1" (pin power_in line (at 0 0 270) (length 0) hide (name "GND") (number "1"))))
  (symbol "Test:R_1" (property "Reference" "R" (at 0 0 0)) (property "Value" "R" (at 0 0 0))
    (symbol "R_1_1_1"
      (pin passive line (at 0 5.08 270) (length 1.27) (name "~") (number "1"))
      (pin passive line (at 0 -5.08 90) (length 1.27) (name "~") (number "2"))))
)";

QString libSymbols(const QString& extra = QString())
{
    return QStringLiteral("(lib_symbols") + QString::fromLatin1(kLibSymbolBody) + extra + QStringLiteral(")\n");
}

QString placed(const QString& libId, const QString& ref, double x, double y, int angle = 0,
               const QString& extra = QString(), const QString& value = QStringLiteral("v"))
{
    return QStringLiteral("(symbol (lib_id \"%1\") (at %2 %3 %4) %5\n"
                          "  (property \"Reference\" \"%6\" (at %2 %7 0))\n"
                          "  (property \"Value\" \"%8\" (at %2 %9 0)))\n")
        .arg(libId, QString::number(x), QString::number(y), QString::number(angle), extra, ref,
             QString::number(y - 2.54), value, QString::number(y + 2.54));
}

QString wire(double x1, double y1, double x2, double y2)
{
    return QStringLiteral("(wire (pts (xy %1 %2) (xy %3 %4)))\n")
        .arg(QString::number(x1), QString::number(y1), QString::number(x2), QString::number(y2));
}

QString label(const QString& name, double x, double y, const char* kind = "label")
{
    return QStringLiteral("(%1 \"%2\" (at %3 %4 0))\n")
        .arg(QString::fromLatin1(kind), name, QString::number(x), QString::number(y));
}

class Sheet
{
public:
    QString write(const QString& body, bool withLibrary = true, const QString& moreSymbols = QString())
    {
        const QString path = m_dir.filePath(QStringLiteral("s%1.kicad_sch").arg(m_count++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("(kicad_sch (version 20231120) (generator \"test\")\n" +
                 (withLibrary ? libSymbols(moreSymbols) : QString()) + body + ")\n")
                    .toUtf8());
        return path;
    }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

struct Import
{
    bool ok = false;
    QString message;
    Project project;
    SymbolLibrary library;
};

void run(const QString& path, Import& r)
{
    r.ok = KicadSchImporter::importSchematic(path, &r.project, &r.message, &r.library);
}

const Component* component(const Project& p, const QString& ref)
{
    for (const Component& c : p.components)
        if (c.refdes == ref)
            return &c;
    return nullptr;
}

QString netOf(const Project& p, const QString& ref, const QString& pin)
{
    if (const Component* c = component(p, ref))
        for (const ComponentPin& cp : c->pins)
            if (cp.number == pin)
                return cp.net;
    return QStringLiteral("<none>");
}

} // namespace

TEST(KicadSchImporter, OrientationMatchesKicadPlacement)
{
    const struct
    {
        int angle;
        const char* mirror;
        int rotation;
        bool mirrored;
    } cases[] = {
        {0, "", 0, false},   {90, "", 270, false}, {-90, "", 90, false}, {180, "", 180, false},
        {0, "y", 0, true},   {0, "Y", 0, true},    {90, "y", 90, true},  {270, "y", 270, true},
        {0, "x", 180, true}, {90, "x", 270, true}, {180, "x", 0, true},  {270, "x", 90, true},
    };
    Sheet sheet;
    for (const auto& c : cases) {
        const QString mirror = *c.mirror ? QStringLiteral("(mirror %1)").arg(QLatin1String(c.mirror)) : QString();
        const QString path = sheet.write(placed("Test:Q", "Q1", 100, 50, c.angle, mirror));
        Import r;
        run(path, r);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const Component& q = r.project.components.first();
        EXPECT_EQ(q.xy, QPointF(1000, 500));
        EXPECT_EQ(q.rotation, c.rotation) << c.angle << c.mirror;
        EXPECT_EQ(q.mirrored, c.mirrored) << c.angle << c.mirror;
        // The pins sit where KiCad puts them.
        const KicadFileView view = readKicadFileView(path);
        ASSERT_EQ(q.pins.size(), 3);
        for (const ComponentPin& pin : q.pins) {
            bool found = false;
            for (const KicadFilePin& fp : view.pins) {
                found = found ||
                    (fp.number == pin.number && std::abs(fp.at.x() * 10 - pin.wireXy.x()) < 1e-6 &&
                     std::abs(fp.at.y() * 10 - pin.wireXy.y()) < 1e-6);
            }
            EXPECT_TRUE(found) << c.angle << c.mirror << " pin " << pin.number.toStdString();
        }
    }
}

TEST(KicadSchImporter, UnitsFieldsAndUnboundParts)
{
    Sheet sheet;
    const QString body = placed("Test:Dual", "U1", 50, 50, 0, "(unit 2)") +
        placed("Test:Dual", "U2", 100, 50, 0, "(unit x)") + placed("Test:Dual", "U3", 150, 50, 0, "(unit 0)") +
        QStringLiteral("(symbol (lib_id \"Test:R\") (at 20 20 0)\n"
                       "  (property \"Reference\" \"R1\" (at 20 17.46 0))\n"
                       "  (property \"Value\" \"10u|25V|x\" (at 20.11 22.54 0)))\n") +
        QStringLiteral("(symbol (lib_id \"Kelvora:Unbound\") (at 30 30 0)\n"
                       "  (property \"Reference\" \"R9\" (at 30 27.46 0)))\n") +
        QStringLiteral("(symbol (lib_id \"\") (at 40 40 0) (property \"Reference\" \"Z1\" (at 0 0 0)))\n");
    Import r;
    run(sheet.write(body), r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(r.project.components.size(), 5); // the empty lib id is not placed

    const auto numbers = [](const Component* c) {
        QStringList n;
        for (const ComponentPin& p : c->pins)
            n.append(p.number);
        return n;
    };
    EXPECT_EQ(component(r.project, "U1")->unit, 2);
    EXPECT_EQ(numbers(component(r.project, "U1")), QStringList({"8", "5", "7"}));
    EXPECT_EQ(component(r.project, "U2")->unit, 1);
    EXPECT_EQ(component(r.project, "U3")->unit, 1);
    EXPECT_EQ(numbers(component(r.project, "U3")), QStringList({"8", "3", "1"}));

    const Component* r1 = component(r.project, "R1");
    EXPECT_EQ(r1->value, QStringLiteral("10u"));
    EXPECT_EQ(r1->voltage, QStringLiteral("25V x"));
    EXPECT_EQ(r1->cls, QStringLiteral("resistor"));
    // On a symbol, the export lays default fields out by the symbol: a field exactly at the
    // default offset stays where the file has it, or a second export would move it.
    EXPECT_EQ(r1->refdesAnchor, TextAnchor::Free);
    EXPECT_NEAR(r1->refdesOffset.x(), 0.0, 1e-9);
    EXPECT_NEAR(r1->refdesOffset.y(), -25.4, 1e-9);
    EXPECT_EQ(r1->valueAnchor, TextAnchor::Free);
    EXPECT_NEAR(r1->valueOffset.x(), 1.1, 1e-9);
    EXPECT_NEAR(r1->valueOffset.y(), 25.4, 1e-9);

    const Component* r9 = component(r.project, "R9");
    EXPECT_EQ(r9->refdesAnchor, TextAnchor::Top); // without a symbol the default is where it was
    EXPECT_TRUE(r9->symbolRef.isEmpty());
    EXPECT_TRUE(r9->pins.isEmpty());
    EXPECT_EQ(r9->cls, QStringLiteral("resistor"));
    EXPECT_TRUE(r.project.dirty);
}

// KiCad 7 and later name each placed part per sheet instance. A part whose Reference is not
// annotated or repeats another part's (a sub-sheet read without its root) takes the reference and
// unit of its instance, the root's where it has one, so the landing has nothing to renumber for
// it; a part whose Reference is its own keeps it.
TEST(KicadSchImporter, InstanceTablesNameTheParts)
{
    struct Path
    {
        const char* path;
        const char* reference;
        int unit;
    };
    const auto instances = [](const QList<Path>& paths) {
        QString s = QStringLiteral("(instances (project \"p\"");
        for (const Path& p : paths)
            s += QStringLiteral(" (path \"%1\" (reference \"%2\") (unit %3))")
                     .arg(QLatin1String(p.path), QLatin1String(p.reference))
                     .arg(p.unit);
        return s + QStringLiteral("))");
    };
    Sheet sheet;
    const QString body = QStringLiteral("(uuid \"root\")\n") +
        placed("Test:R", "R?", 20, 20, 0, instances({{"/root", "R3", 1}})) +
        placed("Test:R", "R?", 40, 20, 0, instances({{"/other/sheet", "R10", 1}, {"/root", "R4", 1}})) +
        placed("Test:R", "R?", 60, 20, 0, instances({{"/root", "R?", 1}})) +
        placed("Test:Dual", "U1", 80, 20, 0, "(unit 1) " + instances({{"/a/b", "U1", 1}})) +
        placed("Test:Dual", "U1", 120, 20, 0, "(unit 1) " + instances({{"/a/b", "U1", 2}})) +
        placed("Test:R", "R2", 20, 60, 0, instances({{"/root", "R9", 1}})) +
        placed("Test:R", "R5", 40, 60, 0, instances({{"/root", "R5", 1}})) +
        placed("Test:R", "R6", 60, 60, 0, instances({{"/root", "R?", 1}})) +
        placed("Test:R", "", 80, 60, 0, instances({{"/root", "R?", 1}}));
    Import r;
    run(sheet.write(body), r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();

    QStringList names;
    for (const Component& c : r.project.components)
        names.append(c.refdes + QLatin1Char('.') + QString::number(c.unit));
    // The root's entry wins over a stale Reference (R2 shows as R9 in KiCad, R6 as R?); a sheet read
    // without its root keeps the Reference unless it repeats. "R?" beside an empty Reference names
    // nothing either.
    EXPECT_EQ(names, QStringList({"R3.1", "R4.1", "R?.1", "U1.1", "U1.2", "R9.1", "R5.1", "R?.1", ".1"}));
    // The unit the table gives brings that unit's pins.
    QStringList pins;
    for (const ComponentPin& p : r.project.components.at(4).pins)
        pins.append(p.number);
    EXPECT_EQ(pins, QStringList({"8", "5", "7"}));
    // Only the part its table leaves unannotated is annotated at landing.
    EXPECT_EQ(annotateReferences(r.project),
              QStringList({QStringLiteral("R? \u2192 R1"), QStringLiteral("R? \u2192 R2")}));

    // KiCad 6 keeps the names in the root's table, by each symbol's path; entries of sub-sheets'
    // paths name other instances.
    const auto uuidOf = [](const char* id) { return QStringLiteral("(uuid \"%1\") ").arg(QLatin1String(id)); };
    const QString six = QStringLiteral("(uuid \"root\")\n") + placed("Test:R", "R1", 20, 20, 0, uuidOf("a")) +
        placed("Test:R", "R2", 40, 20, 0, uuidOf("b")) +
        placed("Test:Dual", "U1", 80, 20, 0, "(unit 1) " + uuidOf("c")) +
        placed("Test:R", "R7", 60, 20, 0, uuidOf("d")) +
        QStringLiteral("(symbol_instances (path \"/s/a\" (reference \"R40\") (unit 1)) (path \"/a\" (reference "
                       "\"R12\") (unit 1)) (path \"/b\" (reference \"R13\") (unit 1)) (path \"/c\" (reference "
                       "\"U3\") (unit 2)))\n");
    Import r6;
    run(sheet.write(six), r6);
    ASSERT_TRUE(r6.ok) << r6.message.toStdString();
    names.clear();
    for (const Component& c : r6.project.components)
        names.append(c.refdes + QLatin1Char('.') + QString::number(c.unit));
    EXPECT_EQ(names, QStringList({"R12.1", "R13.1", "U3.2", "R7.1"}));
}

// KiCad joins local labels within the sheet and global names (power ports, global labels) across
// it, apart from each other: a local label of a global name is a net of its own, which KiCad names
// "/" and its text.
TEST(KicadSchImporter, ConnectivityFollowsKicad)
{
    // R1 at (50, 50): pins at (50, 46.19) and (50, 53.81).
    const struct
    {
        const char* what;
        QString body;
        bool joined;              // R1/1 and R2/1 on one net
        const char* r2 = nullptr; // the name of R2/1's net, where the case names it
    } cases[] = {
        {"wires drawn towards a shared point",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50, 46.19, 55, 40) +
             wire(60, 46.19, 55, 40),
         true},
        {"pin 0.3 mm from a wire end",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50.3, 46.19, 60, 46.19), true},
        {"pin 0.5 mm from a wire end",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50.5, 46.19, 60, 46.19), false},
        {"T with a junction",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(40, 40, 70, 40) +
             wire(50, 46.19, 50, 40) + wire(60, 46.19, 60, 40) + "(junction (at 50 40))(junction (at 60 40))\n",
         true},
        {"T without a junction",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(40, 40, 70, 40) +
             wire(50, 46.19, 50, 40) + wire(60, 46.19, 60, 40),
         false},
        {"labels of one name on two wires, one in a wire's middle",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50, 46.19, 50, 40) +
             wire(60, 46.19, 60, 30) + label("SIG", 50, 40) + label("SIG", 60, 35),
         true},
        {"a wire carrying two names joins the other wire of its second name",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50, 46.19, 50, 30) +
             wire(60, 46.19, 60, 30) + label("A", 50, 40) + label("B", 50, 30) + label("B", 60, 30),
         true},
        {"a ground port and a global label of its name",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) +
             placed("Test:GND", "#PWR01", 50, 40, 0, {}, "GND") + wire(50, 46.19, 50, 40) + wire(60, 46.19, 60, 40) +
             label("GND", 60, 40, "global_label"),
         true},
        {"ground ports on separate wires",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) +
             placed("Test:GND", "#PWR01", 50, 40, 0, {}, "GND") + placed("Test:GND", "#PWR02", 60, 40, 0, {}, "GND") +
             wire(50, 46.19, 50, 40) + wire(60, 46.19, 60, 40),
         true},
        {"a ground port and a local label of its name",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) +
             placed("Test:GND", "#PWR01", 50, 40, 0, {}, "GND") + wire(50, 46.19, 50, 40) + wire(60, 46.19, 60, 40) +
             label("GND", 60, 40),
         false, "/GND"},
        {"a global and a local label of one text",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50, 46.19, 50, 40) +
             wire(60, 46.19, 60, 40) + label("CLK", 50, 40, "global_label") + label("CLK", 60, 40),
         false, "/CLK"},
        {"a local label on the wire of a ground port",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) +
             placed("Test:GND", "#PWR01", 50, 40, 0, {}, "GND") + wire(50, 46.19, 50, 40) + wire(60, 46.19, 60, 40) +
             wire(60, 40, 50, 40) + label("GND", 60, 40),
         true, "GND"},
        {"a local label that begins with a slash",
         placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50, 46.19, 50, 40) +
             wire(60, 46.19, 60, 40) + label("/A", 60, 40),
         false, "//A"},
    };
    Sheet sheet;
    for (const auto& c : cases) {
        Import r;
        run(sheet.write(c.body), r);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message.toStdString();
        const QString a = netOf(r.project, "R1", "1");
        const QString b = netOf(r.project, "R2", "1");
        EXPECT_FALSE(a.isEmpty()) << c.what;
        EXPECT_EQ(a == b, c.joined) << c.what << ": " << a.toStdString() << " / " << b.toStdString();
        if (c.r2)
            EXPECT_EQ(b, QString::fromLatin1(c.r2)) << c.what;
        QStringList names;
        for (const Net& n : r.project.nets)
            names.append(n.name);
        EXPECT_EQ(names.removeDuplicates(), 0) << c.what;
    }

    // The label names the wire it lies on; the shared point holds both segments.
    Import named;
    run(sheet.write(cases[5].body), named);
    const int sig = named.project.indexOfNet("SIG");
    ASSERT_GE(sig, 0);
    EXPECT_TRUE(named.project.nets.at(sig).userNamed);
    EXPECT_EQ(named.project.nets.at(sig).segments.size(), 2);
    EXPECT_EQ(named.project.nets.at(sig).pins.size(), 2);
    Import shared;
    run(sheet.write(cases[0].body), shared);
    EXPECT_EQ(shared.project.nets.at(shared.project.indexOfNet(netOf(shared.project, "R1", "1"))).segments.size(), 2);
}

// Every label of a net keeps its text where it stood: a net labelled "A" here and "B" there.
TEST(KicadSchImporter, EveryLabelKeepsItsText)
{
    Sheet sheet;
    Import two;
    run(sheet.write(placed("Test:R", "R1", 50, 50) + placed("Test:R", "R2", 60, 50) + wire(50, 46.19, 50, 30) +
                    wire(60, 46.19, 60, 30) + label("A", 50, 40) + label("B", 50, 30) + label("B", 60, 30)),
        two);
    ASSERT_TRUE(two.ok) << two.message.toStdString();
    const int n = two.project.indexOfNet("A");
    ASSERT_GE(n, 0);
    const Net& net = two.project.nets.at(n);
    EXPECT_EQ(net.labelPos, QPointF(500, 400));
    EXPECT_EQ(net.moreLabels, (QList<NetLabel>{{QPointF(500, 300), false, "B"}, {QPointF(600, 300), false, "B"}}));
}

TEST(KicadSchImporter, NamesAndOrderAreDeterministic)
{
    Sheet sheet;
    QString body;
    for (int i = 0; i < 40; ++i) {
        const double x = 20 + 10 * (i % 8);
        const double y = 20 + 20 * (i / 8);
        body += placed("Test:R", QStringLiteral("R%1").arg(i + 1), x, y);
        body += wire(x, y - 3.81, x, y - 8);
    }
    body += label("N$2", 20, 12); // a label shaped like a generated name is never duplicated
    const QString path = sheet.write(body);
    QStringList first;
    for (int round = 0; round < 3; ++round) {
        Import r;
        run(path, r);
        ASSERT_TRUE(r.ok);
        QStringList names;
        for (const Net& n : r.project.nets)
            names.append(n.name + QLatin1Char('=') + (n.pins.isEmpty() ? QString() : n.pins.first().first));
        if (round == 0)
            first = names;
        EXPECT_EQ(names, first);
        // Nets come in the order their first wire was read; anonymous numbers follow it.
        EXPECT_EQ(names.mid(0, 4), QStringList({"N$2=R1", "N$1=R2", "N$3=R3", "N$4=R4"}));
        QStringList plain;
        for (const Net& n : r.project.nets)
            plain.append(n.name);
        EXPECT_EQ(plain.removeDuplicates(), 0);
    }
}

// KiCad before version 7 (files before 20230221) joins a power port's net by its power pin's
// name, later versions by its Value: the reader keeps the net the file's own KiCad read.
TEST(KicadSchImporter, PowerPortsNameTheirNetAsTheirVersionOfKicad)
{
    const struct
    {
        const char* version;
        const char* net;
    } cases[] = {{"20211123", "+3V3"}, {"20230121", "+3V3"}, {"20231120", "+3.3V"}, {"20250114", "+3.3V"}};
    Sheet sheet;
    for (const auto& c : cases) {
        QString text;
        {
            QFile f(sheet.write(placed("Test:R", "R1", 50, 50) + wire(50, 46.19, 50, 40) +
                                placed("Test:P3V3", "#PWR01", 50, 40, 0, {}, "+3.3V")));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(f.readAll());
        }
        text.replace(QStringLiteral("(version 20231120)"), QStringLiteral("(version %1)").arg(c.version));
        text.replace(QStringLiteral("(lib_symbols"),
                     QStringLiteral("(lib_symbols (symbol \"Test:P3V3\" (power) (property \"Value\" \"+3V3\")"
                                    " (symbol \"P3V3_1_1\" (pin power_in line (at 0 0 90) (length 0) hide"
                                    " (name \"+3V3\") (number \"1\"))))"));
        const QString path = sheet.dir() + QStringLiteral("/v%1.kicad_sch").arg(c.version);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        out.close();
        Import r;
        run(path, r);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(component(r.project, "#PWR01")->value, QString::fromLatin1(c.net)) << c.version;
    }
}

// A user library's power symbols whose one pin is a power output: the reference tells a supply
// ("#PWR") or ground ("#GND") port, which names its net, from a flag ("#FLG"), which names none;
// none of them is a part, so the grouped BOM lists the resistor alone, as the BOM panel does.
TEST(KicadSchImporter, PowerOutputSymbolsArePortsOrFlagsByTheirReference)
{
    const auto power = [](const char* name, const char* reference) {
        return QStringLiteral("(symbol \"My:%1\" (power) (property \"Reference\" \"%2\" (at 0 0 0))"
                              " (property \"Value\" \"%1\" (at 0 0 0)) (symbol \"%1_1_1\" (pin power_out line"
                              " (at 0 0 90) (length 0) hide (name \"%1\") (number \"1\"))))\n")
            .arg(QString::fromLatin1(name), QString::fromLatin1(reference));
    };
    Sheet sheet;
    // R1's pins at (50, 46.19) and (50, 53.81); the flag drives the ground's net.
    const QString path = sheet.write(placed("Test:R", "R1", 50, 50) + wire(50, 46.19, 50, 40) +
                                         placed("My:+5V", "#PWR01", 50, 40, 0, {}, "+5V") + wire(50, 53.81, 50, 60) +
                                         placed("My:GND", "#GND01", 50, 60, 0, {}, "GND") +
                                         placed("My:DRIVEN", "#FLG01", 50, 60, 0, {}, "DRIVEN"),
                                     true, power("+5V", "#PWR") + power("GND", "#GND") + power("DRIVEN", "#FLG"));
    Import r;
    run(path, r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const struct
    {
        const char* reference;
        const char* cls;
    } classes[] = {{"#PWR01", "pwr"}, {"#GND01", "gnd"}, {"#FLG01", "flag"}, {"R1", "resistor"}};
    for (const auto& c : classes) {
        const Component* part = component(r.project, QString::fromLatin1(c.reference));
        ASSERT_TRUE(part) << c.reference;
        EXPECT_EQ(part->cls, QString::fromLatin1(c.cls)) << c.reference;
    }
    // Named as the sheet names them once the import lands.
    r.project.assignNetNames();
    EXPECT_EQ(netOf(r.project, "R1", "1"), QStringLiteral("+5V"));
    EXPECT_EQ(netOf(r.project, "R1", "2"), QStringLiteral("GND"));
    EXPECT_EQ(netOf(r.project, "#FLG01", "1"), QStringLiteral("GND"));
    EXPECT_EQ(QString::fromUtf8(groupedBomCsvBytes(r.project)).section(QLatin1Char('\n'), 1),
              QStringLiteral("R1,v,,,,,1,,,,\n"));
}

TEST(KicadSchImporter, BomDataAndSubSheets)
{
    Sheet sheet;
    const QString body =
        QStringLiteral("(symbol (lib_id \"Test:R\") (at 20 20 0) (property \"Reference\" \"R1\" (at 0 0 0))"
                       " (property \"Value\" \"10k\" (at 0 0 0)) (property \"MPN\" \"A\" (at 0 0 0)))\n"
                       "(symbol (lib_id \"Test:R\") (at 40 20 0) (property \"Reference\" \"R2\" (at 0 0 0))"
                       " (property \"Value\" \"10k\" (at 0 0 0)) (property \"MPN\" \"B\" (at 0 0 0)))\n"
                       "(symbol (lib_id \"\") (at 60 20 0) (property \"Reference\" \"C1\" (at 0 0 0))"
                       " (property \"Value\" \"1u\" (at 0 0 0)) (property \"Footprint\" \"F\" (at 0 0 0)))\n"
                       "(sheet (at 0 0) (size 10 10)) (sheet (at 20 0) (size 10 10))\n");
    Import r;
    run(sheet.write(body), r);
    ASSERT_TRUE(r.ok);
    // Parts of one class and value keep their own data; the unplaced symbol's counts too.
    ASSERT_EQ(r.project.components.size(), 2);
    EXPECT_EQ(importEntryOf(r.project, r.project.components.at(0)).mpn, QStringLiteral("A"));
    EXPECT_EQ(importEntryOf(r.project, r.project.components.at(1)).mpn, QStringLiteral("B"));
    EXPECT_EQ(r.project.bomMeta.value("resistor|10k").mpn, QStringLiteral("A"));
    EXPECT_EQ(r.project.bomMeta.value("capacitor|1u").footprint, QStringLiteral("F"));
    EXPECT_EQ(r.message,
              QStringLiteral("Imported root sheet only; skipped 2 hierarchical sub-sheet(s) "
                             "(whole-hierarchy import not yet supported): (unnamed), (unnamed)."));
}

// What the file holds that the project has no place for is said with its count, one kind per
// line: the sub-sheets by name, a no-connect marker on nothing, texts, bus aliases, where fields
// beyond the reference and value are shown, parts kept out of the BOM (power ports are no parts).
// A root with wires and no parts says so. What it can hold is carried: a hidden value or reference
// stays hidden, other fields stay with their parts, the MPN is read from the field a KiCad user
// keeps it in and says which, do-not-populate marks, no-connect markers on pins and the title
// block stay.
TEST(KicadSchImporter, SaysWhatIsNotCarried)
{
    Sheet sheet;
    const QString lcsc = QStringLiteral("(property \"LCSC\" \"C25804\" (at 0 0 0))");
    const QString body = placed("Test:R", "R1", 20, 20, 0, "(in_bom no) (on_board yes) (dnp yes) " + lcsc) +
        placed("Test:R", "R2", 40, 20, 0,
               "(in_bom yes) (on_board yes) (dnp no) " + lcsc +
                   " (property \"Sim.Device\" \"R\" (at 0 0 0) (hide yes)) (property \"Notes\" \"\" (at 0 0 0))"
                   " (property \"MPN\" \"\" (at 0 0 0)) (property \"Manf#\" \"RC0603FR-0710KL\" (at 0 0 0) (hide "
                   "yes))") +
        placed("Test:GND", "#PWR01", 60, 20, 0, "(in_bom no) (on_board no) (dnp no)") +
        QStringLiteral("(symbol (lib_id \"Test:R\") (at 80 20 0) (property \"Reference\" \"R3\" (at 80 17 0) "
                       "(effects (font (size 1.27 1.27)) hide)) (property \"Value\" \"4k7\" (at 80 23 0) (hide yes)))\n"
                       "(no_connect (at 20 16.19)) (no_connect (at 20 23.81)) (no_connect (at 5 5))\n"
                       "(text \"note\" (at 10 10 0))\n"
                       "(bus_alias \"DATA\" (members \"D0\" \"D1\"))\n"
                       "(title_block (title \"Board\") (rev \"B\") (comment 2 \"second\"))\n"
                       "(sheet (at 0 0) (size 10 10) (property \"Sheetname\" \"Power\" (at 0 0 0))"
                       " (property \"Sheetfile\" \"power.kicad_sch\" (at 0 0 0)))\n");
    Import r;
    run(sheet.write(body), r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message.split(QLatin1Char('\n')),
              (QStringList{
                  "Imported root sheet only; skipped 1 hierarchical sub-sheet(s) (whole-hierarchy import not yet "
                  "supported): Power (power.kicad_sch).",
                  "MPN read from the field \"Manf#\" of 1 part(s), and written back to it.",
                  "Not carried: 1 text(s).",
                  "Not carried: 1 bus alias(es).",
                  "Not carried: the shown places of the fields LCSC (2 part(s)), which are kept hidden.",
                  "Not carried: 1 part(s) marked to stay out of the BOM.",
                  "Not carried: 1 no-connect marker(s) on neither a pin nor a wire end.",
              }));
    const Component* r1 = component(r.project, "R1");
    const Component* r2 = component(r.project, "R2");
    ASSERT_TRUE(r1 && r2);
    EXPECT_TRUE(r1->doNotPopulate);
    EXPECT_FALSE(r2->doNotPopulate);
    EXPECT_TRUE(r1->pins.at(0).noConnect && r1->pins.at(1).noConnect);
    EXPECT_FALSE(r2->pins.at(0).noConnect || r2->pins.at(1).noConnect);
    EXPECT_EQ(r1->extraFields, (QList<PartField>{{"LCSC", "C25804"}}));
    EXPECT_EQ(r2->extraFields, (QList<PartField>{{"LCSC", "C25804"}, {"Sim.Device", "R"}, {"Notes", ""}}));
    EXPECT_EQ(r2->mpnField, QStringLiteral("Manf#"));
    EXPECT_EQ(importEntryOf(r.project, *r2).mpn, QStringLiteral("RC0603FR-0710KL"));
    EXPECT_TRUE(r1->mpnField.isEmpty());
    TitleBlock title;
    title.title = "Board";
    title.revision = "B";
    title.comments = QStringList{"", "second"};
    EXPECT_EQ(r.project.titleBlock, title);
    const Component* r3 = component(r.project, "R3");
    ASSERT_NE(r3, nullptr);
    EXPECT_FALSE(r3->showValue);
    EXPECT_FALSE(r3->showRefdes);
    EXPECT_TRUE(component(r.project, "R1")->showValue);

    Import wires;
    run(sheet.write(wire(10, 10, 20, 10) + label("A", 10, 10) +
                    "(sheet (at 40 0) (size 10 10) (property \"Sheetfile\" \"io.kicad_sch\" (at 0 0 0)))\n"),
        wires);
    ASSERT_TRUE(wires.ok) << wires.message.toStdString();
    EXPECT_TRUE(wires.message.contains("The root sheet holds wires and labels but no parts"))
        << wires.message.toStdString();
}

// Buses are not carried: the wire stubs that ran into them from the bus entries are left with a
// loose end, and a label that stood on the bus is left out; the notes say both.
TEST(KicadSchImporter, SaysWhatBusesLeaveLoose)
{
    Sheet sheet;
    const QString body = placed("Test:R", "R2", 32.54, 23.81) + placed("Test:R", "R3", 42.54, 23.81) +
        QStringLiteral("(bus (pts (xy 10 5) (xy 50 5)))\n"
                       "(bus_entry (at 30 5) (size 2.54 2.54))\n"
                       "(bus_entry (at 40 5) (size 2.54 2.54))\n") +
        wire(32.54, 7.54, 32.54, 20) + label("D0", 32.54, 10) + wire(42.54, 7.54, 42.54, 20) + label("D1", 42.54, 10) +
        label("D[0..1]", 15, 5);
    Import r;
    run(sheet.write(body), r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QStringList notes = r.message.split(QLatin1Char('\n'));
    EXPECT_TRUE(notes.contains("Not carried: 1 bus(es).")) << r.message.toStdString();
    EXPECT_TRUE(notes.contains("With the buses not carried, 2 wire end(s) that met a bus or bus entry now end loose "
                               "and 1 label(s) that stood on a bus are left out."))
        << r.message.toStdString();
    // The members keep their names: their labels stand on their stubs.
    EXPECT_EQ(netOf(r.project, "R2", "1"), "D0");
    EXPECT_EQ(netOf(r.project, "R3", "1"), "D1");
}

// A root read without its sub-sheets leaves the wires that ended on their sheet pins loose: the
// notes count them and name the pins, sheet by sheet. A wire end that also meets a part's pin, or
// one of its own net's labels, is not loose.
TEST(KicadSchImporter, SaysWhatSkippedSubSheetsLeaveLoose)
{
    Sheet sheet;
    const auto sheetSymbol = [](const QString& name, double x, const QString& pins) {
        return QStringLiteral("(sheet (at %1 0) (size 10 20) (property \"Sheetname\" \"%2\" (at 0 0 0))"
                              " (property \"Sheetfile\" \"%3.kicad_sch\" (at 0 0 0)) %4)\n")
            .arg(QString::number(x), name, name.toLower(), pins);
    };
    const QString body = placed("Test:R", "R1", 20, 50) + wire(20, 46.19, 20, 40) + wire(20, 40, 40, 40) +
        wire(20, 53.81, 20, 60) + wire(20, 60, 40, 60) + wire(30, 60, 30, 70) + label("OUT", 30, 70) +
        wire(60, 5, 60, 15) +
        sheetSymbol("Power", 40, "(pin \"VIN\" input (at 40 40 180)) (pin \"GND\" input (at 40 60 180))") +
        sheetSymbol("MCU", 60, "(pin \"SDA\" bidirectional (at 60 5 0)) (pin \"SCL\" input (at 60 15 0))") +
        sheetSymbol("Io", 80, "(pin \"OUT\" output (at 30 70 0))");
    Import r;
    run(sheet.write(body), r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.split(QLatin1Char('\n'))
                    .contains("With the sub-sheets skipped, 4 wire end(s) that ended on their sheet pins now end "
                              "loose: Power (power.kicad_sch): VIN, GND; MCU (mcu.kicad_sch): SDA, SCL."))
        << r.message.toStdString();
}

// The project's page is the file's paper, whatever its size: A2, a portrait A4, letter, the file's
// own size. A paper the program knows no size of becomes the smallest ISO page that holds the
// drawing, said; when none holds it, A4, with where the drawing reaches.
TEST(KicadSchImporter, PaperBecomesThePageThatHoldsTheDrawing)
{
    const struct
    {
        const char* paper;
        double x;
        double y;
        const char* page;
        const char* note; // start of the note, "" for none
    } cases[] = {
        {"(paper \"A4\")", 100, 50, "A4", ""},
        {"", 100, 50, "A4", ""},
        {"(paper \"A3\")", 380, 260, "A3", ""},
        {"(paper \"A2\")", 380, 260, "A2", ""},
        {"(paper \"A0\")", 1000, 700, "A0", ""},
        {"(paper \"USLetter\")", 100, 50, "USLetter", ""},
        {"(paper \"A4\" portrait)", 100, 250, "A4 portrait", ""},
        {"(paper \"User\" 600 400.5)", 550, 350, "User 600 400.5", ""},
        {"(paper \"GERBER\")", 500, 350, "A2",
         "Paper \"GERBER\" read as A2, the smallest page that holds the drawing."},
        {"(paper \"User\" 1e9 5)", 100, 50, "A4", "Paper \"User 1e9 5\" read as A4, the smallest page"},
        {"(paper \"Huge\")", 1300, 50, "A4", "Paper \"Huge\" read as A4; no page holds the drawing, which spans"},
    };
    Sheet sheet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper);
        Import r;
        run(sheet.write(QString::fromLatin1(c.paper) + "\n" + placed("Test:R", "R1", c.x, c.y)), r);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.project.pageSize, QString::fromLatin1(c.page));
        if (*c.note) {
            EXPECT_TRUE(r.message.startsWith(QString::fromLatin1(c.note))) << r.message.toStdString();
        } else {
            EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
        }
    }
}

// A root holding only sheet symbols has nothing of its own to import: the failure names the
// sheets whose content was not read, with the field names of KiCad 8 and of KiCad 6.
TEST(KicadSchImporter, RootOfSheetSymbolsOnlyNamesTheSheets)
{
    Sheet sheet;
    const QString body = QStringLiteral("(sheet (at 0 0) (size 10 10) (property \"Sheetname\" \"Power\" (at 0 0 0))"
                                        " (property \"Sheetfile\" \"power.kicad_sch\" (at 0 0 0)))\n"
                                        "(sheet (at 20 0) (size 10 10) (property \"Sheet name\" \"IO\" (at 0 0 0))"
                                        " (property \"Sheet file\" \"io.kicad_sch\" (at 0 0 0)))\n"
                                        "(sheet (at 40 0) (size 10 10))\n");
    Import r;
    const QString path = sheet.write(body);
    run(path, r);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              path +
                  QStringLiteral(": no components or nets found on the root sheet; its content is in 3 "
                                 "hierarchical sub-sheet(s), which are not imported (whole-hierarchy "
                                 "import not yet supported): Power (power.kicad_sch), IO (io.kicad_sch), "
                                 "(unnamed)"));
    // Without sheets the failure stays as it was.
    Import empty;
    const QString plain = sheet.write(QString());
    run(plain, empty);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.message, plain + QStringLiteral(": no components or nets found"));
}

TEST(KicadSchImporter, EmbeddedSymbolsAndLibName)
{
    Sheet sheet;
    // Embedded symbols: one with a hostile nickname, one without a nickname, one replacing a
    // library symbol, and a placed symbol whose lib_name picks its own embedded copy.
    const QString libs = libSymbols(QStringLiteral(
        " (symbol \"../../../../../../tmp/kelvora-evil:X\" (property \"Reference\" \"U\" (at 0 0 0))"
        "  (property \"Description\" \"say \\\"hi\\\" \\\\ (x\" (at 0 0 0)))\n"
        " (symbol \"LM358\" (property \"Reference\" \"U\" (at 0 0 0))"
        "  (symbol \"LM358_1_1\" (pin passive line (at 0 2.54 270) (length 1.27) (name \"~\") (number \"1\"))))\n"
        " (symbol \"Device:R\" (property \"Reference\" \"R\" (at 0 0 0))"
        "  (symbol \"R_1_1\" (pin passive line (at 0 1.27 270) (length 1.27) (name \"~\") (number \"1\"))))\n"));
    QFile f(sheet.dir() + "/lib.kicad_sch");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("(kicad_sch (version 20231120)\n" + libs + placed("Device:R", "R1", 10, 10) +
             placed("Test:R", "R2", 30, 30, 0, "(lib_name \"Test:R_1\")") + placed("LM358", "U1", 50, 50) + ")\n")
                .toUtf8());
    f.close();

    Import r;
    ASSERT_TRUE(loadShippedLibrary(r.library));
    run(f.fileName(), r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists("/tmp/kelvora-evil.kicad_sym"));
    const SymbolDef* evil = r.library.find("../../../../../../tmp/kelvora-evil:X");
    ASSERT_NE(evil, nullptr);
    EXPECT_EQ(evil->properties.value("Description").value, QStringLiteral("say \"hi\" \\ (x"));
    EXPECT_NE(r.library.find("imported:LM358"), nullptr);
    // The file's Device:R, which differs from the library's, is kept beside it for R1.
    ASSERT_NE(r.library.find("Device:R"), nullptr);
    EXPECT_EQ(r.library.find("Device:R")->pins.size(), 2);
    const SymbolDef* rescued = r.library.find("kelvora_rescue:R-Device");
    ASSERT_NE(rescued, nullptr);
    EXPECT_EQ(rescued->pins.size(), 1);
    EXPECT_FALSE(QFile::exists(rescued->sourceFile));
    ASSERT_NE(component(r.project, "R1"), nullptr);
    EXPECT_EQ(component(r.project, "R1")->symbolRef, QStringLiteral("kelvora_rescue:R-Device"));

    const Component* r2 = component(r.project, "R2");
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2->symbolRef, QStringLiteral("Test:R_1"));
    ASSERT_EQ(r2->pins.size(), 2);
    EXPECT_EQ(r2->pins.first().wireXy, QPointF(300, 300 - 50.8));
    // A placed lib id without a nickname finds the copy registered under "imported:".
    const Component* u1 = component(r.project, "U1");
    ASSERT_NE(u1, nullptr);
    EXPECT_EQ(u1->symbolRef, QStringLiteral("imported:LM358"));
    EXPECT_EQ(u1->pins.size(), 1);
}

// A file draws its parts with its own symbols, whatever this machine's libraries hold under the
// same lib ids: each kept where it differs, none replacing the machine's.
TEST(KicadSchImporter, FileSymbolsKeepTheirDrawingBesideTheMachines)
{
    SymbolLibrary machine;
    ASSERT_TRUE(loadShippedLibrary(machine));
    // A library of KiCad's installation, read only when a lib id of it is looked up.
    int installedReads = 0;
    machine.setResolver([&](const QString& libId) -> const SymbolDef* {
        if (LibId::parse(libId).nickname() != QLatin1String("Inst") || machine.find(QStringLiteral("Inst:Q")))
            return machine.find(libId);
        ++installedReads;
        SymbolDef q = *machine.find(QStringLiteral("Device:Q_NPN_BCE"));
        q.name = QStringLiteral("Q");
        machine.insert(QStringLiteral("Inst:Q"), q);
        return machine.find(libId);
    });
    const SymbolDef shippedC = *machine.find(QStringLiteral("Device:C"));
    const QString sameR =
        embeddedSymbolLines(*machine.find(QStringLiteral("Device:R")), "Device:R", nullptr).join("\n");
    const auto onePin = [](const QString& libId, double y) {
        const QString name = LibId::parse(libId).name();
        return QStringLiteral(
                   "(symbol \"%1\" (property \"Reference\" \"X\" (at 0 0 0)) (symbol \"%2_1_1\" (pin passive "
                   "line (at 0 %3 270) (length 1.27) (name \"~\") (number \"1\"))))\n")
            .arg(libId, name, QString::number(y));
    };
    const struct
    {
        const char* libId;
        QString libSymbol;
        const char* partOn; // the lib id the part takes
    } cases[] = {
        {"Device:R", sameR, "Device:R"},
        {"Device:C", onePin("Device:C", 2.54), "kelvora_rescue:C-Device"},
        {"Inst:Q", onePin("Inst:Q", 2.54), "kelvora_rescue:Q-Inst"},
        {"Missing:X", onePin("Missing:X", 2.54), "Missing:X"},
    };
    QString libs = QStringLiteral("(lib_symbols\n");
    QString body;
    int n = 0;
    for (const auto& c : cases) {
        libs += c.libSymbol;
        body += placed(QString::fromLatin1(c.libId), QStringLiteral("P%1").arg(++n), 20.32 * n, 20.32);
    }
    Sheet sheet;
    const QString path = sheet.dir() + QStringLiteral("/own.kicad_sch");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("(kicad_sch (version 20231120)\n" + libs + ")\n" + body + ")\n").toUtf8());
    f.close();

    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read == 1 ? "first read" : "read again");
        Project project;
        QString message;
        ASSERT_TRUE(KicadSchImporter::importSchematic(path, &project, &message, &machine)) << message.toStdString();
        n = 0;
        for (const auto& c : cases) {
            const Component* part = component(project, QStringLiteral("P%1").arg(++n));
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->symbolRef, QString::fromLatin1(c.partOn)) << c.libId;
            EXPECT_FALSE(part->pins.isEmpty()) << c.libId;
        }
        // The machine's own symbols stay as they were; an equal rescued copy is reused.
        EXPECT_TRUE(KicadSchImporter::sameWrittenSymbol(*machine.find(QStringLiteral("Device:C")), shippedC));
        EXPECT_EQ(machine.find(QStringLiteral("kelvora_rescue:C-Device_2")), nullptr);
        EXPECT_TRUE(message.contains(QStringLiteral("Device:C as kelvora_rescue:C-Device, Inst:Q as "
                                                    "kelvora_rescue:Q-Inst")))
            << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("Device:R as"))) << message.toStdString();
    }
    EXPECT_EQ(installedReads, 1);

    // Another file's Device:C, drawn otherwise again, is a second rescued copy.
    QFile other(sheet.dir() + QStringLiteral("/other.kicad_sch"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(("(kicad_sch (version 20231120)\n(lib_symbols\n" + onePin("Device:C", 5.08) + ")\n" +
                 placed("Device:C", "C1", 20.32, 20.32) + ")\n")
                    .toUtf8());
    other.close();
    Project project;
    QString message;
    ASSERT_TRUE(KicadSchImporter::importSchematic(other.fileName(), &project, &message, &machine));
    ASSERT_NE(component(project, "C1"), nullptr);
    EXPECT_EQ(component(project, "C1")->symbolRef, QStringLiteral("kelvora_rescue:C-Device_2"));
}

// Units of one reference that the file draws from two library symbols stay one part: on the
// symbol of its lowest unit where the others draw their units alike, else on a rescued copy that
// holds each unit as the file drew it. Units that repeat are two parts, left to the annotation.
TEST(KicadSchImporter, UnitsOfOneReferenceFromTwoSymbolsStayOnePart)
{
    const auto flipFlop = [](const QString& name, double reach) {
        return QStringLiteral(
                   "(symbol \"L:%1\" (property \"Reference\" \"U\" (at 0 0 0))\n"
                   " (symbol \"%1_1_1\" (pin input line (at -7.62 0 0) (length 2.54) (name \"D\") (number \"1\")))\n"
                   " (symbol \"%1_2_1\" (pin input line (at -7.62 0 0) (length 2.54) (name \"D\") (number \"3\")))\n"
                   " (symbol \"%1_3_1\" (pin power_in line (at 0 %2 270) (length 2.54) (name \"VCC\") "
                   "(number \"14\"))))\n")
            .arg(name, QString::number(reach));
    };
    const auto unit = [](const QString& libId, const QString& ref, int u, double x) {
        return placed(libId, ref, x, 20.32, 0, QStringLiteral("(unit %1)").arg(u));
    };
    const QString libs = QStringLiteral("(lib_symbols\n") + flipFlop("LS", 5.08) + flipFlop("HC", 5.08) +
        flipFlop("ALT", 7.62) + QStringLiteral(")\n");
    const QString body = unit("L:LS", "U1", 1, 20.32) + unit("L:LS", "U1", 2, 40.64) + unit("L:HC", "U1", 3, 60.96) +
        unit("L:ALT", "U2", 3, 81.28) + unit("L:LS", "U2", 1, 101.6) + unit("L:LS", "U2", 2, 121.92) +
        unit("L:LS", "U3", 1, 142.24) + unit("L:HC", "U3", 1, 162.56);
    Sheet sheet;
    const QString path = sheet.dir() + QStringLiteral("/units.kicad_sch");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("(kicad_sch (version 20231120)\n" + libs + body + ")\n").toUtf8());
    f.close();
    Import r;
    run(path, r);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(r.project.components.size(), 8);
    const QString expected[] = {
        "L:LS", "L:LS", "L:LS", "kelvora_rescue:LS-L", "kelvora_rescue:LS-L", "kelvora_rescue:LS-L", "L:LS", "L:HC"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.project.components.at(i).symbolRef, expected[i]) << i;
    // Each unit's pins stay where its file put them.
    EXPECT_EQ(r.project.components.at(2).pins.first().wireXy, QPointF(609.6, 203.2 - 50.8));
    EXPECT_EQ(r.project.components.at(3).pins.first().wireXy, QPointF(812.8, 203.2 - 76.2));
    const SymbolDef* joined = r.library.find(QStringLiteral("kelvora_rescue:LS-L"));
    ASSERT_NE(joined, nullptr);
    ASSERT_EQ(joined->pinsForUnit(3, 1).size(), 1);
    EXPECT_DOUBLE_EQ(joined->pinsForUnit(3, 1).first().y, 7.62);
    EXPECT_DOUBLE_EQ(joined->pinsForUnit(1, 1).first().x, -7.62);
    EXPECT_TRUE(r.message.contains(QStringLiteral("U1 (units 1, 2 of L:LS; unit 3 of L:HC), as L:LS; U2 (units 1, 2 "
                                                  "of L:LS; unit 3 of L:ALT), as kelvora_rescue:LS-L")))
        << r.message.toStdString();
    EXPECT_FALSE(r.message.contains(QStringLiteral("U3 ("))) << r.message.toStdString();
}

TEST(KicadSchImporter, FailuresLeaveProjectAsExpected)
{
    Sheet sheet;
    Project project;
    project.components.append(Component());
    QString message;
    const QString broken = sheet.dir() + "/broken.kicad_sch";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("(kicad_sch (symbol \"unterminated");
    f.close();
    EXPECT_FALSE(KicadSchImporter::importSchematic(broken, &project, &message, nullptr));
    EXPECT_TRUE(message.startsWith("cannot parse " + broken + ": ")) << message.toStdString();
    EXPECT_EQ(project.components.size(), 1);

    const QString other = sheet.dir() + "/other.kicad_sch";
    QFile g(other);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("(kicad_pcb (version 1))");
    g.close();
    EXPECT_FALSE(KicadSchImporter::importSchematic(other, &project, &message, nullptr));
    EXPECT_EQ(message, other + ": no (kicad_sch ...) root");
    EXPECT_EQ(project.components.size(), 1);

    const QString lone = sheet.write(label("LONELY", 10, 10));
    EXPECT_FALSE(KicadSchImporter::importSchematic(lone, &project, &message, nullptr));
    EXPECT_EQ(message, lone + ": no components or nets found");
    EXPECT_TRUE(project.components.isEmpty());

    // Numbers that cannot be positions or sizes are refused, naming where they sit, instead of
    // silently becoming a clamped or zero coordinate; the project is left as it was.
    const struct
    {
        const char* what;
        QString body;
        const char* problem;
    } absurd[] = {
        {"huge symbol position", placed("Test:R", "R1", 1e300, -1e300, 90), "symbol > at: 1e+300 is out of range"},
        {"huge wire end", wire(1e308, 0, 0, 0), "wire > pts > xy: 1e+308 is out of range"},
        {"NaN wire end", "(wire (pts (xy nan 0) (xy 1 1)))", "wire > pts > xy: nan is not a finite number"},
        {"infinite label", "(label \"L\" (at inf 0 0))", "label > at: inf is not a finite number"},
        {"overflowing number", "(junction (at 1e400 0))", "junction > at: inf is not a finite number"},
        {"negative font size", "(text \"t\" (at 1 1 0) (effects (font (size -1.27 1.27))))",
         "text > effects > font > size: -1.27 is negative"},
    };
    for (const auto& c : absurd) {
        Project kept;
        kept.components.append(Component());
        const QString path = sheet.write(placed("Test:R", "R9", 10, 10) + c.body);
        EXPECT_FALSE(KicadSchImporter::importSchematic(path, &kept, &message, nullptr)) << c.what;
        EXPECT_TRUE(message.startsWith(path + ": " + c.problem)) << c.what << ": " << message.toStdString();
        EXPECT_EQ(kept.components.size(), 1) << c.what;
    }
    // Only the sheet's own numbers count: another top-level list before it may hold anything,
    // and a file that does not parse says so whatever numbers it holds.
    const QString sheetAfterOther = sheet.dir() + QStringLiteral("/after_other.kicad_sch");
    {
        const QString good = sheet.write(placed("Test:R", "R1", 10, 10));
        QFile in(good);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(sheetAfterOther);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("(kicad_pcb (at 1e400 0))\n" + in.readAll());
    }
    Project afterOther;
    EXPECT_TRUE(KicadSchImporter::importSchematic(sheetAfterOther, &afterOther, &message, nullptr))
        << message.toStdString();
    const QString unparsed = sheet.write(placed("Test:R", "R1", 10, 10) + "(junction (at 1e400 0)) (wire (pts");
    Project notParsed;
    EXPECT_FALSE(KicadSchImporter::importSchematic(unparsed, &notParsed, &message, nullptr));
    EXPECT_TRUE(message.startsWith(QStringLiteral("cannot parse ") + unparsed)) << message.toStdString();

    // A bus entry's size is a signed offset.
    Project bus;
    EXPECT_TRUE(KicadSchImporter::importSchematic(
        sheet.write(placed("Test:R", "R1", 10, 10) + "(bus_entry (at 5 5) (size -2.54 2.54))"), &bus, &message,
        nullptr))
        << message.toStdString();

    // Without a library nothing gets pins, but the symbols are still placed.
    Project bare;
    ASSERT_TRUE(
        KicadSchImporter::importSchematic(sheet.write(placed("Test:R", "R1", 10, 10)), &bare, nullptr, nullptr));
    EXPECT_TRUE(bare.components.first().pins.isEmpty());
}
