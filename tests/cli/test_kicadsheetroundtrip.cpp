// KiCad sheets as real projects have them, one small fixture per fault a user met: parts that
// share a reference, a unit-2 part of a library not on this machine, a pin number repeated across
// units, footprints other than the symbol's default, an A3 sheet and other papers, a wire end
// snapped under its label, no-connect markers and fields the program does not keep, power symbols
// with a power output, a hierarchical root, a file's own Device:R, a pin number repeated in one
// unit, units from two library symbols, parts sharing a part number, symbols of the program's own
// libraries. Each goes the road "--load-test <file> --export-kicad <folder>" takes three times,
// each pass reading the file the one before wrote, on a machine of its own or all on one, and every
// written file is read with the tests' own reader of the format and judged against the source.
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "helpers_kicad.h"
#include "session/projectsession.h"
#include "testsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

namespace {

// ---- Writing a sheet as KiCad 8 does ----

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString mm(double v)
{
    return QString::number(v, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

struct LibPin
{
    const char* number;
    double x;
    double y;
    int angle;
    const char* type = "passive";
    const char* name = "~";
};

// A library symbol with its units (0: common to all) as the file's lib_symbols hold it.
QString libSymbol(const QString& libId, const QString& reference, const QString& value,
                  const QList<QPair<int, QList<LibPin>>>& units, bool power = false,
                  const QString& footprint = QString(), const QString& description = QString())
{
    const QString name = libId.section(QLatin1Char(':'), 1);
    QString s = QStringLiteral("\t\t(symbol \"%1\"%2 (pin_names (offset 0)) (exclude_from_sim no) (in_bom yes) "
                               "(on_board yes)\n")
                    .arg(libId, power ? QStringLiteral(" (power)") : QString());
    const auto property = [&](const QString& key, const QString& text, bool hidden) {
        s += QStringLiteral("\t\t\t(property \"%1\" \"%2\" (at 0 0 0) (effects (font (size 1.27 1.27))%3))\n")
                 .arg(key, text, hidden ? QStringLiteral(" hide") : QString());
    };
    property(QStringLiteral("Reference"), reference, power);
    property(QStringLiteral("Value"), value, false);
    property(QStringLiteral("Footprint"), footprint, true);
    property(QStringLiteral("Datasheet"), QStringLiteral("~"), true);
    if (!description.isEmpty())
        property(QStringLiteral("Description"), description, true);
    s += QStringLiteral("\t\t\t(symbol \"%1_0_1\" (rectangle (start -1.016 -2.54) (end 1.016 2.54) (stroke (width "
                        "0.254) (type default)) (fill (type none))))\n")
             .arg(name);
    for (const auto& [unit, pins] : units) {
        s += QStringLiteral("\t\t\t(symbol \"%1_%2_1\"").arg(name).arg(unit);
        for (const LibPin& p : pins) {
            const bool hidden = QByteArray(p.type) == "power_in" || QByteArray(p.type) == "power_out";
            s += QStringLiteral("\n\t\t\t\t(pin %1 line (at %2 %3 %4) (length %5)%6 (name \"%7\" (effects (font (size "
                                "1.27 1.27)))) (number \"%8\" (effects (font (size 1.27 1.27)))))")
                     .arg(QLatin1String(p.type), mm(p.x), mm(p.y), QString::number(p.angle),
                          power ? QStringLiteral("0") : QStringLiteral("1.27"),
                          power && hidden ? QStringLiteral(" hide") : QString(), QLatin1String(p.name),
                          QLatin1String(p.number));
        }
        s += QStringLiteral(")\n");
    }
    return s + QStringLiteral("\t\t)\n");
}

const QList<LibPin> kResistorPins = {{"1", 0, 3.81, 270}, {"2", 0, -3.81, 90}};

QString resistorSymbol(const QString& libId = QStringLiteral("Device:R"),
                       const QString& footprint = QStringLiteral("Resistor_SMD:R_0805_2012Metric"))
{
    return libSymbol(libId, QStringLiteral("R"), libId.section(QLatin1Char(':'), 1), {{1, kResistorPins}}, false,
                     footprint);
}

struct Placed
{
    QString libId;
    QString reference;
    double x = 0;
    double y = 0;
    QString value = QStringLiteral("10k");
    int unit = 1;
    QString footprint;
    QStringList pins = {QStringLiteral("1"), QStringLiteral("2")};
    QList<QPair<QString, QString>> fields; // beyond the mandatory ones
    QString flags = QStringLiteral("(in_bom yes) (on_board yes) (dnp no)");
    bool valueHidden = false;
    QString instance; // the reference the root's instance entry gives, when it has one
    QString referenceEffects = QStringLiteral("0) (effects (font (size 1.27 1.27))");
    QString valueEffects = QStringLiteral("0) (effects (font (size 1.27 1.27))");
};

// A part on `libId` at (x, y) mm with the common defaults; `footprint` its own.
Placed part(const QString& libId, const QString& reference, double x, double y,
            const QString& value = QStringLiteral("10k"), const QString& footprint = QString())
{
    Placed p;
    p.libId = libId;
    p.reference = reference;
    p.x = x;
    p.y = y;
    p.value = value;
    p.footprint = footprint;
    return p;
}

// The same part with other settings: its unit and pins, fields, flags.
Placed withUnit(Placed p, int unit, const QStringList& pins)
{
    p.unit = unit;
    p.pins = pins;
    return p;
}

Placed withFields(Placed p, const QList<QPair<QString, QString>>& fields)
{
    p.fields = fields;
    return p;
}

Placed withFlags(Placed p, const QString& flags, bool valueHidden = false)
{
    p.flags = flags;
    p.valueHidden = valueHidden;
    return p;
}

// The root uuid of the fixtures' sheets, which their instance entries name.
const QString kRootUuid = QStringLiteral("4d1c6ef0-0b51-4c57-9a7e-5b6f1f6c2b10");

QString placed(const Placed& p)
{
    QString s = QStringLiteral("\t(symbol (lib_id \"%1\") (at %2 %3 0) (unit %4) (exclude_from_sim no) %5\n"
                               "\t\t(uuid \"%6\")\n")
                    .arg(p.libId, mm(p.x), mm(p.y), QString::number(p.unit), p.flags, uuid());
    // `effects` runs from the angle of (at ...) to the end of the font list.
    const auto property = [&](const QString& key, const QString& text, double dx, bool hidden,
                              const QString& effects = QStringLiteral("0) (effects (font (size 1.27 1.27))")) {
        s += QStringLiteral("\t\t(property \"%1\" \"%2\" (at %3 %4 %5%6))\n")
                 .arg(key, text, mm(p.x + dx), mm(p.y), effects, hidden ? QStringLiteral(" hide") : QString());
    };
    property(QStringLiteral("Reference"), p.reference, 2.54, p.reference.startsWith(QLatin1Char('#')),
             p.referenceEffects);
    property(QStringLiteral("Value"), p.value, 5.08, p.valueHidden, p.valueEffects);
    property(QStringLiteral("Footprint"), p.footprint, 0, true);
    for (const auto& [key, text] : p.fields)
        property(key, text, 0, true);
    for (const QString& pin : p.pins)
        s += QStringLiteral("\t\t(pin \"%1\" (uuid \"%2\"))\n").arg(pin, uuid());
    if (!p.instance.isEmpty()) {
        s += QStringLiteral("\t\t(instances (project \"old\" (path \"/%1\" (reference \"%2\") (unit %3))))\n")
                 .arg(kRootUuid, p.instance, QString::number(p.unit));
    }
    return s + QStringLiteral("\t)\n");
}

QString wire(double x1, double y1, double x2, double y2)
{
    return QStringLiteral("\t(wire (pts (xy %1 %2) (xy %3 %4)) (stroke (width 0) (type default)) (uuid \"%5\"))\n")
        .arg(mm(x1), mm(y1), mm(x2), mm(y2), uuid());
}

QString label(const QString& name, double x, double y)
{
    return QStringLiteral("\t(label \"%1\" (at %2 %3 0) (effects (font (size 1.27 1.27)) (justify left bottom)) "
                          "(uuid \"%4\"))\n")
        .arg(name, mm(x), mm(y), uuid());
}

QString globalLabel(const QString& name, double x, double y)
{
    return QStringLiteral("\t(global_label \"%1\" (shape input) (at %2 %3 0) (effects (font (size 1.27 1.27)) "
                          "(justify left)) (uuid \"%4\"))\n")
        .arg(name, mm(x), mm(y), uuid());
}

QString noConnect(double x, double y)
{
    return QStringLiteral("\t(no_connect (at %1 %2) (uuid \"%3\"))\n").arg(mm(x), mm(y), uuid());
}

QString sheetSymbol(const QString& name, const QString& file, double x, double y)
{
    return QStringLiteral("\t(sheet (at %1 %2) (size 20.32 10.16) (uuid \"%3\")\n"
                          "\t\t(property \"Sheetname\" \"%4\" (at %1 %2 0))\n"
                          "\t\t(property \"Sheetfile\" \"%5\" (at %1 %6 0))\n\t)\n")
        .arg(mm(x), mm(y), uuid(), name, file, mm(y + 11.43));
}

QString sheetText(const QString& libSymbols, const QString& body, const QString& paper = QStringLiteral("\"A4\""),
                  const QString& titleBlock = QString())
{
    return QStringLiteral("(kicad_sch (version 20231120) (generator \"eeschema\") (generator_version \"8.0\")\n"
                          "\t(uuid \"%1\")\n\t(paper %2)\n%3\t(lib_symbols\n%4\t)\n%5"
                          "\t(sheet_instances (path \"/\" (page \"1\")))\n)\n")
        .arg(kRootUuid, paper, titleBlock, libSymbols, body);
}

// A resistor standing upright at (x, y) with a wire from each pin to a label of its own.
QString wiredResistor(const Placed& p, const QString& top, const QString& bottom)
{
    return wire(p.x, p.y - 3.81, p.x, p.y - 7.62) + label(top, p.x, p.y - 7.62) +
        wire(p.x, p.y + 3.81, p.x, p.y + 7.62) + label(bottom, p.x, p.y + 7.62) + placed(p);
}

// ---- The fixtures ----

struct Fixture
{
    const char* name;
    QString text;
    QString paper;               // the paper every written file must have
    QStringList references = {}; // those the parts (power ports aside) must have, in order; empty: any
};

QList<Fixture> fixtures()
{
    QList<Fixture> out;
    // Two parts not yet annotated on labels A-B and C-D, and two parts copied with one reference:
    // none may land in parallel with the other.
    out.append(
        {"shared references",
         sheetText(
             resistorSymbol(),
             wiredResistor(part("Device:R", "R?", 101.6, 101.6, "10k", "Resistor_SMD:R_0603_1608Metric"), "A", "B") +
                 wiredResistor(part("Device:R", "R?", 127, 101.6, "10k", "Resistor_SMD:R_0402_1005Metric"), "C", "D") +
                 wiredResistor(part("Device:R", "R5", 152.4, 101.6), "A", "E") +
                 wiredResistor(part("Device:R", "R5", 177.8, 101.6), "F", "D")),
         "A4"});

    // A dual op amp of a library this machine lacks: one part placed as unit 2 alone, another as
    // both units, sharing the supply pins of unit 0.
    {
        const QString dual =
            libSymbol(QStringLiteral("MyLib:Dual"), QStringLiteral("U"), QStringLiteral("Dual"),
                      {{0, {{"4", 0, -7.62, 90, "power_in", "V-"}, {"8", 0, 7.62, 270, "power_in", "V+"}}},
                       {1,
                        {{"1", 7.62, 0, 180, "output"},
                         {"2", -7.62, -2.54, 0, "input", "-"},
                         {"3", -7.62, 2.54, 0, "input", "+"}}},
                       {2,
                        {{"7", 7.62, 0, 180, "output"},
                         {"6", -7.62, -2.54, 0, "input", "-"},
                         {"5", -7.62, 2.54, 0, "input", "+"}}}});
        QString body;
        const auto opamp = [&](const QString& reference, int unit, double x, const QString& suffix) {
            const double y = 101.6;
            const QStringList pins =
                unit == 1 ? QStringList{"1", "2", "3", "4", "8"} : QStringList{"7", "6", "5", "4", "8"};
            body += wire(x + 7.62, y, x + 12.7, y) + label(QStringLiteral("OUT") + suffix, x + 12.7, y);
            body +=
                wire(x - 7.62, y + 2.54, x - 12.7, y + 2.54) + label(QStringLiteral("IN") + suffix, x - 12.7, y + 2.54);
            body +=
                wire(x - 7.62, y - 2.54, x - 12.7, y - 2.54) + label(QStringLiteral("FB") + suffix, x - 12.7, y - 2.54);
            body += wire(x, y + 7.62, x, y + 12.7) + label(QStringLiteral("VN"), x, y + 12.7);
            body += wire(x, y - 7.62, x, y - 12.7) + label(QStringLiteral("VP"), x, y - 12.7);
            body += placed(withUnit(part("MyLib:Dual", reference, x, y, "TL072"), unit, pins));
        };
        opamp(QStringLiteral("U1"), 2, 101.6, QStringLiteral("1"));
        opamp(QStringLiteral("U2"), 1, 152.4, QStringLiteral("2"));
        opamp(QStringLiteral("U2"), 2, 203.2, QStringLiteral("3"));
        out.append({"unit 2 of a missing library", sheetText(dual, body), "A4"});
    }

    // An RGB LED whose common anode is pin 4 in each of its three units: of a library this machine
    // lacks, and under the lib id of a one-unit symbol this machine has.
    const auto rgbLed = [](const QString& libId) {
        const QString rgb =
            libSymbol(libId, QStringLiteral("D"), QStringLiteral("RGB"),
                      {{1, {{"1", 0, 3.81, 270, "passive", "R"}, {"4", 0, -3.81, 90, "passive", "A"}}},
                       {2, {{"2", 0, 3.81, 270, "passive", "G"}, {"4", 0, -3.81, 90, "passive", "A"}}},
                       {3, {{"3", 0, 3.81, 270, "passive", "B"}, {"4", 0, -3.81, 90, "passive", "A"}}}});
        QString body;
        const char* colours[] = {"RED", "GREEN", "BLUE"};
        for (int unit = 1; unit <= 3; ++unit) {
            const double x = 76.2 + 25.4 * unit;
            body += wiredResistor(withUnit(part(libId, "D1", x, 101.6, "RGB"), unit, {QString::number(unit), "4"}),
                                  QString::fromLatin1(colours[unit - 1]), QStringLiteral("ANODE"));
        }
        return sheetText(rgb, body);
    };
    out.append({"pin number repeated across units", rgbLed(QStringLiteral("MyLib:RGB")), "A4"});
    out.append({"three units under a one-unit symbol's lib id", rgbLed(QStringLiteral("Device:LED")), "A4"});

    // Parts whose footprints differ from their symbols' default (0805), one without a footprint.
    out.append(
        {"own footprints",
         sheetText(
             resistorSymbol() + resistorSymbol(QStringLiteral("MyLib:R_0603")),
             wiredResistor(part("Device:R", "R1", 101.6, 101.6, "10k", "Resistor_SMD:R_0603_1608Metric"), "A", "B") +
                 wiredResistor(part("MyLib:R_0603", "R2", 127, 101.6, "10k", "Resistor_SMD:R_0402_1005Metric"), "B",
                               "C") +
                 wiredResistor(part("MyLib:R_0603", "R3", 152.4, 101.6, "10k", "Resistor_SMD:R_0402_1005Metric"), "C",
                               "D") +
                 wiredResistor(part("MyLib:R_0603", "R4", 177.8, 101.6, "1k"), "D", "E")),
         "A4"});

    // No MPN anywhere but the one part whose file gives one; the op amp's value is its symbol's
    // name, and neither is a part number.
    {
        const QString opamp = libSymbol(
            QStringLiteral("MyLib:TL074"), QStringLiteral("U"), QStringLiteral("TL074"),
            {{1, {{"1", 7.62, 0, 180, "output"}, {"2", -7.62, -2.54, 0, "input"}, {"3", -7.62, 2.54, 0, "input"}}}});
        QString body = placed(withUnit(part("MyLib:TL074", "U1", 101.6, 101.6, "TL074"), 1, {"1", "2", "3"}));
        body += wire(109.22, 101.6, 114.3, 101.6) + label(QStringLiteral("OUT"), 114.3, 101.6);
        body += wire(93.98, 104.14, 88.9, 104.14) + label(QStringLiteral("IN"), 88.9, 104.14);
        body += wiredResistor(withFields(part("Device:R", "R1", 127, 101.6, "10k", "Resistor_SMD:R_0603_1608Metric"),
                                         {{"MPN", "RC0603FR-0710KL"}}),
                              "OUT", "IN");
        out.append({"no made-up MPN", sheetText(resistorSymbol() + opamp, body), "A4"});
    }

    // An A3 sheet whose parts reach beyond A4, and papers the project has not: the smaller of A4
    // and A3 that holds the drawing.
    const QString spread = wiredResistor(part("Device:R", "R1", 30.48, 30.48), "A", "B") +
        wiredResistor(part("Device:R", "R2", 381, 261.62), "B", "C");
    out.append({"A3 sheet", sheetText(resistorSymbol(), spread, QStringLiteral("\"A3\"")), "A3"});
    out.append({"A2 sheet", sheetText(resistorSymbol(), spread, QStringLiteral("\"A2\"")), "A2"});
    // An A2 sheet whose parts reach past A3, a sheet of its own size, a portrait one: each paper kept.
    const QString wide = spread + wiredResistor(part("Device:R", "R3", 558.8, 381), "C", "D");
    out.append({"A2 sheet beyond A3", sheetText(resistorSymbol(), wide, QStringLiteral("\"A2\"")), "A2"});
    out.append({"paper of its own size", sheetText(resistorSymbol(), wide, QStringLiteral("\"User\" 600 430")),
                "User 600 430"});
    out.append({"portrait paper",
                sheetText(resistorSymbol(),
                          wiredResistor(part("Device:R", "R1", 30.48, 30.48), "A", "B") +
                              wiredResistor(part("Device:R", "R2", 101.6, 254), "B", "C"),
                          QStringLiteral("\"A4\" portrait")),
                "A4 portrait"});
    out.append({"US letter sheet",
                sheetText(resistorSymbol(),
                          wiredResistor(part("Device:R", "R1", 30.48, 30.48), "A", "B") +
                              wiredResistor(part("Device:R", "R2", 101.6, 101.6), "B", "C"),
                          QStringLiteral("\"USLetter\"")),
                "USLetter"});

    // Wire ends off the grid with their labels on them: snapped, both move together.
    out.append({"wire snapped under its label",
                sheetText(resistorSymbol(),
                          placed(part("Device:R", "R1", 101.6, 101.6)) + placed(part("Device:R", "R2", 127, 101.6)) +
                              wire(101.6, 97.79, 101.6, 93.1) + label(QStringLiteral("X"), 101.6, 93.1) +
                              wire(127, 97.79, 127, 93.1) + label(QStringLiteral("X"), 127, 93.1) +
                              wire(101.6, 105.41, 101.6, 110.3) + wire(101.6, 110.3, 104.1, 110.3) +
                              label(QStringLiteral("Y"), 104.1, 110.3) + wire(127, 105.41, 127, 110.3) +
                              label(QStringLiteral("Y"), 127, 110.3)),
                "A4"});

    // Wires that end at a second label of their net, a global one of the same text and a local one
    // of another text that another part's wire carries too: every such end still ends at a label.
    out.append({"second labels on a net",
                sheetText(resistorSymbol(),
                          placed(part("Device:R", "R1", 101.6, 101.6)) + wire(101.6, 97.79, 101.6, 93.98) +
                              label(QStringLiteral("A"), 101.6, 93.98) + wire(101.6, 93.98, 109.22, 93.98) +
                              globalLabel(QStringLiteral("A"), 109.22, 93.98) + wire(101.6, 105.41, 101.6, 109.22) +
                              label(QStringLiteral("B"), 101.6, 109.22) + wire(101.6, 109.22, 109.22, 109.22) +
                              label(QStringLiteral("B_ALT"), 109.22, 109.22) +
                              wiredResistor(part("Device:R", "R2", 127, 101.6), "A", "B_ALT")),
                "A4"});

    // No-connect markers, fields the program keeps no place for, parts out of the BOM and not
    // populated, a hidden value.
    out.append(
        {"no-connects and other fields",
         sheetText(
             resistorSymbol(),
             wiredResistor(withFields(part("Device:R", "R1", 101.6, 101.6), {{"LCSC", "C25804"}, {"Sim.Device", "R"}}),
                           "A", "B") +
                 placed(withFlags(part("Device:R", "R2", 127, 101.6), "(in_bom no) (on_board yes) (dnp yes)")) +
                 noConnect(127, 97.79) + noConnect(127, 105.41) +
                 placed(withFlags(part("Device:R", "R3", 152.4, 101.6, "22k"), "(in_bom yes) (on_board yes) (dnp no)",
                                  true)) +
                 noConnect(152.4, 97.79) + wire(152.4, 105.41, 152.4, 109.22) +
                 label(QStringLiteral("B"), 152.4, 109.22)),
         "A4"});

    // A user library's supply and ground symbols whose one pin is a power output.
    {
        const QString supply = libSymbol(QStringLiteral("MyPower:+5V"), QStringLiteral("#PWR"), QStringLiteral("+5V"),
                                         {{1, {{"1", 0, 0, 90, "power_out", "+5V"}}}}, true);
        const QString ground = libSymbol(QStringLiteral("MyPower:GND"), QStringLiteral("#PWR"), QStringLiteral("GND"),
                                         {{1, {{"1", 0, 0, 270, "power_out", "GND"}}}}, true);
        const QString body = placed(part("Device:R", "R1", 101.6, 101.6)) + wire(101.6, 97.79, 101.6, 93.98) +
            placed(withUnit(part("MyPower:+5V", "#PWR01", 101.6, 93.98, "+5V"), 1, {"1"})) +
            wire(101.6, 105.41, 101.6, 109.22) +
            placed(withUnit(part("MyPower:GND", "#PWR02", 101.6, 109.22, "GND"), 1, {"1"}));
        out.append({"power symbols with a power output", sheetText(resistorSymbol() + supply + ground, body), "A4"});
    }

    // A hierarchical root with parts of its own beside its sheet symbols.
    out.append({"hierarchical root",
                sheetText(resistorSymbol(),
                          wiredResistor(part("Device:R", "R1", 101.6, 101.6), "A", "B") +
                              sheetSymbol(QStringLiteral("Power"), QStringLiteral("power.kicad_sch"), 152.4, 50.8) +
                              sheetSymbol(QStringLiteral("MCU"), QStringLiteral("mcu.kicad_sch"), 152.4, 76.2)),
                "A4"});

    // The file's own Device:R, longer than any this machine has and described: its parts keep it,
    // pins, drawing and fields.
    {
        const QString longR = libSymbol(QStringLiteral("Device:R"), QStringLiteral("R"), QStringLiteral("R"),
                                        {{1, {{"1", 0, 5.08, 270}, {"2", 0, -5.08, 90}}}}, false, QString(),
                                        QStringLiteral("Resistor drawn long, this board's own"));
        const auto wiredLong = [](const Placed& p, const QString& top, const QString& bottom) {
            return wire(p.x, p.y - 5.08, p.x, p.y - 10.16) + label(top, p.x, p.y - 10.16) +
                wire(p.x, p.y + 5.08, p.x, p.y + 10.16) + label(bottom, p.x, p.y + 10.16) + placed(p);
        };
        out.append({"own Device:R",
                    sheetText(longR,
                              wiredLong(part("Device:R", "R1", 101.6, 101.6, "10k", "Resistor_SMD:R_0603_1608Metric"),
                                        "A", "B") +
                                  wiredLong(part("Device:R", "R2", 127, 101.6, "4k7"), "B", "C")),
                    "A4"});
    }

    // A regulator whose tab is a second pin "2" of its one unit.
    {
        const QString ldo = libSymbol(QStringLiteral("MyLib:LDO"), QStringLiteral("U"), QStringLiteral("LDO"),
                                      {{1,
                                        {{"1", -7.62, 0, 0, "power_in", "VI"},
                                         {"2", 0, -7.62, 90, "power_in", "GND"},
                                         {"3", 7.62, 0, 180, "power_out", "VO"},
                                         {"2", 2.54, -7.62, 90, "passive", "TAB"}}}});
        const double x = 127;
        const double y = 101.6;
        const QString body =
            placed(withUnit(part(QStringLiteral("MyLib:LDO"), QStringLiteral("U1"), x, y, QStringLiteral("LDO-3.3")), 1,
                            {"1", "2", "3", "2"})) +
            wire(x - 7.62, y, x - 12.7, y) + label(QStringLiteral("VIN"), x - 12.7, y) +
            wire(x + 7.62, y, x + 12.7, y) + label(QStringLiteral("VOUT"), x + 12.7, y) +
            wire(x, y + 7.62, x, y + 12.7) + label(QStringLiteral("GND"), x, y + 12.7) +
            wire(x + 2.54, y + 7.62, x + 2.54, y + 12.7) + label(QStringLiteral("GND"), x + 2.54, y + 12.7) +
            wiredResistor(part(QStringLiteral("Device:R"), QStringLiteral("R1"), 152.4, 101.6), "VOUT", "GND");
        out.append({"pin number repeated in one unit", sheetText(ldo + resistorSymbol(), body), "A4"});
    }

    // Dual flip-flops whose units 1 and 2 come from one library symbol and whose power unit from a
    // second one: drawn alike (U1), or drawn otherwise (U2).
    {
        const QList<LibPin> power = {{"7", 0, -5.08, 90, "passive", "GND"}, {"14", 0, 5.08, 270, "passive", "VCC"}};
        const QList<LibPin> tallPower = {{"7", 0, -7.62, 90, "passive", "GND"}, {"14", 0, 7.62, 270, "passive", "VCC"}};
        const auto flipFlop = [](const QString& libId, const QList<LibPin>& powerPins) {
            return libSymbol(libId, QStringLiteral("U"), libId.section(QLatin1Char(':'), 1),
                             {{1, {{"1", -7.62, 0, 0, "input", "D"}, {"2", 7.62, 0, 180, "output", "Q"}}},
                              {2, {{"3", -7.62, 0, 0, "input", "D"}, {"4", 7.62, 0, 180, "output", "Q"}}},
                              {3, powerPins}});
        };
        QString body;
        const auto dual = [&](const QString& reference, const QString& powerLibId, double y, int n) {
            const auto net = [&](const char* name, int k) { return QStringLiteral("%1%2").arg(name).arg(n + k); };
            body += placed(withUnit(part(QStringLiteral("MyLogic:DFF_LS"), reference, 101.6, y, "DFF"), 1, {"1", "2"}));
            body += wire(93.98, y, 88.9, y) + label(net("D", 0), 88.9, y) + wire(109.22, y, 114.3, y) +
                label(net("Q", 0), 114.3, y);
            body += placed(withUnit(part(QStringLiteral("MyLogic:DFF_LS"), reference, 139.7, y, "DFF"), 2, {"3", "4"}));
            body += wire(132.08, y, 127, y) + label(net("D", 1), 127, y) + wire(147.32, y, 152.4, y) +
                label(net("Q", 1), 152.4, y);
            const double reach = powerLibId.endsWith(QLatin1String("ALT")) ? 7.62 : 5.08;
            body += placed(withUnit(part(powerLibId, reference, 177.8, y, "DFF"), 3, {"7", "14"}));
            body += wire(177.8, y + reach, 177.8, y + 12.7) + label(QStringLiteral("GND"), 177.8, y + 12.7) +
                wire(177.8, y - reach, 177.8, y - 12.7) + label(QStringLiteral("VCC"), 177.8, y - 12.7);
        };
        dual(QStringLiteral("U1"), QStringLiteral("MyLogic:DFF_HC"), 76.2, 1);
        dual(QStringLiteral("U2"), QStringLiteral("MyLogic:DFF_ALT"), 127, 3);
        out.append({"units from two library symbols",
                    sheetText(flipFlop(QStringLiteral("MyLogic:DFF_LS"), power) +
                                  flipFlop(QStringLiteral("MyLogic:DFF_HC"), power) +
                                  flipFlop(QStringLiteral("MyLogic:DFF_ALT"), tallPower),
                              body),
                    "A4"});
    }

    // Parts that share a part number, or the placeholder "DNP", each with a footprint of its own.
    {
        const auto withMpn = [](const char* reference, double x, const char* value, const char* footprint,
                                const char* mpn) {
            return withFields(part(QStringLiteral("Device:R"), QString::fromLatin1(reference), x, 101.6,
                                   QString::fromLatin1(value), QString::fromLatin1(footprint)),
                              {{QStringLiteral("MPN"), QString::fromLatin1(mpn)}});
        };
        out.append(
            {"parts sharing a part number",
             sheetText(
                 resistorSymbol(),
                 wiredResistor(
                     withMpn("JP1", 76.2, "SolderJumper", "Jumper:SolderJumper-2_P1.3mm_Open_Pad1.0x1.5mm", "DNP"), "A",
                     "B") +
                     wiredResistor(withMpn("R1", 101.6, "10k", "Resistor_SMD:R_0402_1005Metric", "DNP"), "B", "C") +
                     wiredResistor(withMpn("H1", 127, "MountingHole", "MountingHole:MountingHole_3.2mm_M3", "DNP"), "C",
                                   "D") +
                     wiredResistor(withMpn("J1", 152.4, "Conn_01x02",
                                           "Connector_PinHeader_2.54mm:PinHeader_1x02_P2.54mm_Vertical", "61300211121"),
                                   "D", "E") +
                     wiredResistor(withMpn("J2", 177.8, "Conn_01x02",
                                           "Connector_PinHeader_2.54mm:PinHeader_1x02_P2.54mm_Horizontal",
                                           "61300211121"),
                                   "E", "F")),
             "A4"});
    }

    // Symbols the program made, as a drawing of another program gets them (its sources and unknown
    // symbols among the generic ones, a variant "_2" with other pins beside its base): their lib
    // ids are the program's on every machine.
    {
        const QString source = libSymbol(QStringLiteral("kelvora_generic:voltage"), QStringLiteral("V"),
                                         QStringLiteral("voltage"), {{1, kResistorPins}});
        const QString variant =
            libSymbol(QStringLiteral("kelvora_generic:voltage_2"), QStringLiteral("V"), QStringLiteral("voltage_2"),
                      {{1, {{"1", 0, 3.81, 270}, {"2", 0, -3.81, 90}, {"3", 3.81, 0, 180}}}});
        const QString kept = libSymbol(QStringLiteral("kelvora_imported:Dual"), QStringLiteral("U"),
                                       QStringLiteral("Dual"), {{1, kResistorPins}});
        out.append(
            {"symbols of the program's own libraries",
             sheetText(
                 source + variant + kept,
                 wiredResistor(part(QStringLiteral("kelvora_generic:voltage"), "V1", 101.6, 101.6, "5"), "A", "B") +
                     placed(withUnit(part(QStringLiteral("kelvora_generic:voltage_2"), "V2", 127, 101.6, "PULSE"), 1,
                                     {"1", "2", "3"})) +
                     wire(127, 97.79, 127, 93.98) + label(QStringLiteral("B"), 127, 93.98) +
                     wire(127, 105.41, 127, 109.22) + label(QStringLiteral("C"), 127, 109.22) +
                     wire(130.81, 101.6, 134.62, 101.6) + label(QStringLiteral("D"), 134.62, 101.6) +
                     wiredResistor(part(QStringLiteral("kelvora_imported:Dual"), "U1", 152.4, 101.6, "X"), "C", "D")),
             "A4"});
    }

    // References KiCad shows from the root's instance entries, whatever stale Reference property
    // stands beside them.
    {
        Placed r1 = part("Device:R", "R1", 101.6, 101.6);
        r1.instance = QStringLiteral("R7");
        Placed r2 = part("Device:R", "R2", 127, 101.6);
        r2.instance = QStringLiteral("R1");
        out.append({"stale references under instance entries",
                    sheetText(resistorSymbol(), wiredResistor(r1, "A", "B") + wiredResistor(r2, "B", "C")),
                    "A4",
                    {"R7", "R1"}});
    }

    // A part half a grid step off, with the wires at its pins and their labels: all move as one,
    // also where the division puts one half a hair below (61.595 / 1.27 is 48.499...).
    out.append(
        {"part at half grid with wires",
         sheetText(resistorSymbol(),
                   wiredResistor(part("Device:R", "R1", 102.235, 57.785), "A", "B") +
                       wire(102.235, 65.405, 127, 65.405) +
                       wiredResistor(part("Device:R", "R2", 127, 57.15), "A", "C") + wire(127, 60.96, 127, 65.405)),
         "A4"});

    // A title block, a part whose number is in "Manf#" with an "LCSC#" beside it, a part not
    // populated: all of them the file's own, written back as they were.
    out.append({"title block and fields of an assembly house",
                sheetText(resistorSymbol(),
                          wiredResistor(
                              withFields(part("Device:R", "R1", 101.6, 101.6, "10k", "Resistor_SMD:R_0603_1608Metric"),
                                         {{"Manf#", "RC0603FR-0710KL"}, {"LCSC#", "C98220"}}),
                              "A", "B") +
                              wiredResistor(withFlags(part("Device:R", "R2", 127, 101.6, "1k"),
                                                      "(in_bom yes) (on_board yes) (dnp yes)"),
                                            "B", "C"),
                          QStringLiteral("\"A4\""),
                          QStringLiteral("\t(title_block (title \"Sensor board\") (date \"2026-12-17\") (rev \"C\") "
                                         "(company \"Kelvora\") (comment 1 \"first\") (comment 3 \"third\"))\n")),
                "A4"});
    // A reference and a value read upwards (a "BASE ADDRESS" along its part), a reference a fifth of
    // the usual size, a smaller value ending at its place.
    {
        Placed r1 = part("Device:R", "R1", 101.6, 101.6, "BASE ADDRESS");
        r1.referenceEffects = QStringLiteral("90) (effects (font (size 0.254 0.254)) (justify left)");
        r1.valueEffects = QStringLiteral("90) (effects (font (size 1.27 1.27))");
        Placed r2 = part("Device:R", "R2", 127, 101.6, "4k7");
        r2.valueEffects = QStringLiteral("0) (effects (font (size 1.016 1.016)) (justify right bottom)");
        out.append({"turned and small field texts",
                    sheetText(resistorSymbol(), wiredResistor(r1, "A", "B") + wiredResistor(r2, "B", "C")), "A4"});
    }
    return out;
}

// ---- Judging a written file against its source ----

// A file's title block, head (comments by their numbers) to text.
QMap<QString, QString> titleBlockOf(const QString& path)
{
    QMap<QString, QString> block;
    const SNode file = parseKicadFile(path);
    const SNode* title = file.child(0) ? file.child(0)->find("title_block") : nullptr;
    for (qsizetype i = 1; title && i < title->children.size(); ++i) {
        const SNode& item = title->children.at(i);
        const QString head = item.headIs("comment") ? QStringLiteral("comment ") + item.child(1)->text : item.head();
        block.insert(head, item.children.last().text);
    }
    return block;
}

// The fields a part's file gives it with a value, its reference aside, name to value.
QMap<QString, QString> filledFields(const KicadFileSymbol& symbol)
{
    QMap<QString, QString> fields;
    for (auto it = symbol.fields.constBegin(); it != symbol.fields.constEnd(); ++it) {
        if (it.key() != QLatin1String("Reference") && !it.value().trimmed().isEmpty())
            fields.insert(it.key(), it.value());
    }
    return fields;
}

// The parts' pins joined as KiCad joins them, keyed by their symbols' places in the file, which
// the road keeps (references may be annotated on the way); power ports still join what they
// join, though their own pins may be numbered otherwise.
Partition partsPartition(const KicadFileView& view)
{
    QSet<QString> keys;
    for (const KicadFilePin& pin : view.pins) {
        if (!isPowerReference(pin.reference))
            keys.insert(QStringLiteral("#%1/").arg(pin.symbol) + pin.number);
    }
    return restrictPartition(kicadFilePartitionBySymbol(view), keys);
}

// "symbol n (reference): field a -> b" for each part whose field differs between the files.
QStringList changedFields(const KicadFileView& source, const KicadFileView& written, const QStringList& names)
{
    QStringList changed;
    if (source.symbols.size() != written.symbols.size())
        return {QStringLiteral("%1 symbols written of %2").arg(written.symbols.size()).arg(source.symbols.size())};
    for (int i = 0; i < source.symbols.size(); ++i) {
        const KicadFileSymbol& s = source.symbols.at(i);
        if (isPowerReference(s.reference))
            continue;
        for (const QString& name : names) {
            const QString before = s.fields.value(name);
            const QString after = written.symbols.at(i).fields.value(name);
            if (before != after)
                changed.append(
                    QStringLiteral("symbol %1 (%2): %3 \"%4\" -> \"%5\"").arg(i).arg(s.reference, name, before, after));
        }
    }
    return changed;
}

// "symbol n (reference): ..." for each part whose pins (number and place on the part) or own symbol's fields
// (its library Value, the symbol's name, aside) differ between the files, or whose reference does
// where the source's is annotated and names one unit once.
QStringList changedParts(const KicadFileView& source, const KicadFileView& written)
{
    if (source.symbols.size() != written.symbols.size())
        return {};
    // Pins from the part's own place: a part snapped onto the grid as a whole keeps its pins.
    const auto pinsOf = [](const KicadFileView& view, int symbol) {
        QStringList pins;
        const QPointF origin = view.symbols.at(symbol).at;
        for (const KicadFilePin& pin : view.pins) {
            if (pin.symbol != symbol)
                continue;
            const QPointF at = pin.at - origin;
            pins.append(QStringLiteral("%1@%2,%3").arg(pin.number).arg(at.x(), 0, 'f', 2).arg(at.y(), 0, 'f', 2));
        }
        pins.sort();
        return pins;
    };
    const auto ownFields = [](const KicadFileView& view, const QString& libId) {
        QMap<QString, QString> fields = view.embeddedFields.value(libId);
        fields.remove(QStringLiteral("Value"));
        return fields;
    };
    QHash<QString, int> referenceUnits;
    for (const KicadFileSymbol& s : source.symbols)
        ++referenceUnits[s.reference + QLatin1Char('/') + QString::number(s.unit)];
    QStringList changed;
    for (int i = 0; i < source.symbols.size(); ++i) {
        const KicadFileSymbol& s = source.symbols.at(i);
        if (isPowerReference(s.reference))
            continue;
        const QString what = QStringLiteral("symbol %1 (%2): ").arg(i).arg(s.reference);
        if (pinsOf(source, i) != pinsOf(written, i))
            changed.append(what + pinsOf(source, i).join(QLatin1Char(' ')) + QStringLiteral(" -> ") +
                           pinsOf(written, i).join(QLatin1Char(' ')));
        const QMap<QString, QString> before = ownFields(source, s.libId);
        const QMap<QString, QString> after = ownFields(written, written.symbols.at(i).libId);
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (after.value(it.key()) != it.value())
                changed.append(what +
                               QStringLiteral("symbol field %1 \"%2\" -> \"%3\"")
                                   .arg(it.key(), it.value(), after.value(it.key())));
        }
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            if (!before.contains(it.key()) && !it.value().isEmpty())
                changed.append(what + QStringLiteral("symbol field %1 \"%2\" appeared").arg(it.key(), it.value()));
        }
        const bool annotated = !s.reference.endsWith(QLatin1Char('?')) &&
            referenceUnits.value(s.reference + QLatin1Char('/') + QString::number(s.unit)) == 1;
        if (annotated && written.symbols.at(i).reference != s.reference)
            changed.append(what + QStringLiteral("now ") + written.symbols.at(i).reference);
    }
    return changed;
}

// Every fixture three times, each pass on a machine of its own (an empty configuration folder)
// or all on one machine that keeps what the passes and fixtures before left.
void everyFixtureThreeTimes(bool machinePerPass)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::optional<FreshConfigFolder> oneMachine;
    if (!machinePerPass)
        oneMachine.emplace();
    int index = 0;
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        const QString base = QStringLiteral("sheet%1").arg(index++);
        const QString source = QDir(dir.path()).filePath(base + QStringLiteral(".kicad_sch"));
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(fixture.text.toUtf8());
        }
        const KicadFileView original = readKicadFileView(source);
        const Partition nets = partsPartition(original);
        ASSERT_FALSE(nets.isEmpty());

        QStringList written;
        QString read = source;
        for (int pass = 1; pass <= 3; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            const QString folder = dir.filePath(base + QStringLiteral("-%1").arg(pass));
            // Everything a pass needs is in the file it reads.
            std::optional<FreshConfigFolder> machine;
            if (machinePerPass)
                machine.emplace();
            HeadlessSession headless;
            QString error;
            ASSERT_TRUE(loadHeadlessDocument(headless.session(), read, &error)) << error.toStdString();
            ASSERT_TRUE(headless.session().exportKicad(folder, base, &error)) << error.toStdString();
            read = QDir(folder).filePath(base + QStringLiteral(".kicad_sch"));
            written.append(read);

            const KicadFileView view = readKicadFileView(read);
            const Partition writtenNets = partsPartition(view);
            EXPECT_EQ(writtenNets, nets) << partitionDifference(nets, writtenNets).toStdString();
            // Every part keeps every field its source gave it, each under its own name (an MPN in
            // "Manf#" stays there), and no field appears that the source did not hold; do-not-populate
            // marks and the title block stay too.
            ASSERT_EQ(view.symbols.size(), original.symbols.size());
            QStringList references;
            for (int i = 0; i < original.symbols.size(); ++i) {
                const KicadFileSymbol& before = original.symbols.at(i);
                const KicadFileSymbol& after = view.symbols.at(i);
                if (isPowerReference(before.reference))
                    continue;
                EXPECT_EQ(filledFields(after), filledFields(before)) << before.reference.toStdString();
                EXPECT_EQ(after.dnp, before.dnp) << before.reference.toStdString();
                // The reference and value keep their angle, size and justification.
                for (const char* name : {"Reference", "Value"}) {
                    EXPECT_EQ(after.fieldTexts.value(QString::fromLatin1(name)),
                              before.fieldTexts.value(QString::fromLatin1(name)))
                        << before.reference.toStdString() << " " << name;
                }
                references.append(after.reference);
            }
            if (!fixture.references.isEmpty())
                EXPECT_EQ(references, fixture.references);
            EXPECT_EQ(titleBlockOf(read), titleBlockOf(source));
            // Every part keeps its value and footprint, and an MPN only where the source has one.
            const QStringList changed = changedFields(
                original, view, {QStringLiteral("Value"), QStringLiteral("Footprint"), QStringLiteral("MPN")});
            EXPECT_TRUE(changed.isEmpty()) << changed.join(QStringLiteral("; ")).toStdString();
            // Every part keeps its reference, its pins where its own symbol has them and that
            // symbol's fields.
            const QStringList parts = changedParts(original, view);
            EXPECT_TRUE(parts.isEmpty()) << parts.join(QStringLiteral("; ")).toStdString();
            // A lib id of the program's own libraries is the same on every machine that has no
            // other symbol of that name (one that has is told of a rescued copy).
            for (int i = 0; machinePerPass && i < original.symbols.size() && i < view.symbols.size(); ++i) {
                if (original.libIds.at(i).startsWith(QLatin1String("kelvora_")))
                    EXPECT_EQ(view.libIds.at(i), original.libIds.at(i));
            }
            // Every part on the paper the file names.
            EXPECT_EQ(view.paper, fixture.paper);
            const QRectF paper(QPointF(0, 0), kicadPaperSizeMm(view.paper));
            for (const KicadFileSymbol& s : view.symbols)
                EXPECT_TRUE(paper.contains(s.at))
                    << s.reference.toStdString() << " at " << s.at.x() << ", " << s.at.y();
            // No wire end left hanging that the source had holding on.
            EXPECT_LE(danglingWireEnds(view), danglingWireEnds(original));
            // Annotated where they were not or repeated another part's: no two parts of one
            // reference and unit.
            QSet<QString> referenceUnits;
            for (const KicadFileSymbol& s : view.symbols) {
                if (isPowerReference(s.reference))
                    continue;
                EXPECT_FALSE(s.reference.endsWith(QLatin1Char('?'))) << s.reference.toStdString();
                const QString key = s.reference + QLatin1Char('/') + QString::number(s.unit);
                EXPECT_FALSE(referenceUnits.contains(key)) << key.toStdString();
                referenceUnits.insert(key);
            }
            // A value hidden in the source stays hidden.
            for (int i = 0; i < original.symbols.size() && i < view.symbols.size(); ++i) {
                EXPECT_EQ(view.symbols.at(i).hiddenFields.contains(QStringLiteral("Value")),
                          original.symbols.at(i).hiddenFields.contains(QStringLiteral("Value")))
                    << original.symbols.at(i).reference.toStdString();
            }
        }
        // Export, import, export is a fixed point.
        ASSERT_EQ(written.size(), 3);
        EXPECT_EQ(textWithoutUuids(written.at(0)), textWithoutUuids(written.at(1)));
        EXPECT_EQ(textWithoutUuids(written.at(1)), textWithoutUuids(written.at(2)));
    }
}

} // namespace

TEST(KicadSheetRoundTrip, EveryFixtureKeepsItsNetsPartsAndPage)
{
    everyFixtureThreeTimes(true);
}

// A machine whose libraries already hold other symbols under the fixtures' lib ids, left by the
// fixtures before: the same fixed point, the file's symbols kept as rescued copies.
TEST(KicadSheetRoundTrip, OneMachineKeepsEveryFixtureAsItsFileHasIt)
{
    everyFixtureThreeTimes(false);
}
