/*
 * Shared support for tests of schematic export: it builds small projects, writes them out as KiCad
 * schematics and works out from the written file which pins are connected. Connectivity takes one
 * form throughout, a partition: groups of "reference/pin" keys, sorted so that equal wiring
 * compares equal. Project pins, net maps and file views each go through the union-find in Sets and
 * then normalise. For a schematic, readKicadFileView first flattens the parsed tree into pins,
 * wires, labels and junctions in sheet millimetres, and joinFileView then unites them by point and
 * by name. The remaining helpers find sample files, compare texts and point the configuration
 * folder at a temporary place.
 */
#include "helpers_kicad.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "io/kicadschexporter.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

QString keyOf(const QString& reference, const QString& pin)
{
    return reference + QLatin1Char('/') + pin;
}

// A union-find over strings. Callers prefix their nodes ("net:", "key:", "pt:", "power:",
// "name:"), so that a net called "R1/1" can't be taken for pin 1 of R1.
struct Sets
{
    // Holds only nodes that hang below another; a node with no entry is its own root, so nothing
    // has to be registered before use.
    QHash<QString, QString> parent;
    // Climbs until a node has no other parent. It stores nothing, so asking about an unknown node
    // returns that node and leaves the sets as they were.
    QString find(QString k)
    {
        while (parent.value(k, k) != k)
            k = parent.value(k);
        return k;
    }
    // The root of `a` stays the root and that of `b` goes below it. After unite("net:GND",
    // "key:R1/1") and unite("net:GND", "key:C1/2"), both keys find "net:GND".
    void unite(const QString& a, const QString& b)
    {
        const QString ra = find(a);
        const QString rb = find(b);
        if (ra != rb)
            parent.insert(rb, ra);
    }
};

// Gives a partition its one canonical form: keys sorted within each group, groups sorted by their
// first key. Comparing partitions with == relies on this. Each group must hold at least one key,
// because the sort reads first(); the callers create a group only when they have a key to put in
// it.
Partition normalise(QHash<QString, QStringList> groups)
{
    Partition out;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QStringList g = it.value();
        // A key can be collected more than once, for instance when several units of one part carry
        // the same pin number.
        g.removeDuplicates();
        g.sort();
        out.append(g);
    }
    std::sort(out.begin(), out.end(), [](const QStringList& a, const QStringList& b) { return a.first() < b.first(); });
    return out;
}

} // namespace

// Each pin becomes a node below its net's node, and pins that end at the same root form a group.
// The net names themselves don't appear in the result, so two maps that differ only in naming give
// equal partitions.
Partition partitionFromNets(const QMap<QString, QString>& keyToNet)
{
    // Keys and nets are nodes of one union-find so that a key on two nets joins them.
    Sets sets;
    for (auto it = keyToNet.constBegin(); it != keyToNet.constEnd(); ++it)
        sets.unite(QStringLiteral("net:") + it.value(), QStringLiteral("key:") + it.key());
    QHash<QString, QStringList> groups;
    for (auto it = keyToNet.constBegin(); it != keyToNet.constEnd(); ++it)
        groups[sets.find(QStringLiteral("key:") + it.key())].append(it.key());
    return normalise(groups);
}

// Reads the net name stored on each component pin, not the project's list of nets. If two pins
// share a reference and number but lie on nets A and B, their common key joins A and B into one
// group.
Partition projectPartition(const Project& project)
{
    Sets sets;
    QStringList keys;
    int lone = 0;
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins) {
            const QString key = keyOf(c.refdes, pin.number);
            keys.append(key);
            // A pin without a net gets a numbered node of its own. With one shared node for the
            // empty name, all unconnected pins would look wired together.
            const QString net = pin.net.isEmpty() ? QStringLiteral("lone:") + QString::number(lone++)
                                                  : QStringLiteral("net:") + pin.net;
            sets.unite(net, QStringLiteral("key:") + key);
        }
    }
    QHash<QString, QStringList> groups;
    for (const QString& key : std::as_const(keys))
        groups[sets.find(QStringLiteral("key:") + key)].append(key);
    return normalise(groups);
}

// Drops the keys not asked for, but never splits a group: if A and B were joined only through C,
// they stay together when C is removed. Groups left with no key disappear.
Partition restrictPartition(const Partition& partition, const QSet<QString>& keys)
{
    QHash<QString, QStringList> groups;
    for (const QStringList& g : partition) {
        QStringList kept;
        for (const QString& k : g) {
            if (keys.contains(k))
                kept.append(k);
        }
        // The first kept key serves as a unique map key, since no key stands in two groups of a
        // partition.
        if (!kept.isEmpty())
            groups.insert(kept.first(), kept);
    }
    return normalise(groups);
}

