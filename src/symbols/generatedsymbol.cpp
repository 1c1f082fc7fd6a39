/*
 * Makes symbols for parts that no library symbol fits and stores them in the user's libraries.
 * symbolFromPins draws a box around a part's own pin positions, and genericIcSymbol draws one from
 * a pin count alone. storeGeneratedSymbol then looks for a symbol with the same pins under the
 * wanted name or a numbered variant, and otherwise passes a copy to writeUserLibrarySymbol. That
 * puts it into the workspace's library at once, while the file is written there and then or later
 * by a GeneratedSymbolWrites batch. The binding functions at the end decide which parts need this
 * and point them at the result.
 */
#include "symbols/generatedsymbol.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QPolygonF>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "model/classtosymbol.h"
#include "model/component.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolfields.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

namespace {

constexpr double kPinLength = 2.54;
constexpr double kBodyDepth = 5.08;
constexpr double kMargin = 1.27;

// Files hold 0.0001 mm; so does the symbol, so that its pins land where the part's are.
double fileRounded(double mm)
{
    // Adding 0.0 turns a negative zero into plain zero: -0.00001 rounds to -0.0 and comes out as
    // 0.0.
    return std::round(mm * 10000.0) / 10000.0 + 0.0;
}

// The pin's point in the symbol's own frame (mm, y up): the scene offset taken back through the
// part's rotation and mirror.
QPointF symbolFramePoint(const Component& c, const ComponentPin& pin)
{
    const QPointF item = symbolItemTransform(c.rotation, c.mirrored).inverted().map(pin.wireXy - c.xy);
    // The scene has ten units to the millimetre and y down, so an item point (25.4, -50.8) becomes
    // (2.54, 5.08).
    return {fileRounded(item.x() / 10.0), fileRounded(-item.y() / 10.0)};
}

QString referenceLetters(const QString& reference)
{
    // Takes the leading letters and stops at the first other character: "IC3A" gives "IC", while
    // "12" has none and gives "U".
    QString letters;
    for (const QChar ch : reference.trimmed()) {
        if (!ch.isLetter())
            break;
        letters += ch;
    }
    return letters.isEmpty() ? QStringLiteral("U") : letters;
}

// Pins in a fixed order: the same pins may come listed otherwise from a file.
QList<SymbolPin> pinsInOrder(QList<SymbolPin> pins)
{
    // Numbers compare as text, so "10" comes before "2"; that does no harm, as the order only has
    // to be the same for both lists. Position separates pins that share a number.
    std::sort(pins.begin(), pins.end(), [](const SymbolPin& p, const SymbolPin& q) {
        return std::tie(p.number, p.x, p.y) < std::tie(q.number, q.x, q.y);
    });
    return pins;
}

bool samePinList(const QList<SymbolPin>& a, const QList<SymbolPin>& b)
{
    if (a.size() != b.size())
        return false;
    const QList<SymbolPin> p = pinsInOrder(a);
    const QList<SymbolPin> q = pinsInOrder(b);
    for (int k = 0; k < p.size(); ++k) {
        // The tolerance is far below the 0.0001 mm step of fileRounded, so it absorbs
        // floating-point noise without taking two grid positions for one.
        if (p.at(k).number != q.at(k).number || std::abs(p.at(k).x - q.at(k).x) > 1e-6 ||
            std::abs(p.at(k).y - q.at(k).y) > 1e-6)
            return false;
    }
    return true;
}

int highestUnit(const SymbolDef& s)
{
    // The declared count can be lower than a unit number in use, so the larger counts; the result
    // is at least 1, and samePins always compares one unit.
    int highest = std::max(1, s.unitCount);
    for (const SymbolUnit& u : s.units)
        highest = std::max(highest, u.unit);
    return highest;
}

// Same pin numbers at the same places in every unit and body style. Compared by what each unit
// shows, not by how the symbol holds it: a symbol made from a part's pins holds them whole, the
// same symbol read back from a file holds them in sub-symbols; and two symbols whose first units
// agree may still differ in their others.
bool samePins(const SymbolDef& a, const SymbolDef& b)
{
    const int units = highestUnit(a);
    if (units != highestUnit(b))
        return false;
    // One symbol with a second body style is enough to compare both styles, so a difference that
    // shows only there is still found.
    const int styles = a.hasAlternateBodyStyle || b.hasAlternateBodyStyle ? 2 : 1;
    for (int unit = 1; unit <= units; ++unit) {
        for (int style = 1; style <= styles; ++style) {
            if (!samePinList(a.pinsForUnit(unit, style), b.pinsForUnit(unit, style)))
                return false;
        }
    }
    return true;
}

void addField(SymbolDef& s, const QString& name, const QString& value, const QPointF& at, bool hidden)
{
    // The value goes into the map and the name into the separate order list. The list is not
    // checked for duplicates, so a caller adds a name once per symbol.
    SymbolProperty p;
    p.name = name;
    p.value = value;
    p.x = at.x();
    p.y = at.y();
    p.hidden = hidden;
    s.properties.insert(name, p);
    s.propertyOrder.append(name);
}

} // namespace

