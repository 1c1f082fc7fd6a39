/*
 * Gives a net its own power symbol, derived from a template already in the workspace's symbol
 * library. makeLocalPowerSymbol checks its inputs first, then either finishes the symbol already
 * stored under the net's id or copies the template, sets up the copy and inserts it.
 * isFinishedPowerSymbol decides whether a stored symbol needs that work, so repeated calls for one
 * net don't rewrite a finished symbol. Both paths end by recording the symbol as a custom power
 * part.
 */
#include "session/localpowersymbol.h"

#include <QDir>

#include <algorithm>
#include <cmath>

#include "session/stagedbomrow.h"
#include "symbols/configfolder.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolfields.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

namespace {

const QString kGlobalPower = QStringLiteral("global power");

QString descriptionFor(const QString& net)
{
    // isFinishedPowerSymbol compares against this exact text, so a change in wording makes symbols
    // with the old description count as unfinished.
    return QStringLiteral("Power symbol creates a global label ") + net;
}

// Writes the symbol into its library's file in the user's symbols folder; the path written on
// success.
QString mergeIntoLibraryFile(const QString& library, const SymbolDef& symbol)
{
    const QString path = userLibraryPath(library);
    QString error;
    if (!SymbolWriter::mergeSymbol(symbol, library, path, &error)) {
        qWarning("[import-stage] %s", qPrintable(error));
        // The empty path tells the caller to leave sourceFile as it is.
        return {};
    }
    return path;
}

} // namespace

bool isFinishedPowerSymbol(const SymbolDef& symbol, const QString& netName)
{
    if (!symbol.power || symbol.keywords != kGlobalPower)
        return false;
    // A symbol made from its template before power pins took the net's name is finished again.
    const QString net = netName.trimmed();
    // Only power input pins are compared, so a symbol without any passes.
    const auto namedAfterNet = [&net](const QList<SymbolPin>& pins) {
        return std::all_of(pins.cbegin(), pins.cend(), [&net](const SymbolPin& pin) {
            return pin.electricalType != PinType::PowerIn || pin.name == net;
        });
    };
    if (!namedAfterNet(symbol.pins))
        return false;
    // Units keep their own pin lists, so a single stale pin in one of them makes the whole symbol
    // unfinished.
    for (const SymbolUnit& unit : symbol.units) {
        if (!namedAfterNet(unit.pins))
            return false;
    }
    const auto value = symbol.properties.constFind(QStringLiteral("Value"));
    if (value != symbol.properties.constEnd()) {
        const QPointF anchor = powerValueAnchor(symbol);
        // With the anchor at x = 2.54, a Value at 2.545 passes and one at 2.56 does not. A symbol
        // without a Value field skips this test.
        if (std::abs(value->x - anchor.x()) > 0.01 || std::abs(value->y - anchor.y()) > 0.01)
            return false;
    }
    const auto keywords = symbol.properties.constFind(QStringLiteral("ki_keywords"));
    if (keywords == symbol.properties.constEnd() || keywords->value != kGlobalPower)
        return false;
    const auto reference = symbol.properties.constFind(QStringLiteral("Reference"));
    if (reference == symbol.properties.constEnd() || !reference->hidden)
        return false;
    const auto description = symbol.properties.constFind(QStringLiteral("Description"));
    return description != symbol.properties.constEnd() && description->value.trimmed() == descriptionFor(net);
}

QString makeLocalPowerSymbol(LibraryWorkspace& workspace, const QString& netName, const QString& templateLibId,
                             const QString& library, QString* error)
{
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QString();
    };
    SymbolLibrary* symbols = workspace.library();
    const QString net = netName.trimmed();
    if (!symbols)
        return refuse(QStringLiteral("no symbol library"));
    if (net.isEmpty())
        return refuse(QStringLiteral("no net name"));
    // The template must exist even when the net's symbol is already there and the template would
    // not be copied.
    if (!symbols->find(templateLibId))
        return refuse(QStringLiteral("template symbol %1 not found").arg(templateLibId));
    const QString lib = library.trimmed().isEmpty() ? localPowerLibrary : library.trimmed();
    QString reason;
    if (!CustomPartStore::isSafeLibraryName(lib, &reason))
        return refuse(reason);
    // Net " GND " with a blank library gives "power_local:GND".
    const QString libId = lib + QLatin1Char(':') + net;

    if (symbols->find(libId)) {
        SymbolDef* existing = symbols->findForEdit(libId);
        // A finished symbol causes no file write and no palette refresh.
        if (!isFinishedPowerSymbol(*existing, net)) {
            setupPowerSymbol(*existing, net);
            if (const QString path = mergeIntoLibraryFile(lib, *existing); !path.isEmpty())
                existing->sourceFile = path;
            if (workspace.hooks.refreshPalette)
                workspace.hooks.refreshPalette();
        }
    } else {
        // Working on a copy keeps the template unchanged for other nets.
        SymbolDef copy = *symbols->find(templateLibId);
        copy.name = net;
        copy.libId = libId;
        setupPowerSymbol(copy, net);
        if (!copy.properties.contains(QStringLiteral("Value"))) {
            SymbolProperty value;
            value.name = QStringLiteral("Value");
            copy.properties.insert(value.name, value);
            if (!copy.propertyOrder.contains(value.name))
                copy.propertyOrder.append(value.name);
        }
        // isFinishedPowerSymbol measures from this same anchor, so the field placed here passes
        // its position test on the next call.
        const QPointF anchor = powerValueAnchor(copy);
        SymbolProperty& value = copy.properties[QStringLiteral("Value")];
        value.value = net;
        value.x = anchor.x();
        value.y = anchor.y();
        value.rotation = 0.0;
        const QString path = mergeIntoLibraryFile(lib, copy);
        if (!path.isEmpty())
            copy.sourceFile = path;
        // Inserted after the write so that the library's copy already carries the path of its
        // file.
        symbols->insert(libId, copy);
        if (workspace.hooks.refreshPalette)
            workspace.hooks.refreshPalette();
    }
    // Runs for new, refinished and already finished symbols alike.
    workspace.writePowerCustomPart(net, libId, library);
    return libId;
}