QSet<QString> partitionKeys(const Partition& partition)
{
    QSet<QString> keys;
    for (const QStringList& g : partition)
        for (const QString& k : g)
            keys.insert(k);
    return keys;
}

// Compares whole groups, so one pin on the wrong net shows up as the groups it touches on both
// sides. Both arguments must be normalised, as the order of keys inside a group counts. The text
// is empty when both hold the same groups.
QString partitionDifference(const Partition& expected, const Partition& actual)
{
    QString text;
    const QSet<QStringList> a(expected.begin(), expected.end());
    const QSet<QStringList> b(actual.begin(), actual.end());
    int shown = 0;
    for (const QStringList& g : expected) {
        // The counter moves only for groups missing on the other side, which limits the text to 12
        // groups per side.
        if (!b.contains(g) && shown++ < 12)
            text += QStringLiteral("\n  expected only: ") + g.join(QLatin1Char(' '));
    }
    shown = 0;
    for (const QStringList& g : actual) {
        if (!a.contains(g) && shown++ < 12)
            text += QStringLiteral("\n  actual only:   ") + g.join(QLatin1Char(' '));
    }
    return text;
}

// Maps "reference/pad" to a net name for each numbered pad of a board. Footprints without a
// reference and pads without a number are skipped. A file that can't be parsed, or has another
// root, gives an empty map and the reason in `error`, which may be null.
QMap<QString, QString> pcbPadNets(const QString& path, QString* error)
{
    QMap<QString, QString> result;
    SNode file;
    QString parseError;
    if (!SNode::parseFile(path, file, &parseError)) {
        if (error)
            *error = parseError;
        return result;
    }
    const SNode* root = file.child(0);
    if (!root || !root->headIs("kicad_pcb")) {
        if (error)
            *error = QStringLiteral("no kicad_pcb root");
        return result;
    }
    int lone = 0;
    for (const SNode& fp : root->children) {
        if (!fp.headIs("footprint") && !fp.headIs("module"))
            continue;
        QString reference;
        for (const SNode& c : fp.children) {
            // The reference is accepted in two spellings, an fp_text of kind "reference" or a
            // property named "Reference"; the first one found is used.
            if ((c.headIs("fp_text") && c.child(1) && c.child(1)->text == QLatin1String("reference")) ||
                (c.headIs("property") && c.child(1) && c.child(1)->text == QLatin1String("Reference"))) {
                reference = c.child(2) ? c.child(2)->text : QString();
                break;
            }
        }
        if (reference.isEmpty())
            continue;
        for (const SNode* pad : fp.findAll("pad")) {
            const QString number = pad->child(1) ? pad->child(1)->text : QString();
            if (number.isEmpty())
                continue;
            const SNode* net = pad->find("net");
            QString name = net && net->child(2) ? net->child(2)->text : QString();
            // Pads with no net, or with a net named "unconnected-...", get distinct names, so that
            // partitionFromNets leaves each of them in a group of its own.
            if (name.isEmpty() || name.startsWith(QLatin1String("unconnected-")))
                name = QStringLiteral("<lone>") + QString::number(lone++);
            const QString key = keyOf(reference, number);
            // A pad number used twice (a thermal pad, say) is one pin on both nets.
            if (result.contains(key) && result.value(key) != name)
                result.insert(key + QStringLiteral("#") + QString::number(lone++), name);
            else
                result.insert(key, name);
        }
    }
    return result;
}

// Returns only success or failure; the loader's error text is dropped here.
bool loadShippedLibrary(SymbolLibrary& library)
{
    QString error;
    return library.loadFile(QStringLiteral(KELVORA_SOURCE_DIR "/config/symbols/Device.kicad_sym"), &error);
}

// Empty when the demos aren't installed, which kicadDemoSheets turns into an empty list.
QString kicadDemosFolder()
{
    const QString folder = QStringLiteral("/usr/share/kicad/demos");
    return QFileInfo(folder).isDir() ? folder : QString();
}