bool symbolFitsPins(const SymbolDef& symbol, const Component& component)
{
    // Counted, not only named: a symbol may give one number to two pins of a unit (a package's
    // tab and a pin), and the part then has both.
    QStringList own;
    for (const ComponentPin& pin : component.pins)
        own.append(pin.number);
    QStringList theirs;
    // A unit or body style of 0 is read as the first. Only numbers are compared, not positions:
    // sorted lists "1, 2, 2" and "1, 2" differ, although they name the same pins.
    for (const SymbolPin& pin : symbol.pinsForUnit(std::max(1, component.unit), std::max(1, component.bodyStyle)))
        theirs.append(pin.number);
    own.sort();
    theirs.sort();
    return own == theirs;
}

QString generatedSymbolName(const Component& component)
{
    // The value "LM358 N" gives "LM358_N"; a part X1 with five pins and a blank value gives
    // "X_5pins".
    QString name = component.value.trimmed();
    if (name.isEmpty())
        name = referenceLetters(component.refdes) + QStringLiteral("_%1pins").arg(component.pins.size());
    return legalSymbolName(name);
}

QString legalSymbolName(QString name)
{
    // Characters are replaced one for one, so different names can meet: "a/b" and "a:b" both
    // become "a_b". storeGeneratedSymbol keeps such symbols apart by number when their pins
    // differ.
    for (QChar& ch : name) {
        // KiCad's symbol names hold no path, nickname or quote characters.
        if (ch.unicode() < 0x20 || ch == QLatin1Char(':') || ch == QLatin1Char('/') || ch == QLatin1Char('\\') ||
            ch == QLatin1Char('<') || ch == QLatin1Char('>') || ch == QLatin1Char('"') || ch.isSpace())
            ch = QLatin1Char('_');
    }
    return name;
}

