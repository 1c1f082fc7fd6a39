/*
 * Carries placed components through the system clipboard as a JSON array and puts them back as one
 * undo command. copySelection hands the scene's selection to encode, which flattens each component
 * and its BOM data into one object. pasteAtCursor reads the array back, measures positions from
 * its first entry and places the parts one by one inside a single PlacementStepCmd. The two sides
 * are tied by nothing but the key names, so a key changed in encode has to change in pasteAtCursor
 * too.
 */
#include "mainwindow/componentclipboard.h"

#include "canvas/placecomponentcmd.h"
#include "canvas/schematicscene.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QUndoStack>

#include <cmath>
#include <memory>

// Also the guard on paste: a clipboard without this format is left alone and nothing is placed.
const char* const ComponentClipboard::MimeType = "application/x-kelvora-component+json";

namespace {

// Whole degrees only: anything else reads as no rotation.
int rotationOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The bound lies below the largest 32-bit int (2147483647), so the cast below cannot overflow.
    // 90.0 gives 90, while 22.5 and 1e12 both give 0.
    if (d != std::floor(d) || std::abs(d) > 1e9)
        return 0;
    return int(d);
}

} // namespace

ComponentClipboard::ComponentClipboard(ProjectSession& session, SchematicScene* scene, std::function<QPointF()> cursor,
                                       QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_scene(scene)
    , m_cursor(std::move(cursor))
{ }

QByteArray ComponentClipboard::encode(const Project& project, const QList<int>& indices)
{
    QJsonArray array;
    for (int index : indices) {
        if (index < 0 || index >= project.components.size())
            continue;
        const Component& c = project.components.at(index);
        // The part's own data, where it keeps it (its own MPN or per-instance key); what it has
        // none of there, its class and value's BOM line.
        const BomMeta own = project.bomMeta.value(componentBomKey(c));
        const BomMeta group = project.bomMeta.value(componentGroupKey(c));
        // The choice is made field by field, so one part can take its footprint from its own entry
        // and its datasheet from the group's. An own footprint of two spaces counts as blank and
        // yields the group's "0603".
        const auto field = [&](QString BomMeta::*member) {
            return (own.*member).trimmed().isEmpty() ? group.*member : own.*member;
        };
        QString mpn = realComponentMpn(c, project.bomMeta);
        // The MPN does not go through field(): the group's number is taken over only when
        // isMpnStandIn does not reject it for this component.
        if (mpn.isEmpty() && !isMpnStandIn(c, group.mpn))
            mpn = group.mpn;
        QJsonObject o;
        o.insert(QStringLiteral("cls"), c.cls);
        o.insert(QStringLiteral("refval"), c.value);
        // Paste skips an entry without a symbol id, so a component with no symbol of its own is
        // written with the one for its class.
        o.insert(QStringLiteral("libId"), c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef);
        o.insert(QStringLiteral("rotation"), c.rotation);
        o.insert(QStringLiteral("mirrored"), c.mirrored);
        // Absolute scene coordinates; paste turns them into offsets from the first entry.
        o.insert(QStringLiteral("posx"), c.xy.x());
        o.insert(QStringLiteral("posy"), c.xy.y());
        o.insert(QStringLiteral("footprint"), field(&BomMeta::footprint));
        o.insert(QStringLiteral("mpn"), mpn);
        o.insert(QStringLiteral("description"), field(&BomMeta::description));
        o.insert(QStringLiteral("datasheet"), field(&BomMeta::datasheet));
        o.insert(QStringLiteral("manufacturer"), field(&BomMeta::manufacturerId));
        o.insert(QStringLiteral("website"), field(&BomMeta::website));
        // A part number of its own travels as such; a per-instance key names only the original.
        if (c.hasOwnMpn() && !isMpnStandIn(c, c.ownMpn))
            o.insert(QStringLiteral("ownMpn"), c.ownMpn.trimmed());
        // This key and those below are left out when they hold nothing. Paste reads a missing key
        // as empty text, an empty list or false, which comes to the same.
        if (!c.mpnField.isEmpty())
            o.insert(QStringLiteral("mpnField"), c.mpnField);
        QJsonArray fields;
        for (const PartField& f : c.extraFields)
            fields.append(QJsonObject{{QStringLiteral("name"), f.name}, {QStringLiteral("value"), f.value}});
        if (!fields.isEmpty())
            o.insert(QStringLiteral("fields"), fields);
        if (!c.voltage.isEmpty())
            o.insert(QStringLiteral("voltage"), c.voltage);
        if (!c.deviceName.isEmpty())
            o.insert(QStringLiteral("deviceName"), c.deviceName);
        if (c.doNotPopulate)
            o.insert(QStringLiteral("dnp"), true);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void ComponentClipboard::copySelection()
{
    const Project* project = m_session.project();
    if (!project || !m_scene)
        return;
    const QList<int> selected = m_scene->selectedComponentIndices();
    // An empty selection returns before the clipboard is touched, so its earlier content stays.
    if (selected.isEmpty())
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(MimeType), encode(*project, selected));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    emit m_session.statusMessage(tr("Copied %1 component(s) to clipboard").arg(selected.size()), 3000);
}

int ComponentClipboard::pasteAtCursor()
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    const SymbolLibrary* library = m_session.library();
    if (!project || !stack || !library)
        return 0;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const QString type = QString::fromLatin1(MimeType);
    if (!data || !data->hasFormat(type))
        return 0;
    // Text that does not parse gives a null document, which is not an array, and so ends as an
    // empty array and 0 parts placed.
    const QJsonDocument doc = QJsonDocument::fromJson(data->data(type));
    const QJsonArray array = doc.isArray() ? doc.array() : QJsonArray();
    if (array.isEmpty())
        return 0;

    // The first entry lands at the cursor and the others keep their distance from it. With the
    // first at (100, 50), another at (140, 80) and the cursor at (300, 200), the other has the
    // offset (40, 30) and goes to (340, 230) before grid placement. The first entry stays the
    // anchor even when its own symbol is unknown and it is skipped.
    const QJsonObject first = array.first().toObject();
    const QPointF anchor(first.value(QStringLiteral("posx")).toDouble(0.0),
                         first.value(QStringLiteral("posy")).toDouble(0.0));
    // Without a cursor callback the anchor goes to the scene origin.
    const QPointF cursor = m_cursor ? m_cursor() : QPointF();

    int placed = 0;
    // Counted as the parts land, so the ones pasted before each count too.
    NextFreeReferences freeReferences(project->components);
    // One step for all the parts, whose joins are made once after the last part.
    auto step = std::make_unique<PlacementStepCmd>(project, QStringLiteral("Paste components"));
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        const QString cls = o.value(QStringLiteral("cls")).toString();
        const QString libId = o.value(QStringLiteral("libId")).toString();
        // The copy may come from a project whose symbols this library does not hold; such a part
        // is skipped and the rest are still placed.
        const SymbolDef* symbol = libId.isEmpty() ? nullptr : library->find(libId);
        if (!symbol)
            continue;
        const QPointF offset(o.value(QStringLiteral("posx")).toDouble(0.0) - anchor.x(),
                             o.value(QStringLiteral("posy")).toDouble(0.0) - anchor.y());
        PlacementFields fields;
        fields.cls = cls;
        fields.refdes = freeReferences.next(cls);
        fields.value = o.value(QStringLiteral("refval")).toString();
        fields.footprint = o.value(QStringLiteral("footprint")).toString();
        fields.mpn = o.value(QStringLiteral("mpn")).toString();
        fields.description = o.value(QStringLiteral("description")).toString();
        fields.datasheet = o.value(QStringLiteral("datasheet")).toString();
        fields.manufacturerId = o.value(QStringLiteral("manufacturer")).toString();
        fields.website = o.value(QStringLiteral("website")).toString();
        fields.ownMpn = o.value(QStringLiteral("ownMpn")).toString();
        fields.mpnField = o.value(QStringLiteral("mpnField")).toString();
        for (const QJsonValue& f : o.value(QStringLiteral("fields")).toArray()) {
            const QString name = f.toObject().value(QStringLiteral("name")).toString();
            // A field without a name is dropped.
            if (!name.isEmpty())
                fields.extraFields.append({name, f.toObject().value(QStringLiteral("value")).toString()});
        }
        fields.voltage = o.value(QStringLiteral("voltage")).toString();
        fields.deviceName = o.value(QStringLiteral("deviceName")).toString();
        fields.doNotPopulate = o.value(QStringLiteral("dnp")).toBool(false);
        const int rotation = rotationOf(o.value(QStringLiteral("rotation")));
        const bool mirrored = o.value(QStringLiteral("mirrored")).toBool(false);
        // Each part is put on the grid by itself, after its offset is added, and with its rotation
        // and mirroring taken into account. Without a scene the grid step is 0.
        const QPointF at =
            placementOnGrid(cursor + offset, m_scene ? m_scene->gridStep() : 0.0, symbol, 1, rotation, mirrored);
        const PlaceComponentCmd* place = step->place(symbol, libId, at, rotation, mirrored, fields, 1);
        const int index = place->placedIndex();
        // The reference is read back from the placed component, so what is marked as used is what
        // the project really holds, and the next part of the same class gets another one.
        if (index >= 0 && index < project->components.size())
            freeReferences.added(project->components.at(index).refdes);
        ++placed;
    }
    // Nothing placed leaves no empty step and no dirty document behind.
    if (placed > 0) {
        // finish comes after the last part and before the push. From the push on the undo stack
        // owns the step, hence release; when nothing was placed the unique_ptr deletes it.
        step->finish();
        stack->push(step.release());
    }
    return placed;
}