QStringList kicadDemoSheets()
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        return {};
    QStringList sheets;
    QDirIterator it(demos, {QStringLiteral("*.kicad_sch")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sheets.append(it.next());
    // The directory iterator promises no order; sorting makes runs visit the sheets in the same
    // sequence.
    sheets.sort();
    return sheets;
}

// A parse error is recorded as a non-fatal test failure and the function still returns, so callers
// must be ready for a tree without the expected root. The file's top-level list is child 0 of the
// result.
SNode parseKicadFile(const QString& path)
{
    SNode root;
    QString error;
    EXPECT_TRUE(SNode::parseFile(path, root, &error)) << error.toStdString();
    return root;
}

QList<const SNode*> childrenNamed(const SNode& node, const char* head)
{
    return node.findAll(head);
}

// A missing node and a text that isn't a number both read as 0.
double atomNumber(const SNode* node)
{
    return node ? node->text.toDouble() : 0.0;
}

// ---- Fixtures ----

Component placedComponent(const SymbolLibrary& library, const QString& libId, const QString& refdes, QPointF xy,
                          int rotation, bool mirrored, const QString& cls)
{
    // Fills in the placement first, then lets applySymbol supply what comes from the library, and
    // finally computes where each pin lands on the sheet. With an unknown `libId` the test fails
    // and the component comes back without the symbol applied.
    Component c;
    c.refdes = refdes;
    c.symbolRef = libId;
    c.cls = cls.isEmpty() ? QStringLiteral("ic") : cls;
    c.xy = xy;
    c.rotation = rotation;
    c.mirrored = mirrored;
    const SymbolDef* symbol = library.find(libId);
    EXPECT_NE(symbol, nullptr) << libId.toStdString();
    if (!symbol)
        return c;
    applySymbol(c, *symbol);
    for (int k = 0; k < c.pins.size(); ++k) {
        // Relies on applySymbol giving the component its pins in the symbol's own order, and no
        // more of them than the symbol has.
        const SymbolPin& sp = symbol->pins.at(k);
        c.pins[k].wireXy = symbolPinScenePos(xy, rotation, mirrored, QPointF(sp.x, sp.y));
    }
    return c;
}

// Returns the first pin that matches. An unknown pin fails the test and yields (0, 0), which is
// also a valid position, so the recorded failure is the only sign.
QPointF pinPoint(const Project& project, const QString& refdes, const QString& number)
{
    for (const Component& c : project.components) {
        if (c.refdes != refdes)
            continue;
        for (const ComponentPin& p : c.pins) {
            if (p.number == number)
                return p.wireXy;
        }
    }
    ADD_FAILURE() << "no pin " << refdes.toStdString() << "/" << number.toStdString();
    return {};
}

// Records the connection on both sides: in the new net's pin list and in the `net` name of each
// matching component pin, which is what projectPartition reads. Components must therefore be added
// first. A pin named here that no component has still enters the net's list.
Net& addNet(Project& project, const QString& name, const QList<QPair<QString, QString>>& pins,
            const QList<QList<QPointF>>& wires)
{
    Net net;
    net.name = name;
    net.userNamed = true;
    net.segments = wires;
    for (const auto& [ref, number] : pins) {
        net.pins.append({ref, number});
        for (Component& c : project.components) {
            if (c.refdes != ref)
                continue;
            for (ComponentPin& p : c.pins) {
                if (p.number == number)
                    p.net = name;
            }
        }
    }
    project.nets.append(net);
    // The reference points into `project.nets`; use it before another net is appended, since
    // growing the list may move its elements.
    return project.nets.last();
}

// ---- The written file as KiCad sees it ----

namespace {

// A pin as a library symbol defines it, in library coordinates with Y up. Unit 0 means the pin
// belongs to all units, and style 0 to all body styles. The reader fills this by position, so the
// member order matters.
struct LibPin
{
    int unit = 0;
    int style = 0;
    QString number;
    QPointF at;
    QString name;
    bool powerInput = false;
    bool hidden = false;
};

// A missing node, or one without "at", gives (0, 0).
QPointF atOf(const SNode* node)
{
    const SNode* at = node ? node->find("at") : nullptr;
    return at ? QPointF(atomNumber(at->child(1)), atomNumber(at->child(2))) : QPointF();
}

// Walks the whole tree and keeps repeated values, so that a caller can check the list for
// duplicates.
void collectUuids(const SNode& node, QStringList& out)
{
    if (node.headIs("uuid") && node.child(1))
        out.append(node.child(1)->text);
    for (const SNode& c : node.children)
        collectUuids(c, out);
}

} // namespace

// Understands a named size, a named size followed by "portrait", and "User width height". "A4"
// gives 297 x 210, "A4 portrait" 210 x 297 and "User 200 150" 200 x 150. An unknown name gives an
// invalid QSizeF.
QSizeF kicadPaperSizeMm(const QString& paper)
{
    const QStringList words = paper.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 3 && words.first() == QLatin1String("User"))
        return {words.at(1).toDouble(), words.at(2).toDouble()};
    static const QMap<QString, QSizeF> sizes = {
        {"A4", {297, 210}},  {"A3", {420, 297}},           {"A2", {594, 420}},          {"A1", {841, 594}},
        {"A0", {1189, 841}}, {"USLetter", {279.4, 215.9}}, {"USLegal", {355.6, 215.9}}, {"USLedger", {431.8, 279.4}}};
    const QSizeF size = sizes.value(words.value(0));
    return words.value(1) == QLatin1String("portrait") ? size.transposed() : size;
}