SymbolDef symbolFromPins(const Component& component, const QString& name)
{
    SymbolDef s;
    s.name = name;
    s.libId = LibId(userLibraryNickname, name).format();
    s.description = QStringLiteral("Generated from the pins of %1").arg(component.refdes);
    s.unitCount = 1;
    s.pinNameOffset = 0.508;

    // Runs parallel to component.pins: index k means the same pin in both lists.
    QList<QPointF> points;
    for (const ComponentPin& pin : component.pins)
        points.append(symbolFramePoint(component, pin));
    // A polygon's bounds, as QRectF::united drops rectangles of no size.
    const QRectF spread = QPolygonF(points).boundingRect();
    // The mean of the pin positions, not the middle of their bounds, so a crowded side pulls it
    // closer. Without pins it stays at the origin and the division is skipped.
    QPointF centre;
    for (const QPointF& p : std::as_const(points))
        centre += p;
    if (!points.isEmpty())
        centre /= double(points.size());
    // No pin or a single pin counts as a row too, so column is true only for two or more pins
    // spread in height.
    const bool row = points.size() < 2 || spread.height() < 1e-6;
    const bool column = !row && spread.width() < 1e-6;

    QPolygonF innerEnds;
    for (int k = 0; k < component.pins.size(); ++k) {
        const ComponentPin& own = component.pins.at(k);
        SymbolPin pin;
        pin.x = points.at(k).x();
        pin.y = points.at(k).y();
        pin.length = kPinLength;
        // A pin without a number takes its place in the list, counted from 1.
        pin.number = own.number.isEmpty() ? QString::number(k + 1) : own.number;
        pin.name = own.name.isEmpty() ? QStringLiteral("~") : own.name;
        pin.electricalType = PinType::Passive;
        // Down is the direction for a row, and also for a pin that lies exactly on the centre,
        // where neither axis points anywhere.
        QPointF towards(0.0, -1.0);
        if (column) {
            towards = QPointF(1.0, 0.0);
        } else if (!row) {
            // The longer way to the centre decides, and a tie goes sideways. With the centre at
            // the origin, a pin at (-5.08, 2.54) has d = (5.08, -2.54) and runs right.
            const QPointF d = centre - points.at(k);
            if (std::abs(d.x()) >= std::abs(d.y()) && d.x() != 0.0)
                towards = QPointF(d.x() > 0 ? 1.0 : -1.0, 0.0);
            else if (d.y() != 0.0)
                towards = QPointF(0.0, d.y() > 0 ? 1.0 : -1.0);
        }
        // The angle is the way the pin runs from its wire end to the body, with y up: 0 right, 90
        // up, 180 left, 270 down.
        pin.angle = towards.x() > 0 ? 0 : towards.x() < 0 ? 180 : towards.y() > 0 ? 90 : 270;
        const QPointF end = points.at(k) + towards * kPinLength;
        innerEnds.append(end);
        s.pins.append(pin);
    }
    const QRectF inner = innerEnds.boundingRect();

    // The body: beneath a row of pins, beside a column, else around the pins' inner ends.
    QRectF body;
    // In this y-up frame top() is the smallest y, the lower edge as drawn. Row pins at y = 0 end
    // at -2.54, so the body spans -7.62 to -2.54.
    if (row)
        body = QRectF(QPointF(inner.left() - kMargin, inner.top() - kBodyDepth),
                      QPointF(inner.right() + kMargin, inner.top()));
    else if (column)
        body = QRectF(QPointF(inner.left(), inner.top() - kMargin),
                      QPointF(inner.left() + kBodyDepth, inner.bottom() + kMargin));
    else
        body = inner.adjusted(
            -std::max(0.0, (kPinLength - inner.width()) / 2.0), -std::max(0.0, (kPinLength - inner.height()) / 2.0),
            std::max(0.0, (kPinLength - inner.width()) / 2.0), std::max(0.0, (kPinLength - inner.height()) / 2.0));
    body = body.normalized();
    SymbolPrimitive rectangle;
    rectangle.kind = SymbolPrimitive::Rectangle;
    rectangle.points = {QPointF(body.left(), body.bottom()), QPointF(body.right(), body.top())};
    rectangle.strokeWidth = 0.254;
    rectangle.fillType = SymbolPrimitive::FillBackground;
    s.primitives.append(rectangle);

    // Fields are placed clear of the pins as well as the body: Reference above the upper edge,
    // which is bottom() here, and Value below the lower one.
    const QRectF all = body.united(spread);
    addField(s, QStringLiteral("Reference"), referenceLetters(component.refdes),
             QPointF(all.left(), all.bottom() + kMargin), false);
    addField(s, QStringLiteral("Value"), name, QPointF(all.left(), all.top() - kMargin - 1.27), false);
    addField(s, QStringLiteral("Footprint"), QString(), QPointF(), true);
    addField(s, QStringLiteral("Datasheet"), QString(), QPointF(), true);
    addField(s, QStringLiteral("Description"), s.description, QPointF(), true);
    markAsMadeFromPins(s, component.refdes);
    return s;
}

namespace {

QString unsavedNote(const QStringList& ids, const QString& reason)
{
    // Both texts go in with one arg() call, so a "%2" inside a lib id is not taken for a place
    // marker.
    return QCoreApplication::translate("GeneratedSymbolWrites",
                                       "%n symbol(s) made for this import could not be written and are kept in memory "
                                       "only (%1): %2. A project saved now names symbols no library file holds.",
                                       nullptr, int(ids.size()))
        .arg(ids.join(QStringLiteral(", ")), reason);
}

} // namespace

GeneratedSymbolWrites::GeneratedSymbolWrites(LibraryWorkspace& workspace)
    : m_workspace(workspace)
{ }

GeneratedSymbolWrites::~GeneratedSymbolWrites()
{
    // The workspace must still be alive here, as the batch holds only a reference and a failed
    // write reports to it.
    write();
}

void GeneratedSymbolWrites::add(const QString& nickname, const SymbolDef& symbol)
{
    // The hash has no order of its own, so the list records when a nickname was first queued and
    // gives write() a stable sequence.
    if (!m_queued.contains(nickname))
        m_order.append(nickname);
    m_queued[nickname].append(symbol);
}

