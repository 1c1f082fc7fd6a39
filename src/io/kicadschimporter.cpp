#include "io/kicadschimporter.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "io/importplacement.h"
#include "io/kicadinstancenames.h"
#include "io/kicadleftovers.h"
#include "io/kicadnetgraph.h"
#include "io/kicadplacedfields.h"
#include "io/kicadschtext.h"
#include "io/kicadsheetelements.h"
#include "model/angles.h"
#include "model/componentclasses.h"
#include "model/filenumbers.h"
#include "model/libid.h"
#include "model/pageframe.h"
#include "model/partkeys.h"
#include "model/pinnets.h"
#include "model/project.h"
#include "model/uuids.h"
#include "symbols/sexprtokens.h"
#include "symbols/sexprtree.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace KicadSchImporter {

namespace {

const QString kUnbound = QStringLiteral("Kelvora:Unbound");

// Scene units squared: a no-connect marker stands on a pin or wire end within 0.4 mm of it, as
// near as a pin must be to a wire end to join it.
constexpr double kMarkerReach = 16.0;

// Far beyond any sheet (10 km), small enough that scene units stay exact integers in keys. A
// file may reach this far: a part at the edge of what a document holds (1 km, checked once the
// drawing is read) writes its fields and pins beyond that edge, snapped outwards, and its own
// file must read back.
constexpr double kMaxCoordinateMm = 1e7;

double number(const SexprRef& node)
{
    if (!node)
        return 0.0;
    bool ok = false;
    const double v = node->toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0.0;
    return std::clamp(v, -kMaxCoordinateMm, kMaxCoordinateMm);
}

// An atom read as a number: its value when it spells one ("nan" and "inf" included, and a
// number too large for a double as infinite), nothing when it is no number at all.
std::optional<double> atomNumber(const SexprNode& atom)
{
    if (atom.kind() != SNode::Atom)
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(atom.text(), &ok);
    if (ok)
        return v;
    static const QRegularExpression spelled(QStringLiteral("^[+-]?(nan|inf|infinity|\\d+\\.?\\d*(e[+-]?\\d+)?|"
                                                           "\\.\\d+(e[+-]?\\d+)?)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!spelled.match(atom.text()).hasMatch())
        return std::nullopt;
    const QString lower = atom.text().toLower();
    if (lower.contains(QLatin1String("nan")))
        return std::numeric_limits<double>::quiet_NaN();
    const bool tiny = lower.contains(QLatin1String("e-"));
    return tiny ? 0.0 : (lower.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL);
}

// A plain decimal of at most seven whole digits ("12.7", "-3", "0.254") is finite and within
// every limit checked here, so only other spellings are read in full; nearly all of a file's
// numbers are plain.
bool plainlyInRange(const SexprNode& atom, bool mayBeNegative)
{
    if (atom.kind() != SNode::Atom)
        return false;
    const QByteArrayView text = atom.bytes();
    qsizetype i = 0;
    if (!text.isEmpty() && text.front() == '-') {
        if (!mayBeNegative)
            return false;
        i = 1;
    }
    int whole = 0;
    bool point = false;
    bool digit = false;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c >= '0' && c <= '9') {
            digit = true;
            if (!point && ++whole > 7)
                return false;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The first number of a position or size list (at any depth) that is not finite or out of
// range, as "wire > pts > xy: 1e+308 is out of range (at most 1e+07)"; empty when there is none.
// Font sizes, radii, lengths and thicknesses may not be negative; a bus entry's size is a signed
// offset, and stroke widths may be negative (KiCad writes -25.4 for "no stroke").
QString numberProblem(const SexprNode& node, bool inFont = false)
{
    static constexpr QByteArrayView positions[] = {"at",     "xy",     "start", "end", "mid",
                                                   "center", "offset", "width", "size"};
    static constexpr QByteArrayView sizes[] = {"radius", "length", "thickness"};
    if (node.size() == 0)
        return QString();
    const SexprNode first = node.at(0);
    // Heads are compared as bytes: every list of the file passes here.
    const QByteArrayView head = first.isList() ? QByteArrayView() : first.bytes();
    const auto among = [&head](const auto& names) {
        return std::find(std::begin(names), std::end(names), head) != std::end(names);
    };
    const bool size = among(sizes) || (inFont && head == "size");
    const auto headText = [&first] { return first.isList() ? QString() : first.text(); };
    if (size || among(positions)) {
        bool pastHead = false;
        for (const SexprNode element : node) {
            if (!std::exchange(pastHead, true) || plainlyInRange(element, !size))
                continue;
            const std::optional<double> v = atomNumber(element);
            if (!v)
                continue;
            if (const QString problem = fileNumberProblem(*v, kMaxCoordinateMm, !size); !problem.isEmpty())
                return headText() + QStringLiteral(": ") + problem;
        }
    }
    const bool font = head == "font";
    for (const SexprNode element : node) {
        if (!element.isList())
            continue;
        // The path is built only for the one number that fails.
        if (const QString problem = numberProblem(element, font); !problem.isEmpty())
            return headText() + QStringLiteral(" > ") + problem;
    }
    return QString();
}

// The first unit or body style of a placed symbol past what any symbol may have, as
// "symbol R7 > unit: 3000000 is out of range (at most 676)"; empty when there is none.
QString placedCountProblem(const SexprNode& node)
{
    if (!node.headIs("symbol") || !node.find("lib_id"))
        return QString();
    const std::pair<const char*, int> counts[] = {
        {"unit", kMaxSymbolUnits}, {"convert", kMaxBodyStyles}, {"body_style", kMaxBodyStyles}};
    for (const auto& [head, limit] : counts) {
        const std::optional<SexprNode> list = node.find(head);
        if (!list || list->size() < 2 || list->at(1).isList())
            continue;
        bool ok = false;
        const double v = list->at(1).text().toDouble(&ok);
        if (!ok || !(v > limit))
            continue;
        const QString problem = fileCountProblem(v >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(v), limit);
        // The last Reference property names the part, as the properties are read.
        QString reference;
        for (const SexprNode property : node) {
            if (property.headIs("property") && property.size() >= 3 && property.at(1).text() == u"Reference")
                reference = property.at(2).text();
        }
        return QStringLiteral("symbol %1 > %2: %3").arg(reference, QLatin1String(head), problem);
    }
    return QString();
}

// The first number of a top-level expression's elements that could not be taken, per top-level
// expression, found while the file is read.
struct NumberCheck
{
    QHash<uint32_t, QString> problems;

    void operator()(uint32_t topLevel, const SexprNode& element)
    {
        if (!element.isList() || problems.contains(topLevel))
            return;
        QString problem = numberProblem(element);
        if (problem.isEmpty())
            problem = placedCountProblem(element);
        if (!problem.isEmpty())
            problems.insert(topLevel, problem);
    }
};

QPointF scenePoint(double xMm, double yMm)
{
    return {xMm * 10.0, yMm * 10.0};
}

// "#" and the letters after it, or the leading letters: "#PWR03" -> "#PWR", "R12" -> "R".
QString referencePrefix(const QString& reference)
{
    const QString t = reference.trimmed();
    qsizetype i = t.startsWith(QLatin1Char('#')) ? 1 : 0;
    while (i < t.size() && t.at(i).isLetter())
        ++i;
    return t.left(i);
}

// What a sheet holds that the model has no place for, by kind, as the user would name it.
struct DroppedKind
{
    const char* head;
    const char* what; // "%1" takes the count
};
constexpr DroppedKind kDroppedKinds[] = {
    {"text", "%1 text(s)"},
    {"text_box", "%1 text box(es)"},
    {"bus", "%1 bus(es)"},
    {"bus_entry", "%1 bus entry item(s)"},
    {"bus_alias", "%1 bus alias(es)"},
    {"netclass_flag", "%1 net class flag(s)"},
    {"directive_label", "%1 directive label(s)"},
    {"image", "%1 image(s)"},
    {"polyline", "%1 drawn line(s)"},
    {"rectangle", "%1 drawn rectangle(s)"},
    {"circle", "%1 drawn circle(s)"},
    {"arc", "%1 drawn arc(s)"},
    {"bezier", "%1 drawn curve(s)"},
    {"rule_area", "%1 rule area(s)"},
};

// The words of the sheet's paper ("A4", "User 300 200"); empty when it names none.
QStringList paperWords(const SexprRef& root)
{
    const SexprRef paper = root.find("paper");
    QStringList words;
    for (qsizetype i = 1; paper && i < paper->size(); ++i)
        words.append(childText(paper, int(i)));
    return words;
}

// Sets the project's page from the file's paper words, whatever its size (A2, A0, a portrait A4,
// the file's own "User" size). A paper the project knows no size of becomes the smallest ISO page
// that holds the drawing, or A4 when none does. Returns what the user is to be told of that;
// empty when the paper is kept.
QString readPage(const QStringList& words, Project& project, const SymbolLibrary* library)
{
    if (words.value(0).isEmpty()) {
        project.pageSize = kPageA4;
        return QString();
    }
    if (const QString page = pageSizeOfPaper(words); !page.isEmpty()) {
        project.pageSize = page;
        return QString();
    }
    const QRectF drawing = drawingBounds(project, library);
    const QString holding = pageSizeHolding(drawing);
    project.pageSize = holding.isEmpty() ? kPageA4 : holding;
    const QString named = words.join(QLatin1Char(' '));
    if (!holding.isEmpty())
        return QStringLiteral("Paper \"%1\" read as %2, the smallest page that holds the drawing.").arg(named, holding);
    return QStringLiteral("Paper \"%1\" read as A4; no page holds the drawing, which spans (%2, %3) to (%4, %5) mm.")
        .arg(named, formatMm(drawing.left() / 10.0), formatMm(drawing.top() / 10.0), formatMm(drawing.right() / 10.0),
             formatMm(drawing.bottom() / 10.0));
}

} // namespace

QMap<QString, QString> collectProperties(const SexprRef& node)
{
    QMap<QString, QString> properties;
    for (const SexprRef prop : node.findAll("property")) {
        if (prop->size() < 3)
            continue;
        const QString name = prop->child(1).text();
        if (name.isEmpty())
            continue;
        properties.insert(name, prop->child(2).text());
    }
    return properties;
}

void readLabelOffset(const SexprRef& node, const QString& name, double defaultDy, Component& component,
                     bool defaultKept)
{
    for (const SexprRef prop : node.findAll("property")) {
        if (prop->size() < 3 || prop->child(1).text() != name)
            continue;
        const SexprRef at = prop->find("at");
        if (!at)
            return;
        double px = 0.0;
        double py = 0.0;
        if (at->size() >= 3) {
            px = number(at->child(1)) * 10.0;
            py = number(at->child(2)) * 10.0;
        }
        const double dx = px - component.xy.x();
        const double dy = py - component.xy.y();
        if (!defaultKept || std::abs(dx) > 1.0 || std::abs(dy - defaultDy) > 1.0) {
            if (name == QLatin1String("Reference")) {
                component.refdesAnchor = TextAnchor::Free;
                component.refdesOffset = QPointF(dx, dy);
            } else {
                component.valueAnchor = TextAnchor::Free;
                component.valueOffset = QPointF(dx, dy);
            }
        }
        return;
    }
}

QString normalizeImportedClass(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    static const QSet<QString> transistors = {QStringLiteral("pmos"), QStringLiteral("nmos"), QStringLiteral("mosfet"),
                                              QStringLiteral("npn"),  QStringLiteral("pnp"),  QStringLiteral("bjt")};
    if (transistors.contains(lower))
        return QStringLiteral("transistor");
    if (lower == QLatin1String("zener") || lower == QLatin1String("led"))
        return QStringLiteral("diode-uni");
    return lower;
}

QString classifyImportedSymbol(const QString& libId, const QString& reference, const SymbolLibrary* library)
{
    // A power flag stays one whatever its library or reference says (KiCad's demos have flags
    // annotated "#PWR"): its pin drives the net and names nothing.
    const SymbolDef* placed = library ? library->find(libId) : nullptr;
    if (isFlagClass(classFromLibId(libId)) || (placed && isFlagClass(classFromSymbolDef(*placed))))
        return QStringLiteral("flag");
    QString cls = normalizeImportedClass(classFromLibId(libId));
    // A power port only when its symbol says so (KiCad's power flag, a "#PWR" reference), never
    // by a name that ends like one.
    if (placed && isPowerClass(cls) && !isPowerClass(classFromSymbolDef(*placed)))
        cls.clear();
    if (cls.isEmpty() && placed)
        cls = normalizeImportedClass(classFromSymbolDef(*placed));
    const QString prefix = referencePrefix(reference);
    const QString refCls = normalizeImportedClass(classFromRefdes(reference));
    if (!refCls.isEmpty()) {
        if (cls.isEmpty()) {
            cls = refCls;
        } else {
            const QString own = refdesPrefixForClass(cls);
            if (!own.isEmpty() && !prefix.isEmpty() && own != prefix)
                cls = refCls;
        }
    }
    return cls.isEmpty() ? QStringLiteral("ic") : cls;
}

// Reads one placed symbol into `component`; false when it has no lib id. `placedAs` maps a lib id
// of the file to the one its parts take (writeImportedSymbolLibrary); `mpn` is mpnFieldOf the
// node; `shownFields` (may be null) receives the names of the extra fields the sheet shows.
bool readPlacedSymbol(const SexprRef& node, const SymbolLibrary* library, Component& component,
                      QList<PinPlacement>& placements, int index, const InstanceName& instance,
                      const QHash<QString, QString>& placedAs, const MpnField& mpn, QStringList* shownFields)
{
    const SexprRef libIdNode = node.find("lib_id");
    const QString libId = libIdNode && libIdNode->size() >= 2 ? libIdNode->child(1).text() : QString();
    if (libId.isEmpty())
        return false;

    double x = 0.0, y = 0.0, angle = 0.0;
    if (const SexprRef at = node.find("at")) {
        if (at->size() >= 3) {
            x = number(at->child(1));
            y = number(at->child(2));
        }
        if (at->size() >= 4)
            angle = number(at->child(3));
    }
    component.xy = scenePoint(x, y);
    // Reduced first: a huge or non-finite angle must not overflow the integer conversion.
    const long long rounded = std::isfinite(angle) ? std::llround(std::fmod(angle, 360.0)) : 0;
    const int a = int(normalizedDegrees(qint64(rounded)));

    // KiCad rotates counter-clockwise and mirrors afterwards; the model mirrors about the
    // vertical axis first and rotates clockwise after.
    const QString mirror = childText(node.find("mirror"), 1).toLower();
    if (mirror == QLatin1String("y")) {
        component.mirrored = true;
        component.rotation = a;
    } else if (mirror == QLatin1String("x")) {
        component.mirrored = true;
        component.rotation = normalizedDegrees(a + 180);
    } else {
        component.rotation = normalizedDegrees(360 - a);
    }

    if (const SexprRef unit = node.find("unit"))
        component.unit = positiveInt(unit);
    if (instance.unit > 0)
        component.unit = instance.unit;
    if (const SexprRef style = node.find("convert"))
        component.bodyStyle = positiveInt(style);
    else if (const SexprRef body = node.find("body_style"))
        component.bodyStyle = positiveInt(body);

    const QMap<QString, QString> props = collectProperties(node);
    component.refdes = instance.reference.isEmpty() ? props.value(QStringLiteral("Reference")) : instance.reference;
    component.value = props.value(QStringLiteral("Value"));
    component.voltage = props.value(QStringLiteral("Voltage"));
    if (component.voltage.trimmed().isEmpty() && component.value.contains(QLatin1Char('|'))) {
        const qsizetype bar = component.value.indexOf(QLatin1Char('|'));
        QString rest = component.value.mid(bar + 1);
        rest.replace(QLatin1Char('|'), QLatin1Char(' '));
        component.voltage = rest.simplified();
        component.value = component.value.left(bar).trimmed();
    }

    // A lib_name names the embedded copy actually placed when it differs from the library's.
    // An embedded name without a nickname was registered under "imported:".
    const QString libName = childText(node.find("lib_name"), 1);
    const SymbolDef* symbol = nullptr;
    const auto lookup = [&](const QString& id) {
        if (!library || id.isEmpty())
            return false;
        QString key = id;
        if (!library->find(key) && !LibId::parse(id).hasNickname())
            key = LibId(kImportedNickname, id).format();
        key = placedAs.value(key, key);
        symbol = library->find(key);
        if (symbol)
            component.symbolRef = key;
        return symbol != nullptr;
    };
    if (libId != kUnbound) {
        component.symbolRef = libId;
        if (!lookup(libName))
            lookup(libId);
    }

    component.cls = classifyImportedSymbol(libId, component.refdes, library);
    // A hidden reference or value stays hidden; a shown one takes the defaults of the landing.
    if (fieldHidden(node, QStringLiteral("Reference"))) {
        component.showRefdes = false;
        component.showRefdesSet = true;
    }
    if (fieldHidden(node, QStringLiteral("Value"))) {
        component.showValue = false;
        component.showValueSet = true;
    }
    // The writer puts the fields of a part on a symbol (power ports aside) by the symbol's
    // layout, not at the default offsets: such a field is kept where the file has it.
    const bool defaultKept = !symbol || isPowerComponent(component);
    readLabelOffset(node, QStringLiteral("Reference"), -25.4, component, defaultKept);
    readLabelOffset(node, QStringLiteral("Value"), 25.4, component, defaultKept);
    if (mpn.name != QLatin1String("MPN"))
        component.mpnField = mpn.name;
    component.uuid = normalizedUuid(childText(node.find("uuid"), 1));
    component.extraFields = extraFieldsOf(node, mpn.name, shownFields);
    component.doNotPopulate = flagSet(node, "dnp", false);
    component.refdesText = fieldTextOf(node, QStringLiteral("Reference"));
    component.valueText = fieldTextOf(node, QStringLiteral("Value"));
    // Its place in the file keys the part data of its own until the import lands.
    component.detIndex = index;
    component.userAdded = true;
    component.conf = 1.0;

    if (symbol) {
        const QList<SymbolPin> pins = symbol->pinsForUnit(component.unit, component.bodyStyle);
        for (const SymbolPin& sp : pins) {
            const QPointF pos =
                symbolPinScenePos(component.xy, component.rotation, component.mirrored, QPointF(sp.x, sp.y));
            ComponentPin pin;
            pin.number = sp.number;
            pin.name = sp.name;
            pin.x = pos.x();
            pin.y = pos.y();
            pin.wireXy = pos;
            pin.edge = PinEdge::None;
            pin.autoRouted = false;
            pin.visible = sp.visible;
            placements.append({index, int(component.pins.size()), pos, sp.electricalType});
            component.pins.append(pin);
        }
    }
    return true;
}

void readLabels(const KicadSheetElements& elements, const char* kind, bool global, KicadNetGraph& graph)
{
    for (const SexprRef label : elements.headed(QLatin1StringView(kind))) {
        const QString name = childText(label, 1);
        if (name.isEmpty())
            continue;
        const SexprRef at = label.find("at");
        if (!at)
            continue;
        const QPointF position = scenePoint(number(at->child(1)), number(at->child(2)));
        const int node = graph.sets.addPointNode(position);
        graph.labels.append({name, qstrcmp(kind, "global_label") == 0, position, global, node});
        // A label anywhere on a wire names that wire's net.
        for (const int wireNode : graph.segmentsThrough(position))
            graph.sets.uniteNodes(wireNode, node);
        const PointKey root = graph.sets.rootOfNode(node);
        if (graph.sets.name(root).isEmpty()) {
            graph.sets.setLabel(root, {name, position, global});
            graph.labelNames.insert(name);
        }
    }
}

namespace {

// Items (pins, wires, labels, numbered from 0) grouped by the root node of their set, each group
// in item order, in two flat arrays.
class ItemsBySet
{
public:
    ItemsBySet(int nodes, const std::vector<int>& roots)
        : m_start(size_t(nodes) + 1, 0)
        , m_items(roots.size())
    {
        for (const int root : roots)
            ++m_start[size_t(root) + 1];
        for (size_t n = 1; n < m_start.size(); ++n)
            m_start[n] += m_start[n - 1];
        std::vector<int> next(m_start.begin(), m_start.end() - 1);
        for (size_t i = 0; i < roots.size(); ++i)
            m_items[size_t(next[size_t(roots[i])]++)] = int(i);
    }

    std::span<const int> of(int root) const
    {
        return {m_items.data() + m_start[size_t(root)], m_items.data() + m_start[size_t(root) + 1]};
    }

private:
    std::vector<int> m_start;
    std::vector<int> m_items;
};

// One symbol of the sheet as the BOM data and the notes of an import take it.
struct SymbolReading
{
    int component = -1; // its place among the placed parts; -1 for a symbol without a lib id
    BomMeta meta;
    QString group;           // the BOM group of a symbol without a lib id
    QStringList shownFields; // fields beyond the reference and value the sheet shows
    quint8 fonts = 0;        // reference and value texts in a font the model does not keep
    bool inBom = true;
    bool onBoard = true;
};

} // namespace

bool importSchematic(const QString& path, Project* project, QString* message, SymbolLibrary* library)
{
    const auto fail = [message](const QString& text) {
        if (message)
            *message = text;
        return false;
    };
    if (!project)
        return fail(QStringLiteral("no project"));

    // A compact tree over the file's bytes: a large sheet would take many times its size as nodes.
    SexprTree file;
    QString parseError;
    // Numbers are taken only when they can be: a NaN or a 1e308 would silently become 0 below.
    // Each element is checked as it is read, which spares a large sheet a second pass over it.
    NumberCheck numbers;
    if (!SexprTree::parseFile(path, file, &parseError, std::ref(numbers)))
        return fail(QStringLiteral("cannot parse %1: %2").arg(path, parseError));
    SexprRef root;
    uint32_t rootPlace = 0;
    for (const SexprRef top : file.root().children()) {
        if (top.isList() && top.headIs("kicad_sch")) {
            root = top;
            break;
        }
        ++rootPlace;
    }
    if (!root)
        return fail(QStringLiteral("%1: no (kicad_sch ...) root").arg(path));
    if (const QString problem = numbers.problems.value(rootPlace); !problem.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(path, problem));
    FileSymbols fileSymbols;
    std::optional<KicadSheetElements> sheetElements(std::in_place, root);
    const KicadSheetElements& elements = *sheetElements;
    if (const SexprRef libSymbols = elements.first("lib_symbols")) {
        QString problem;
        if (!writeImportedSymbolLibrary(libSymbols.toSNode(), library, &problem, &fileSymbols))
            return fail(QStringLiteral("%1: %2").arg(path, problem));
    }

    project->clear();
    project->uuid = normalizedUuid(childText(elements.first("uuid"), 1));

    // ---- Placed symbols ----
    QList<Component> components;
    // Reserved at once: a list grown by doubling would hold up to twice the parts for a while.
    const qsizetype placedCount = elements.headed("symbol").size();
    components.reserve(placedCount);
    QList<PinPlacement> placements;
    QHash<SexprRef, InstanceName> instanceNames = namesFromInstances(elements);
    // The MPN field of each part, by its index: finding it weighs every field name, and three
    // passes below need it.
    QList<MpnField> placedMpns;
    placedMpns.reserve(placedCount);
    // What the BOM data and the notes below take of each symbol, read here while the symbol is at
    // hand: a large sheet does not fit in the processor's cache, and every later walk over its
    // symbols would read them from memory again.
    QList<SymbolReading> readings;
    readings.reserve(placedCount);
    for (const SexprRef node : elements.headed("symbol")) {
        if (!node.find("lib_id"))
            continue;
        Component component;
        SymbolReading reading;
        const MpnField mpn = mpnFieldOf(node);
        if (readPlacedSymbol(node, library, component, placements, int(components.size()), instanceNames.value(node),
                             fileSymbols.placedAs, mpn, &reading.shownFields)) {
            reading.component = int(components.size());
            components.append(std::move(component));
            placedMpns.append(mpn);
            for (const QString& field : {QStringLiteral("Reference"), QStringLiteral("Value")})
                reading.fonts += fieldFontBeyondSize(node, field) ? 1 : 0;
            reading.inBom = flagSet(node, "in_bom", true);
            reading.onBoard = flagSet(node, "on_board", true);
        }
        const QMap<QString, QString> props = collectProperties(node);
        BomMeta& meta = reading.meta;
        meta.footprint = props.value(QStringLiteral("Footprint"));
        meta.mpn = reading.component >= 0 ? mpn.value : props.value(QStringLiteral("MPN"));
        meta.manufacturerId = props.value(QStringLiteral("Mfr ID"));
        meta.website = props.value(QStringLiteral("Website"));
        meta.datasheet = props.value(QStringLiteral("Datasheet"));
        meta.description = props.value(QStringLiteral("Description"));
        if (reading.component < 0) {
            const QString cls = classifyImportedSymbol(childText(node.find("lib_id"), 1),
                                                       props.value(QStringLiteral("Reference")), library);
            reading.group = bomGroupKey(cls, props.value(QStringLiteral("Value")));
        }
        readings.append(std::move(reading));
    }
    // A name for each part: not needed past this point, and large on a large sheet.
    instanceNames = {};
    const QStringList joinedUnits = joinUnitsOfOnePart(components, library, fileSymbols.placedAs);

    // Files before KiCad 7 (format 20230221) name a power symbol's net by its power pin, not
    // by its Value ("+3.3V" on a pin "+3V3" is the net "+3V3"); later versions by the Value.
    // The pin's name becomes the Value, so the net keeps its name in every later KiCad.
    // The version is a date (20230221), far above the coordinate bound `number` clamps to.
    const SexprRef version = elements.first("version");
    const double versionDate = version && version->child(1) ? version->child(1)->toDouble() : 0.0;
    if (version && versionDate < 20230221.0) {
        for (const PinPlacement& pp : std::as_const(placements)) {
            if (pp.electricalType != PinType::PowerIn || pp.component < 0 || pp.component >= components.size())
                continue;
            Component& c = components[pp.component];
            const SymbolDef* symbol = library && !c.symbolRef.isEmpty() ? library->find(c.symbolRef) : nullptr;
            if (!symbol || !symbol->power || pp.pin < 0 || pp.pin >= c.pins.size())
                continue;
            const QString name = c.pins.at(pp.pin).name;
            if (!name.isEmpty() && name != QLatin1String("~"))
                c.value = name;
        }
    }

    // ---- Wires: joined where their points fall in one cell ----
    KicadNetGraph graph;
    for (const SexprRef wire : elements.headed("wire")) {
        const SexprRef pts = wire.find("pts");
        if (!pts)
            continue;
        QList<QPointF> points;
        for (const SexprRef xy : pts->children()) {
            if (xy.isList() && xy.headIs("xy") && xy.size() > 2)
                points.append(scenePoint(number(xy.child(1)), number(xy.child(2))));
        }
        for (qsizetype i = 1; i < points.size(); ++i) {
            const int a = graph.sets.addPointNode(points.at(i - 1));
            const int b = graph.sets.addPointNode(points.at(i));
            graph.sets.uniteNodes(a, b);
            graph.segments.append({points.at(i - 1), points.at(i), a});
        }
    }

    // ---- Junctions: every wire through the dot meets there, middles included ----
    for (const SexprRef junction : elements.headed("junction")) {
        const SexprRef at = junction.find("at");
        if (!at)
            continue;
        const QPointF position = scenePoint(number(at->child(1)), number(at->child(2)));
        const int node = graph.sets.addPointNode(position);
        for (const int wireNode : graph.segmentsThrough(position))
            graph.sets.uniteNodes(wireNode, node);
    }

    readLabels(elements, "label", false, graph);
    readLabels(elements, "global_label", true, graph);
    readLabels(elements, "hierarchical_label", true, graph);

    // Sets carrying the same label text are one net, as KiCad joins labels by name: local (and
    // hierarchical) labels within the sheet, global labels across it; a local label "GND" and a
    // global one are two nets.
    {
        QHash<QString, int> firstByName;
        for (const KicadNetGraph::Label& label : std::as_const(graph.labels)) {
            const QString key = (label.globalScope ? QLatin1Char('G') : QLatin1Char('L')) + label.name;
            const auto it = firstByName.constFind(key);
            if (it == firstByName.constEnd())
                firstByName.insert(key, label.node);
            else
                graph.sets.uniteNodes(it.value(), label.node);
        }
    }

    // ---- The rest of what the import takes of the file, read before the nets are built: the
    // file's tree, about twice the file's size, goes first ----
    QList<std::optional<QPointF>> markerPoints; // the no-connect markers, in file order
    for (const SexprRef marker : elements.headed("no_connect")) {
        const SexprRef at = marker.find("at");
        markerPoints.append(at ? std::optional(scenePoint(number(at->child(1)), number(at->child(2)))) : std::nullopt);
    }
    const KicadLeftoverDrawing leftovers = readLeftoverDrawing(elements);
    QStringList droppedItems;
    for (const DroppedKind& kind : kDroppedKinds) {
        const qsizetype count = elements.headed(QLatin1StringView(kind.head)).size();
        if (count > 0)
            droppedItems.append(QString::fromLatin1(kind.what).arg(count));
    }
    const QStringList paper = paperWords(root);
    project->titleBlock = readTitleBlock(root);
    sheetElements.reset();
    root = SexprRef();
    file = SexprTree();

    project->components = std::move(components);

    // ---- Pins ----
    QList<int> pinNodes;
    pinNodes.reserve(placements.size());
    for (const PinPlacement& placement : std::as_const(placements))
        pinNodes.append(graph.sets.attachPointNode(placement.position));

    // Global power pins join by name wherever they are, as in KiCad: the power inputs of
    // power symbols (named by the symbol's value) and hidden power inputs of any symbol (named
    // by the pin). A power flag's output pin names nothing.
    QHash<QString, int> globalNames; // power names and global label texts -> a node of theirs
    {
        QHash<QString, int>& firstByName = globalNames;
        for (int i = 0; i < placements.size(); ++i) {
            const PinPlacement& pp = placements.at(i);
            if (pp.electricalType != PinType::PowerIn)
                continue;
            const Component& c = project->components.at(pp.component);
            const SymbolDef* symbol = library && !c.symbolRef.isEmpty() ? library->find(c.symbolRef) : nullptr;
            const ComponentPin& pin = c.pins.at(pp.pin);
            const bool powerSymbol = symbol && symbol->power;
            if (!powerSymbol && pin.visible)
                continue;
            QString name = powerSymbol ? c.value.trimmed() : QString();
            if (name.isEmpty())
                name = pin.name;
            if (name.isEmpty() || name == QLatin1String("~"))
                continue;
            const auto it = firstByName.constFind(name);
            if (it == firstByName.constEnd())
                firstByName.insert(name, pinNodes.at(i));
            else
                graph.sets.uniteNodes(it.value(), pinNodes.at(i));
        }
        // Power ports are global: a global label of their name joins them.
        for (const KicadNetGraph::Label& label : std::as_const(graph.labels)) {
            if (!label.globalScope)
                continue;
            const auto it = firstByName.constFind(label.name);
            if (it != firstByName.constEnd())
                graph.sets.uniteNodes(label.node, it.value());
            else
                firstByName.insert(label.name, label.node);
        }
    }

    // Sets by their root nodes from here on: every point, pin, wire and label of a large sheet is
    // grouped through arrays instead of a table keyed by points.
    const int nodeCount = graph.sets.nodeCount();
    std::vector<int> pinRoots(placements.size());
    for (int i = 0; i < placements.size(); ++i)
        pinRoots[i] = graph.sets.rootNode(pinNodes.at(i));
    const ItemsBySet pinsBySet(nodeCount, pinRoots);
    std::vector<int> segmentRoots(graph.segments.size());
    for (int s = 0; s < graph.segments.size(); ++s)
        segmentRoots[s] = graph.sets.rootNode(graph.segments.at(s).node);
    const ItemsBySet segmentsBySet(nodeCount, segmentRoots);
    std::vector<int> labelRoots(graph.labels.size());
    for (int l = 0; l < graph.labels.size(); ++l)
        labelRoots[l] = graph.sets.rootNode(graph.labels.at(l).node);
    const ItemsBySet labelsBySet(nodeCount, labelRoots);

    // ---- Nets, in the order their first point was read ----
    QSet<QString> usedNames;
    std::vector<bool> done(nodeCount, false);
    for (int node = 0; node < nodeCount; ++node) {
        if (!graph.sets.hasPoint(node))
            continue;
        const int r = graph.sets.rootNode(node);
        if (done[r])
            continue;
        done[r] = true;
        Net net;
        const PointUnionFind::Label label = graph.sets.labelOfNode(r);
        if (label.name.isEmpty()) {
            do {
                net.name = QStringLiteral("N$") + QString::number(project->nextAnonNetId);
                ++project->nextAnonNetId;
            } while (usedNames.contains(net.name) || graph.labelNames.contains(net.name));
        } else {
            net.name = label.name;
            // A local label's net is the sheet's own: where a power port or a global label of its
            // text names another net, it keeps KiCad's name for it ("/GND" beside "GND").
            if (!label.global) {
                const auto global = globalNames.constFind(label.name);
                if (label.name.startsWith(QLatin1Char('/')) ||
                    (global != globalNames.constEnd() && graph.sets.rootNode(global.value()) != r))
                    net.name = kicadLocalLabelNetName(label.name);
            }
            net.userNamed = true;
            net.showLabel = true;
            net.labelPos = label.position;
            net.labelGlobal = label.global;
            // Every other label of the net stays where it stood, in the order read: a wire end
            // that ended at one would otherwise be left hanging.
            // Each keeps its own text where it is not the net's.
            for (const int l : labelsBySet.of(r)) {
                const KicadNetGraph::Label& more = graph.labels.at(l);
                const QString text = more.name == kicadLabelText(net.name, more.drawnGlobal) ? QString() : more.name;
                const bool seen = (more.position == net.labelPos && more.name == label.name) ||
                    std::any_of(net.moreLabels.cbegin(), net.moreLabels.cend(),
                                [&](const NetLabel& m) { return m.pos == more.position && m.text == text; });
                if (!seen)
                    net.moreLabels.append({more.position, more.drawnGlobal, text});
            }
        }
        for (const int s : segmentsBySet.of(r))
            net.segments.append({graph.segments.at(s).a, graph.segments.at(s).b});
        for (const int i : pinsBySet.of(r)) {
            const PinPlacement& pp = placements.at(i);
            if (pp.component < 0 || pp.component >= project->components.size())
                continue;
            Component& c = project->components[pp.component];
            if (pp.pin < 0 || pp.pin >= c.pins.size())
                continue;
            c.pins[pp.pin].net = net.name;
            net.pins.append({c.refdes, c.pins.at(pp.pin).number});
        }
        if (!net.segments.isEmpty() || !net.pins.isEmpty()) {
            usedNames.insert(net.name);
            project->nets.append(net);
        }
    }
    // Each unit of a part brings the pins its units share (a gate package's supply): one pin,
    // listed once.
    dropRepeatedPinListings(*project);

    // ---- No-connect markers: on a pin, else on the end of a wire ----
    int looseMarkers = 0;
    if (!markerPoints.isEmpty()) {
        // Pins and wire ends by their cells on the reader's grid: a marker looks in the cells
        // around its own, however large the sheet. A sheet without markers builds no table.
        struct End
        {
            QPointF at;
            int net = -1;   // -1: a pin
            int index = -1; // the pin's placement
        };
        QHash<PointKey, QList<End>> byCell;
        const auto cellOf = [](const QPointF& p) { return pointKey(p, kReaderGrid); };
        for (int i = 0; i < placements.size(); ++i)
            byCell[cellOf(placements.at(i).position)].append({placements.at(i).position, -1, i});
        for (int n = 0; n < project->nets.size(); ++n) {
            for (const QList<QPointF>& line : std::as_const(project->nets.at(n).segments)) {
                if (line.isEmpty())
                    continue;
                byCell[cellOf(line.first())].append({line.first(), n, -1});
                byCell[cellOf(line.last())].append({line.last(), n, -1});
            }
        }
        for (const std::optional<QPointF>& marker : std::as_const(markerPoints)) {
            if (!marker) {
                ++looseMarkers;
                continue;
            }
            const QPointF p = *marker;
            const PointKey cell = cellOf(p);
            bool onPin = false;
            std::optional<End> wireEnd;
            for (qint64 dx = -1; dx <= 1; ++dx) {
                for (qint64 dy = -1; dy <= 1; ++dy) {
                    const auto it = byCell.constFind(PointKey{cell.x + dx, cell.y + dy});
                    if (it == byCell.constEnd())
                        continue;
                    for (const End& end : it.value()) {
                        const QPointF d = end.at - p;
                        if (d.x() * d.x() + d.y() * d.y() > kMarkerReach)
                            continue;
                        if (end.net >= 0) {
                            if (!wireEnd)
                                wireEnd = end;
                            continue;
                        }
                        const PinPlacement& pp = placements.at(end.index);
                        if (pp.component >= 0 && pp.component < project->components.size()) {
                            project->components[pp.component].pins[pp.pin].noConnect = true;
                            onPin = true;
                        }
                    }
                }
            }
            if (!onPin && wireEnd)
                project->nets[wireEnd->net].noConnects.append(wireEnd->at);
            looseMarkers += onPin || wireEnd ? 0 : 1;
        }
    }

    // ---- BOM data: each part its own, under its class and value where the first part of that
    // group agrees, else under its own row ----
    for (const SymbolReading& reading : std::as_const(readings)) {
        const BomMeta& meta = reading.meta;
        const int component = reading.component;
        // A part without fields has none: it takes no other part's of its class and value.
        if (component >= 0 && component < project->components.size()) {
            setImportEntry(*project, project->components.at(component), meta);
            continue;
        }
        if (meta.footprint.isEmpty() && meta.mpn.isEmpty() && meta.manufacturerId.isEmpty() && meta.website.isEmpty() &&
            meta.datasheet.isEmpty() && meta.description.isEmpty())
            continue;
        if (!project->bomMeta.contains(reading.group))
            project->bomMeta.insert(reading.group, meta);
    }

    const QStringList& subSheets = leftovers.sheets;
    const qsizetype sheets = subSheets.size();
    if (project->components.isEmpty() && project->nets.isEmpty()) {
        if (sheets == 0)
            return fail(QStringLiteral("%1: no components or nets found").arg(path));
        // A root of sheet symbols only: what it holds is all in the sheets left out.
        return fail(QStringLiteral("%1: no components or nets found on the root sheet; its content is in %2 "
                                   "hierarchical sub-sheet(s), which are not imported (whole-hierarchy import not "
                                   "yet supported): %3")
                        .arg(path)
                        .arg(sheets)
                        .arg(subSheets.join(QStringLiteral(", "))));
    }

    // ---- What the file holds that the project does not: said, one kind per line ----
    QStringList notes;
    if (sheets > 0) {
        notes.append(QStringLiteral("Imported root sheet only; skipped %1 hierarchical sub-sheet(s) "
                                    "(whole-hierarchy import not yet supported): %2.")
                         .arg(sheets)
                         .arg(subSheets.join(QStringLiteral(", "))));
    }
    if (project->components.isEmpty()) {
        notes.append(sheets > 0 ? QStringLiteral("The root sheet holds wires and labels but no parts; its parts are in "
                                                 "the sub-sheets left out.")
                                : QStringLiteral("The sheet holds wires and labels but no parts."));
    }
    {
        QStringList items = droppedItems;
        // Fields the sheet shows beyond the reference and value are kept, but hidden; the flags of
        // the parts that are no ports other than do not populate are not kept.
        QMap<QString, int> shownFields;
        QMap<QString, int> mpnFields;
        int notInBom = 0;
        int notOnBoard = 0;
        int fonts = 0;
        for (const SymbolReading& reading : std::as_const(readings)) {
            const int index = reading.component;
            if (index < 0)
                continue;
            const MpnField mpn = placedMpns.value(index);
            if (!mpn.name.isEmpty() && mpn.name != QLatin1String("MPN"))
                ++mpnFields[mpn.name];
            for (const QString& name : reading.shownFields)
                ++shownFields[name];
            fonts += reading.fonts;
            const QString cls = index < project->components.size() ? project->components.at(index).cls : QString();
            if (isPowerClass(cls) || isFlagClass(cls))
                continue;
            notInBom += reading.inBom ? 0 : 1;
            notOnBoard += reading.onBoard ? 0 : 1;
        }
        for (auto it = mpnFields.constBegin(); it != mpnFields.constEnd(); ++it) {
            notes.append(QStringLiteral("MPN read from the field \"%1\" of %2 part(s), and written back to it.")
                             .arg(it.key())
                             .arg(it.value()));
        }
        if (!shownFields.isEmpty()) {
            QStringList named;
            for (auto it = shownFields.constBegin(); it != shownFields.constEnd(); ++it)
                named.append(QStringLiteral("%1 (%2 part(s))").arg(it.key()).arg(it.value()));
            items.append(QStringLiteral("the shown places of the fields %1, which are kept hidden")
                             .arg(named.join(QStringLiteral(", "))));
        }
        if (fonts > 0)
            items.append(QStringLiteral("the fonts (face, bold, italic) of %1 reference or value text(s), drawn in "
                                        "the plain font at their own size")
                             .arg(fonts));
        if (notInBom > 0)
            items.append(QStringLiteral("%1 part(s) marked to stay out of the BOM").arg(notInBom));
        if (notOnBoard > 0)
            items.append(QStringLiteral("%1 part(s) marked to stay off the board").arg(notOnBoard));
        if (looseMarkers > 0)
            items.append(QStringLiteral("%1 no-connect marker(s) on neither a pin nor a wire end").arg(looseMarkers));
        for (const QString& item : std::as_const(items))
            notes.append(QStringLiteral("Not carried: ") + item + QLatin1Char('.'));
        if (const QString buses = kicadBusLeftovers(leftovers, *project); !buses.isEmpty())
            notes.append(buses);
        if (const QString sheetEnds = kicadSubSheetLeftovers(leftovers, *project); !sheetEnds.isEmpty())
            notes.append(sheetEnds);
    }
    if (!joinedUnits.isEmpty()) {
        notes.append(QStringLiteral("Kept %1 part(s) whose units the file draws from two library symbols as one part "
                                    "on one symbol: %2.")
                         .arg(joinedUnits.size())
                         .arg(joinedUnits.join(QStringLiteral("; "))));
    }
    if (!fileSymbols.rescued.isEmpty()) {
        notes.append(QStringLiteral("Kept the file's own drawing of %1 symbol(s) that differ from this machine's "
                                    "library symbol of the same name, as rescued copies: %2.")
                         .arg(fileSymbols.rescued.size())
                         .arg(fileSymbols.rescued.join(QStringLiteral(", "))));
    }
    if (const QString page = readPage(paper, *project, library); !page.isEmpty())
        notes.append(page);
    if (message && !notes.isEmpty())
        *message = notes.join(QLatin1Char('\n'));
    project->dirty = true;
    return true;
}

} // namespace KicadSchImporter