// Flattens a schematic in a fixed order: the library symbols come first, because the pins of a
// placed symbol are computed from its library pins. The file must hold the nodes a complete
// schematic has, such as "lib_id" and "at" in each placed symbol; only optional nodes are tested
// for. Without a kicad_sch root the test fails and an empty view is returned.
KicadFileView readKicadFileView(const QString& path)
{
    KicadFileView view;
    const SNode file = parseKicadFile(path);
    const SNode* root = file.child(0);
    if (!root || !root->headIs("kicad_sch")) {
        ADD_FAILURE() << "no kicad_sch root in " << path.toStdString();
        return view;
    }
    view.version = root->find("version") ? root->find("version")->child(1)->text : QString();
    if (const SNode* paper = root->find("paper")) {
        QStringList words;
        for (qsizetype i = 1; i < paper->children.size(); ++i)
            words.append(paper->children.at(i).text);
        view.paper = words.join(QLatin1Char(' '));
    }
    view.rootUuid = root->find("uuid") ? root->find("uuid")->child(1)->text : QString();
    // The path by which instance entries name the root sheet; it is compared with them below when
    // the reference is chosen.
    const QString rootPath = QLatin1Char('/') + view.rootUuid;
    collectUuids(*root, view.uuids);

    QHash<QString, QList<LibPin>> libPins;
    QSet<QString> powerSymbols;
    if (const SNode* libs = root->find("lib_symbols")) {
        for (const SNode* s : libs->findAll("symbol")) {
            const QString id = s->child(1)->text;
            view.embeddedNames.append(id);
            for (const SNode* prop : s->findAll("property"))
                view.embeddedFields[id].insert(prop->child(1)->text, prop->child(2)->text);
            if (s->find("power"))
                powerSymbols.insert(id);
            // "Device:R" becomes "R". An id without a colon stays whole, since indexOf then gives
            // -1 and the cut starts at 0.
            const QString bare = id.mid(id.indexOf(QLatin1Char(':')) + 1);
            for (const SNode* sub : s->findAll("symbol")) {
                const QString name = sub->child(1)->text;
                if (!name.startsWith(bare + QLatin1Char('_')))
                    view.subSymbolNamesPrefixed = false;
                const QStringList parts = name.split(QLatin1Char('_'));
                // Unit and style are the last two parts of the name, counted from the end because
                // the symbol's own name may contain underscores: "R_Small_0_1" gives unit 0, style
                // 1.
                const int unit = parts.value(parts.size() - 2).toInt();
                const int style = parts.value(parts.size() - 1).toInt();
                for (const SNode* pin : sub->findAll("pin")) {
                    bool hidden = false;
                    for (const SNode& c : pin->children)
                        hidden = hidden || (!c.isList() && c.text == QLatin1String("hide"));
                    libPins[id].append({unit, style, pin->find("number")->child(1)->text, atOf(pin),
                                        pin->find("name")->child(1)->text,
                                        pin->child(1)->text == QLatin1String("power_in"), hidden});
                }
            }
        }
    }

    int placedIndex = 0;
    for (const SNode* s : root->findAll("symbol")) {
        // Equals the symbol's position in view.symbols, as each pass appends exactly one symbol.
        // Pins carry it so that they can be told apart when references repeat.
        const int symbolIndex = placedIndex++;
        const QString libId = s->find("lib_id")->child(1)->text;
        view.libIds.append(libId);
        const SNode* at = s->find("at");
        const QPointF origin(atomNumber(at->child(1)), atomNumber(at->child(2)));
        const int angle = int(atomNumber(at->child(3)));
        const SNode* mirrorNode = s->find("mirror");
        const QString mirror = mirrorNode ? mirrorNode->child(1)->text.toLower() : QString();
        const int unit = s->find("unit") ? int(atomNumber(s->find("unit")->child(1))) : 1;
        QString reference;
        QString value;
        KicadFileSymbol placed{libId, QString(), origin, angle, mirror, {}, unit, {}, {}, false, true, true, {}, {}};
        for (const SNode* prop : s->findAll("property")) {
            placed.fields.insert(prop->child(1)->text, prop->child(2)->text);
            if (const SNode* fieldAt = prop->find("at"))
                placed.fieldAt.insert(prop->child(1)->text,
                                      QPointF(atomNumber(fieldAt->child(1)), atomNumber(fieldAt->child(2))));
            {
                const SNode* propAt = prop->find("at");
                const SNode* effects = prop->find("effects");
                const SNode* font = effects ? effects->find("font") : nullptr;
                const SNode* size = font ? font->find("size") : nullptr;
                const SNode* justify = effects ? effects->find("justify") : nullptr;
                // Packs the look of a field into one comparable string: angle, the two font sizes,
                // then the justify words, for example "0 1.27 1.27 left". An absent angle counts
                // as 0 and an absent size as 1.27, so leaving them out equals writing those
                // values.
                QStringList text{QString::number(propAt && propAt->child(3) ? atomNumber(propAt->child(3)) : 0.0),
                                 QString::number(size ? atomNumber(size->child(1)) : 1.27),
                                 QString::number(size ? atomNumber(size->child(2)) : 1.27)};
                for (qsizetype i = 1; justify && i < justify->children.size(); ++i)
                    text.append(justify->children.at(i).text);
                placed.fieldTexts.insert(prop->child(1)->text, text.join(QLatin1Char(' ')));
            }
            if (const SNode* effects = prop->find("effects")) {
                for (const SNode& c : effects->children) {
                    if (!c.isList() && c.text == QLatin1String("hide"))
                        placed.hiddenFields.insert(prop->child(1)->text);
                }
            }
            if (prop->child(1)->text == QLatin1String("Reference"))
                reference = prop->child(2)->text;
            else if (prop->child(1)->text == QLatin1String("Value"))
                value = prop->child(2)->text;
        }
        // KiCad shows the reference the root sheet's instance entry gives, whatever the property says;
        // one not annotated yet ("U?") names nothing, and the property stands.
        if (const SNode* instances = s->find("instances")) {
            for (const SNode* project : instances->findAll("project")) {
                for (const SNode* path : project->findAll("path")) {
                    const SNode* entry = path->find("reference");
                    if (path->child(1)->text == rootPath && entry && !entry->child(1)->text.endsWith(QLatin1Char('?')))
                        reference = entry->child(1)->text;
                }
            }
        }
        placed.reference = reference;
        // The defaults differ when a flag is absent: "dnp" counts as no, "in_bom" and "on_board"
        // count as yes.
        placed.dnp = s->find("dnp") && s->find("dnp")->child(1)->text == QLatin1String("yes");
        placed.inBom = !s->find("in_bom") || s->find("in_bom")->child(1)->text == QLatin1String("yes");
        placed.onBoard = !s->find("on_board") || s->find("on_board")->child(1)->text == QLatin1String("yes");
        placed.uuid = s->find("uuid") ? s->find("uuid")->child(1)->text : QString();
        view.symbols.append(placed);
        for (const LibPin& lp : libPins.value(libId)) {
            // Keeps the pins of this unit and those common to all units, in body style 1 or common
            // to all styles. A symbol placed as unit 2 gets the pins of units 0 and 2.
            if ((lp.unit != 0 && lp.unit != unit) || (lp.style != 0 && lp.style != 1))
                continue;
            // Library Y up becomes sheet Y down; then KiCad's counter-clockwise rotation
            // (on a Y-down sheet) and, after it, the mirror.
            double x = lp.at.x();
            double y = -lp.at.y();
            // One quarter turn per pass, with the angle first brought into 0 to 359, so -90 makes
            // three turns. A library pin at (0, 3.81) starts as (0, -3.81), above the origin on
            // the sheet; one turn takes it to (-3.81, 0), on the left.
            for (int r = 0; r < ((angle % 360) + 360) % 360; r += 90) {
                const double nx = y;
                y = -x;
                x = nx;
            }
            // Mirror "y" flips across the vertical axis and so negates x: the pin at (-3.81, 0)
            // moves to (3.81, 0). Turning and mirroring don't commute in general, so the mirror
            // has to stay after the loop.
            if (mirror == QLatin1String("y"))
                x = -x;
            else if (mirror == QLatin1String("x"))
                y = -y;
            QString globalName;
            QString powerPinName;
            // Two kinds of pin connect by name alone. A power input of a power symbol takes the
            // symbol's Value as its net, whatever the pin is called; a hidden power input of an
            // ordinary symbol takes its own pin name, unless that is the placeholder "~". Other
            // pins keep an empty name and connect only by position.
            if (lp.powerInput && powerSymbols.contains(libId)) {
                globalName = value;
                powerPinName = lp.name;
            } else if (lp.powerInput && lp.hidden && lp.name != QLatin1String("~")) {
                globalName = lp.name;
            }
            view.pins.append({reference, lp.number, origin + QPointF(x, y), globalName, powerPinName, symbolIndex});
        }
    }
    for (const SNode* w : root->findAll("wire")) {
        // A wire is taken as one straight segment between its first two points.
        const QList<const SNode*> xy = w->find("pts")->findAll("xy");
        view.wires.append({QPointF(atomNumber(xy.at(0)->child(1)), atomNumber(xy.at(0)->child(2))),
                           QPointF(atomNumber(xy.at(1)->child(1)), atomNumber(xy.at(1)->child(2)))});
    }
    // A hierarchical label joins the labels of its name on its sheet, as a local one does.
    for (const char* kind : {"label", "global_label", "hierarchical_label"}) {
        for (const SNode* l : root->findAll(kind)) {
            // `labels` and `labelIsGlobal` grow in step and are read by the same index, so both
            // must be appended to for each label.
            view.labels.append({l->child(1)->text, atOf(l)});
            view.labelIsGlobal.append(qstrcmp(kind, "global_label") == 0);
            if (qstrcmp(kind, "global_label") == 0)
                view.globalLabelNames.insert(l->child(1)->text);
        }
    }
    for (const SNode* j : root->findAll("junction"))
        view.junctions.append(atOf(j));
    for (const SNode* marker : root->findAll("no_connect"))
        view.noConnects.append(atOf(marker));
    return view;
}