void GeneratedSymbolWrites::write()
{
    for (const QString& nickname : std::as_const(m_order)) {
        const QList<SymbolDef> symbols = m_queued.value(nickname);
        QString reason;
        // One merge covers the whole queue of a library. A failure affects that library alone, and
        // the loop goes on to the next.
        if (SymbolWriter::mergeSymbols(symbols, nickname, userLibraryPath(nickname), &reason))
            continue;
        SymbolLibrary* library = m_workspace.library();
        QStringList ids;
        for (const SymbolDef& symbol : symbols) {
            ids.append(symbol.libId);
            if (library) {
                SymbolDef unwritten = symbol;
                // The queued copy names a file that was never written to. Clearing the path and
                // inserting the symbol again stops the library from claiming that file as its
                // source.
                unwritten.sourceFile.clear();
                library->insert(symbol.libId, unwritten);
            }
        }
        qWarning("[generated-symbol] %d symbol(s) kept in memory only (%s): %s", int(ids.size()),
                 qPrintable(ids.join(QStringLiteral(", "))), qPrintable(reason));
        m_workspace.noteUnsavedSymbols(unsavedNote(ids, reason));
    }
    // Emptied after failures too, so a later write() or the destructor does not repeat the work or
    // the messages.
    m_order.clear();
    m_queued.clear();
}

QString storeGeneratedSymbol(LibraryWorkspace& workspace, const SymbolDef& symbol, QString* error,
                             const QString& nickname, GeneratedSymbolWrites* writes)
{
    SymbolLibrary* library = workspace.library();
    if (!library) {
        if (error)
            *error = QStringLiteral("no symbol library");
        return {};
    }
    const QString base = symbol.name.isEmpty() ? QStringLiteral("generated") : symbol.name;
    QString name = base;
    QString libId;
    // Tries the plain name, then "_2", "_3" and so on. If "X" is taken by a symbol with other pins
    // and "X_2" is free, the new one becomes "X_2". Only pins decide on reuse, so an existing
    // symbol with another drawing but equal pins is returned as it is.
    for (int n = 2;; ++n) {
        libId = LibId(nickname, name).format();
        const SymbolDef* existing = library->find(libId);
        if (!existing)
            break;
        if (samePins(*existing, symbol))
            return libId;
        name = base + QLatin1Char('_') + QString::number(n);
    }
    SymbolDef copy = symbol;
    copy.name = name;
    copy.libId = libId;
    // The shown value follows the name, which may have gained a number.
    if (copy.properties.contains(QStringLiteral("Value")))
        copy.properties[QStringLiteral("Value")].value = name;
    writeUserLibrarySymbol(workspace, copy, nickname, writes);
    return libId;
}

void writeUserLibrarySymbol(LibraryWorkspace& workspace, SymbolDef symbol, const QString& nickname,
                            GeneratedSymbolWrites* writes)
{
    SymbolLibrary* library = workspace.library();
    if (!library)
        return;
    const QString path = userLibraryPath(nickname);
    if (writes) {
        // The path is set although the file may not exist yet; keepSymbolOnlyTheFileHeld
        // recognises a queued symbol by this path.
        symbol.sourceFile = path;
        writes->add(nickname, symbol);
        // Inserted before the file is written, so that the next storeGeneratedSymbol call finds
        // this name taken or reuses the symbol.
        library->insert(symbol.libId, symbol);
        return;
    }
    QString reason;
    if (SymbolWriter::mergeSymbol(symbol, nickname, path, &reason)) {
        symbol.sourceFile = path;
    } else {
        // An empty path marks a symbol that no file holds. It still goes into the library below,
        // so the part can be drawn.
        symbol.sourceFile.clear();
        qWarning("[generated-symbol] %s kept in memory only: %s", qPrintable(symbol.libId), qPrintable(reason));
        workspace.noteUnsavedSymbols(unsavedNote({symbol.libId}, reason));
    }
    library->insert(symbol.libId, symbol);
}