namespace {

// Sheet points compared at the file's resolution, 0.0001 mm.
QString pointKey(const QPointF& mm)
{
    // 1.27 mm becomes 12700. Rounding to whole steps removes the small floating-point differences
    // left by placing pins, so that a pin and a wire end at one spot yield the same text.
    return QString::number(qRound64(mm.x() * 10000.0)) + QLatin1Char(',') + QString::number(qRound64(mm.y() * 10000.0));
}

// True on the wire's ends as well as between them, unlike onWireInterior.
bool onWire(const QPointF& p, const QPair<QPointF, QPointF>& w)
{
    const QPointF d = w.second - w.first;
    const QPointF e = p - w.first;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // A wire of no length has no direction, and the divisions below would be by zero.
    if (len2 == 0.0)
        return pointKey(p) == pointKey(w.first);
    // The cross product divided by the length is the distance from the line. For a wire from (0,
    // 0) to (10, 0) and the point (5, 0.00005) it is 0.0005 / 10 = 0.00005, within the limit.
    if (std::abs(d.x() * e.y() - d.y() * e.x()) / std::sqrt(len2) > 1e-4)
        return false;
    // The position along the wire as a fraction: 0 at the first end, 1 at the second.
    const double t = (d.x() * e.x() + d.y() * e.y()) / len2;
    return t >= 0.0 && t <= 1.0;
}

} // namespace

namespace {

// The name a label joins by: a global one shares the power pins' names, a local one the sheet's.
QString labelNameKey(const KicadFileView& view, int label)
{
    // A local label GND gives "name:GND" and stays apart from a power symbol's "power:GND", unless
    // wiring joins the two.
    return (view.labelIsGlobal.value(label) ? QStringLiteral("power:") : QStringLiteral("name:")) +
        view.labels.at(label).first;
}

QString pinKey(const KicadFilePin& pin, bool bySymbol)
{
    // The symbol form, such as "#4/1", keeps two symbols with the same reference separate; the
    // reference form merges their equal pin numbers into one key.
    return bySymbol ? keyOf(QStringLiteral("#%1").arg(pin.symbol), pin.number) : keyOf(pin.reference, pin.number);
}

// Unites the file's items as KiCad connects them; pins under "key:<reference/number>", or
// "key:#<symbol>/<number>" when `bySymbol`.
Sets joinFileView(const KicadFileView& view, bool bySymbol = false)
{
    // Points are the meeting place: items at the same point share a node. Wires that merely cross,
    // or end on the middle of another, stay separate until a junction or label sits there, and a
    // pin likewise doesn't join a wire that passes through it.
    Sets sets;
    for (int i = 0; i < view.wires.size(); ++i) {
        sets.unite(QStringLiteral("pt:") + pointKey(view.wires.at(i).first),
                   QStringLiteral("pt:") + pointKey(view.wires.at(i).second));
    }
    // Junctions and labels join every wire through them, middles included.
    QList<QPointF> joiners = view.junctions;
    for (const auto& label : view.labels)
        joiners.append(label.second);
    for (const QPointF& j : std::as_const(joiners)) {
        for (const auto& w : view.wires) {
            // Uniting with the first end is enough, because the loop above has already joined both
            // ends of each wire.
            if (onWire(j, w))
                sets.unite(QStringLiteral("pt:") + pointKey(j), QStringLiteral("pt:") + pointKey(w.first));
        }
    }
    for (int i = 0; i < view.labels.size(); ++i)
        sets.unite(labelNameKey(view, i), QStringLiteral("pt:") + pointKey(view.labels.at(i).second));
    for (const KicadFilePin& pin : view.pins) {
        const QString key = pinKey(pin, bySymbol);
        sets.unite(QStringLiteral("pt:") + pointKey(pin.at), QStringLiteral("key:") + key);
        if (!pin.globalName.isEmpty())
            sets.unite(QStringLiteral("power:") + pin.globalName, QStringLiteral("key:") + key);
    }
    return sets;
}

} // namespace