bool keepSymbolOnlyTheFileHeld(Component& component, LibraryWorkspace& workspace, GeneratedSymbolWrites* writes)
{
    const QString libId = component.symbolRef.trimmed();
    const SymbolLibrary* library = workspace.library();
    const SymbolDef* symbol = library && !libId.isEmpty() ? library->find(libId) : nullptr;
    const LibId id = LibId::parse(libId);
    // A symbol read from a library file here (or queued for the user's file) is this machine's.
    if (!symbol || QFileInfo(symbol->sourceFile).isFile() ||
        (!symbol->sourceFile.isEmpty() && symbol->sourceFile == userLibraryPath(id.nickname())))
        return false;
    if (isProgramSymbolLibrary(id.nickname())) {
        // Its lib id is the program's on every machine: the same name goes into the user's file.
        SymbolDef copy = *symbol;
        copy.libId = libId;
        copy.name = id.name();
        writeUserLibrarySymbol(workspace, copy, id.nickname(), writes);
        // False even though a symbol was stored: the part's lib id is unchanged.
        return false;
    }
    SymbolDef copy = *symbol;
    copy.name = legalSymbolName(id.name());
    // Kept apart from the user's own parts: the file's symbol names no part by its name.
    const QString kept = storeGeneratedSymbol(workspace, copy, nullptr, importedSymbolLibrary, writes);
    if (kept.isEmpty() || kept == libId)
        return false;
    component.symbolRef = kept;
    return true;
}

bool bindGeneratedSymbolIfUnfit(Component& component, LibraryWorkspace& workspace, GeneratedSymbolWrites* writes)
{
    // Parts without pins are left to makeGenericSymbol, which accepts only those.
    if (component.pins.isEmpty() || isPowerClass(component.cls) || isFlagClass(component.cls))
        return false;
    const SymbolLibrary* library = workspace.library();
    if (!library)
        return false;
    const QString own = component.symbolRef.trimmed();
    const QString libId = own.isEmpty() ? ClassToSymbol::symbolForClass(component.cls) : own;
    const SymbolDef* symbol = libId.isEmpty() ? nullptr : library->find(libId);
    if (symbol && symbolFitsPins(*symbol, component)) {
        // A class default that fits is written into the part, but the result stays false, as no
        // generated symbol replaced it.
        if (own.isEmpty())
            component.symbolRef = libId;
        return false;
    }
    // A part on a symbol made from a drawing's pins (one of the generic symbols, a kind of part
    // such as an LTspice "sw", that is neither a drawing of the program's nor its class default)
    // stays a part of that kind: its own pins make another symbol of that name among them, or
    // find the one made for them already ("sw_2" is a variant of "sw").
    const LibId id = LibId::parse(own);
    // Removes one trailing number, so that a part on "sw_2" searches again from "sw" instead of
    // starting a series "sw_2_2".
    static const QRegularExpression variant(QStringLiteral("_[0-9]+$"));
    const bool madeFromPins = id.nickname() == genericSymbolLibrary && !id.name().trimmed().isEmpty() &&
        own != ClassToSymbol::symbolForClass(component.cls).trimmed() && !genericSymbolDrawing(*library, own);
    const QString generated = madeFromPins
        ? storeGeneratedSymbol(workspace,
                               symbolFromPins(component, legalSymbolName(id.name().trimmed().remove(variant))), nullptr,
                               genericSymbolLibrary, writes)
        : storeGeneratedSymbol(workspace, symbolFromPins(component, generatedSymbolName(component)), nullptr,
                               userLibraryNickname, writes);
    // A symbol made under the very lib id the part already names changes nothing in the part, so
    // this is false as well.
    if (generated.isEmpty() || generated == component.symbolRef)
        return false;
    component.symbolRef = generated;
    return true;
}

const SymbolDef* genericSymbolDrawing(const SymbolLibrary& library, const QString& libId)
{
    const LibId id = LibId::parse(libId.trimmed());
    if (id.nickname() != genericSymbolLibrary || id.name().isEmpty())
        return nullptr;
    const SymbolDef* drawing = library.find(LibId(QStringLiteral("Device"), id.name()).format());
    // The "Device" entry may have been read from an installed library; such a symbol does not
    // count as the program's own drawing.
    if (!drawing || isSystemSymbolFile(drawing->sourceFile))
        return nullptr;
    return drawing;
}

QString genericIcLibId(int pins)
{
    return LibId(genericSymbolLibrary, QStringLiteral("IC_%1pins").arg(pins)).format();
}

int genericIcPinCount(const QString& libId)
{
    // Anchored at both ends, so a variant such as "IC_14pins_2" does not match. "IC_14pins" gives
    // 14, while "IC_0pins" and "IC_999pins" match but fall outside the range and give 0.
    static const QRegularExpression name(QStringLiteral("^IC_(\\d{1,3})pins$"));
    const LibId id = LibId::parse(libId.trimmed());
    if (id.nickname() != genericSymbolLibrary)
        return 0;
    const QRegularExpressionMatch m = name.match(id.name());
    const int pins = m.hasMatch() ? m.captured(1).toInt() : 0;
    return pins >= 1 && pins <= kMostGenericPins ? pins : 0;
}