::testing::AssertionResult fileJoinsAs(const KicadFileView& view, const Partition& model)
{
    // Only the pins the model knows are compared, so extra ones in the file, such as those of
    // power symbols, don't count as differences. A model pin missing from the file does, since its
    // group then differs. `model` must be normalised.
    const Partition file = restrictPartition(kicadFilePartition(view), partitionKeys(model));
    if (file == model)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << partitionDifference(model, file).toStdString();
}

namespace {

Partition filePartition(const KicadFileView& view, bool bySymbol)
{
    Sets sets = joinFileView(view, bySymbol);
    QStringList keys;
    for (const KicadFilePin& pin : view.pins)
        keys.append(pinKey(pin, bySymbol));
    QHash<QString, QStringList> groups;
    // The sets are complete before any root is looked up; a later unite could change the roots
    // that the groups are filed under.
    for (const QString& key : std::as_const(keys))
        groups[sets.find(QStringLiteral("key:") + key)].append(key);
    return normalise(groups);
}

// A tolerance in millimetres, finer than the grid of pointKey, for tests that compare positions
// directly.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// Excludes the ends, which danglingWireEnds checks separately. For a wire of no length both
// quotients are NaN, every comparison with them is false, and so the result is false.
bool onWireInterior(const QPointF& p, const QPair<QPointF, QPointF>& w)
{
    if (samePoint(p, w.first) || samePoint(p, w.second))
        return false;
    const QPointF d = w.second - w.first;
    const QPointF e = p - w.first;
    const double len = std::hypot(d.x(), d.y());
    if (std::abs(d.x() * e.y() - d.y() * e.x()) / len > 1e-6)
        return false;
    const double t = (d.x() * e.x() + d.y() * e.y()) / (len * len);
    return t > 0.0 && t < 1.0;
}

} // namespace

Partition kicadFilePartition(const KicadFileView& view)
{
    return filePartition(view, false);
}

Partition kicadPartsPartition(const KicadFileView& view)
{
    // Power symbols are removed only after the joining, so parts connected solely through a shared
    // power name still appear in one group.
    QSet<QString> keys;
    for (const KicadFilePin& pin : view.pins) {
        if (!isPowerReference(pin.reference))
            keys.insert(pin.reference + QLatin1Char('/') + pin.number);
    }
    return restrictPartition(kicadFilePartition(view), keys);
}

Partition kicadFilePartitionBySymbol(const KicadFileView& view)
{
    return filePartition(view, true);
}

int danglingWireEnds(const KicadFileView& view)
{
    // Counts ends, not wires, so a wire open on both sides adds 2. An end is attached when it
    // meets a pin, a label or the end of another wire; a no-connect marker doesn't attach it.
    int dangling = 0;
    for (int i = 0; i < view.wires.size(); ++i) {
        for (const QPointF& end : {view.wires.at(i).first, view.wires.at(i).second}) {
            bool ok = false;
            for (const KicadFilePin& pin : view.pins)
                ok = ok || samePoint(pin.at, end);
            for (const auto& label : view.labels)
                ok = ok || samePoint(label.second, end);
            for (int j = 0; j < view.wires.size() && !ok; ++j) {
                if (j == i)
                    continue;
                if (samePoint(view.wires.at(j).first, end) || samePoint(view.wires.at(j).second, end))
                    ok = true;
                // An end on the middle of another wire counts only with a junction at that very
                // point, the same condition under which joinFileView connects them.
                if (onWireInterior(end, view.wires.at(j))) {
                    for (const QPointF& jp : view.junctions)
                        ok = ok || samePoint(jp, end);
                }
            }
            if (!ok)
                ++dangling;
        }
    }
    return dangling;
}

// Maps each pin key to the name its net would bear. Pins on nets with neither a label nor a power
// name are left out of the result.
QMap<QString, QString> kicadFileNetNames(const KicadFileView& view)
{
    Sets sets = joinFileView(view);
    // Per net the best name: a global label, then a power name, then a local label (which
    // names the net within the root sheet, "/" first); the first in text order among equals.
    QHash<QString, std::pair<int, QString>> best;
    // Offers are filed under the root of the item's set, so labels and power pins on one net
    // compete for one entry. A lower rank wins: with a power name GND and a local label OUT on the
    // same net, the net is called "GND".
    const auto offer = [&](const QString& item, int rank, const QString& name) {
        const QString root = sets.find(item);
        const auto it = best.constFind(root);
        if (it == best.constEnd() || rank < it->first || (rank == it->first && name < it->second))
            best.insert(root, {rank, name});
    };
    for (int i = 0; i < view.labels.size(); ++i) {
        const bool global = view.labelIsGlobal.value(i);
        // A "/" inside a label's text is written "{slash}" in the net's name.
        QString text = view.labels.at(i).first;
        text.replace(QLatin1Char('/'), QStringLiteral("{slash}"));
        // A global label "A/B" gives "A{slash}B", a local one "/A{slash}B"; the leading slash is
        // added after the replacement so that it isn't escaped itself.
        offer(labelNameKey(view, i), global ? 0 : 2, global ? text : QLatin1Char('/') + text);
    }
    for (const KicadFilePin& pin : view.pins) {
        if (!pin.globalName.isEmpty())
            offer(QStringLiteral("power:") + pin.globalName, 1, pin.globalName);
    }
    QMap<QString, QString> names;
    for (const KicadFilePin& pin : view.pins) {
        const auto it = best.constFind(sets.find(QStringLiteral("key:") + keyOf(pin.reference, pin.number)));
        if (it != best.constEnd())
            names.insert(keyOf(pin.reference, pin.number), it->second);
    }
    return names;
}

// The exporter holds pointers to `sheet` and `library`, which are used only within this call. An
// empty result means the export failed and `error` was handed to the exporter for the reason;
// otherwise the path is put together here from the folder and base name.
QString exportKicadSchematic(const Project& sheet, const SymbolLibrary& library, const QString& outDir, QString* error,
                             const QString& baseName)
{
    KicadSchExporter exporter;
    exporter.project = &sheet;
    exporter.library = &library;
    exporter.outDir = outDir;
    exporter.baseName = baseName;
    if (!exporter.exportTo(error))
        return QString();
    return QDir(outDir).filePath(baseName + QStringLiteral(".kicad_sch"));
}

// Gives every identifier the same text, so that two exports differing only in identifiers compare
// equal. Only lower-case hexadecimal digits match. A file that can't be opened yields an empty
// string, just as an empty file does.
QString textWithoutUuids(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    return QString::fromUtf8(file.readAll()).replace(uuid, QStringLiteral("<uuid>"));
}

// Lists at most 8 differing lines, numbered from 1, with the text of both sides. The result is
// empty only when the texts are equal.
QString firstLineDifferences(const QString& a, const QString& b)
{
    const QStringList la = a.split(QLatin1Char('\n'));
    const QStringList lb = b.split(QLatin1Char('\n'));
    QStringList out;
    for (qsizetype i = 0; i < std::max(la.size(), lb.size()) && out.size() < 8; ++i) {
        // value() gives an empty string past the end of the shorter text, so the loop can run to
        // the longer one. Both lines go into a single arg() call, which keeps a "%1" or "%3"
        // inside the first from being filled by the second.
        if (la.value(i) != lb.value(i))
            out.append(QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(la.value(i), lb.value(i)));
    }
    // Catches a difference the loop can't see, an extra empty line at the end: "a" against "a"
    // plus a newline gives "1 lines against 2".
    if (out.isEmpty() && la.size() != lb.size())
        out.append(QStringLiteral("%1 lines against %2").arg(la.size()).arg(lb.size()));
    return out.join(QLatin1Char('\n'));
}

// The old value is saved in the initialiser list, before the body overwrites it. The variable
// belongs to the whole process, so code running meanwhile sees the new folder too, and nested
// objects must end in reverse order.
FreshConfigFolder::FreshConfigFolder()
    : m_previous(qgetenv("XDG_CONFIG_HOME"))
{
    EXPECT_TRUE(m_dir.isValid());
    // Read again on every lookup of the folder (QStandardPaths), so this takes effect at once.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

FreshConfigFolder::~FreshConfigFolder()
{
    // Runs before m_dir is destroyed, so the variable no longer names the temporary folder by
    // then. A variable that was unset before comes back empty, which the XDG rules treat as unset.
    qputenv("XDG_CONFIG_HOME", m_previous);
}