SymbolDef genericIcSymbol(int pins)
{
    pins = std::clamp(pins, 1, kMostGenericPins);
    constexpr double kPitch = 2.54;
    constexpr double kHalfWidth = 7.62;
    // An odd pin goes to the left side: 5 pins make 3 on the left and 2 on the right, and the top
    // right place stays empty.
    const int left = (pins + 1) / 2;
    // Pin rows on the 2.54 mm grid, the first at the top; a row's y in KiCad's frame (Y up).
    const double top = std::floor((left - 1) / 2.0) * kPitch;
    const auto rowY = [top](int row) { return top - row * kPitch; };
    SymbolDef s;
    s.name = LibId::parse(genericIcLibId(pins)).name();
    s.libId = genericIcLibId(pins);
    s.description = QStringLiteral("Integrated circuit, generic %1 pins").arg(pins);
    s.unitCount = 1;
    s.pinNameOffset = 1.016;
    s.pinNamesHidden = true;
    for (int k = 0; k < pins; ++k) {
        SymbolPin pin;
        pin.number = QString::number(k + 1);
        pin.name = pin.number;
        pin.length = kPinLength;
        pin.electricalType = PinType::Passive;
        if (k < left) {
            pin.x = -(kHalfWidth + kPinLength);
            pin.y = rowY(k);
            pin.angle = 0;
        } else {
            // Up the right side, as a DIP continues its numbers.
            pin.x = kHalfWidth + kPinLength;
            // Rows count back from the lowest: with 8 pins, k = 4 (pin 5) takes row 3 and k = 7
            // (pin 8) takes row 0, opposite pin 1.
            pin.y = rowY(left - 1 - (k - left));
            pin.angle = 180;
        }
        s.pins.append(pin);
    }
    // One pitch of space beyond the first and last rows: for 8 pins the body runs from 5.08 down
    // to -7.62.
    const double bodyTop = rowY(0) + kPitch;
    const double bodyBottom = rowY(left - 1) - kPitch;
    SymbolPrimitive rectangle;
    rectangle.kind = SymbolPrimitive::Rectangle;
    rectangle.points = {QPointF(-kHalfWidth, bodyTop), QPointF(kHalfWidth, bodyBottom)};
    rectangle.strokeWidth = 0.254;
    rectangle.fillType = SymbolPrimitive::FillBackground;
    s.primitives.append(rectangle);
    addField(s, QStringLiteral("Reference"), QStringLiteral("U"), QPointF(0.0, bodyTop + kMargin), false);
    addField(s, QStringLiteral("Value"), s.name, QPointF(0.0, bodyBottom - kMargin - 1.27), false);
    addField(s, QStringLiteral("Footprint"), QString(), QPointF(), true);
    addField(s, QStringLiteral("Datasheet"), QString(), QPointF(), true);
    addField(s, QStringLiteral("Description"), s.description, QPointF(), true);
    return s;
}

bool makeGenericSymbol(const Component& component, LibraryWorkspace& workspace, GeneratedSymbolWrites* writes)
{
    if (!component.pins.isEmpty() || isPowerClass(component.cls) || isFlagClass(component.cls))
        return false;
    const SymbolLibrary* library = workspace.library();
    if (!library)
        return false;
    const QString own = component.symbolRef.trimmed();
    const QString libId = own.isEmpty() ? ClassToSymbol::symbolForClass(component.cls).trimmed() : own;
    // A symbol already in the library is left alone, so repeated calls for the same lib id make it
    // once.
    if (libId.isEmpty() || library->find(libId))
        return false;
    const SymbolDef* drawing = genericSymbolDrawing(*library, libId);
    // The program's drawing comes first; the box made from a pin count is used only without one.
    if (!drawing && genericIcPinCount(libId) > 0)
        return storeGeneratedSymbol(workspace, genericIcSymbol(genericIcPinCount(libId)), nullptr, genericSymbolLibrary,
                                    writes) == libId;
    if (!drawing)
        return false;
    SymbolDef copy = *drawing;
    // The copy takes the generic name in place of the drawing's; storeGeneratedSymbol sets its lib
    // id and Value to match.
    copy.name = LibId::parse(libId).name();
    // The name is free (the library lacks it), so the symbol keeps the lib id asked for.
    return storeGeneratedSymbol(workspace, copy, nullptr, genericSymbolLibrary, writes) == libId;
}
