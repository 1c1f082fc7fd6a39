#include "mainwindow/panelcommitcontroller.h"

#include "canvas/componenteditcmds.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "canvas/mirrorcmd.h"
#include "canvas/netlabelcmds.h"
#include "canvas/renamenetcmd.h"
#include "canvas/rotatecmd.h"
#include "canvas/schematicscene.h"
#include "canvas/undomacro.h"
#include "mainwindow/actionregistry.h"
#include "model/angles.h"
#include "model/componentclasses.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"
#include "session/projectsession.h"
#include "symbols/fieldside.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QGraphicsView>
#include <QUndoStack>

namespace {

// Distances in millimetres compared as the label layout stores them.
bool sameDistance(double a, double b)
{
    return qFuzzyCompare(1.0 + a, 1.0 + b);
}

} // namespace

PanelCommitController::PanelCommitController(QWidget* dialogParent, ProjectSession& session, SchematicScene* scene,
                                             PropertyDock* propertyDock, BomDock* bomDock)
    : m_dialogParent(dialogParent)
    , m_session(session)
    , m_scene(scene)
    , m_propertyDock(propertyDock)
    , m_bomDock(bomDock)
{
    connectPanels();
}

void PanelCommitController::connectPanels()
{
    if (PropertyDock* dock = m_propertyDock) {
        connect(dock, &PropertyDock::refdesCommit, this, &PanelCommitController::onPropRefdesCommit);
        connect(dock, &PropertyDock::classCommit, this, &PanelCommitController::onPropClassCommit);
        connect(dock, &PropertyDock::valueCommit, this, &PanelCommitController::onPropValueCommit);
        connect(dock, &PropertyDock::voltageCommit, this, &PanelCommitController::onPropVoltageCommit);
        connect(dock, &PropertyDock::deviceNameCommit, this, &PanelCommitController::onPropDeviceNameCommit);
        connect(dock, &PropertyDock::mouserUrlCommit, this, &PanelCommitController::onPropMouserUrlCommit);
        connect(dock, &PropertyDock::rotationCommit, this, &PanelCommitController::onPropRotationCommit);
        connect(dock, &PropertyDock::mirrorCommit, this, &PanelCommitController::onPropMirrorCommit);
        connect(dock, &PropertyDock::labelVisCommit, this, &PanelCommitController::onPropLabelVisCommit);
        connect(dock, &PropertyDock::labelLayoutCommit, this, &PanelCommitController::onPropLabelLayoutCommit);
        connect(dock, &PropertyDock::mpnCommit, this, &PanelCommitController::onPropMpnCommit);
        connect(dock, &PropertyDock::netNameCommit, this, &PanelCommitController::onPropNetNameCommit);
        connect(dock, &PropertyDock::netShowLabelCommit, this, &PanelCommitController::onPropNetShowLabelCommit);
        connect(dock, &PropertyDock::footprintCommit, this, [this](const QList<int>& indices, const QString& value) {
            applyPropMetaField(indices, 4, value, QStringLiteral("Set footprint"));
        });
        connect(dock, &PropertyDock::mfgIdCommit, this, [this](const QList<int>& indices, const QString& value) {
            applyPropMetaField(indices, 6, value, QStringLiteral("Set Mfr ID"));
        });
        connect(dock, &PropertyDock::datasheetCommit, this, [this](const QList<int>& indices, const QString& value) {
            applyPropMetaField(indices, 8, value, QStringLiteral("Set datasheet"));
        });
        connect(dock, &PropertyDock::descriptionCommit, this, [this](const QList<int>& indices, const QString& value) {
            applyPropMetaField(indices, 9, value, QStringLiteral("Set description"));
        });
        connect(dock, &PropertyDock::updateMpnEditRequested, this, &PanelCommitController::onUpdateMpnEdited);
    }
    if (m_bomDock) {
        BomModel* model = m_bomDock->bomModel();
        connect(model, &BomModel::bomMetaEditRequested, this, &PanelCommitController::onBomMetaEditRequested);
        connect(model, &BomModel::bomPartFieldEditRequested, this, &PanelCommitController::onBomPartFieldEditRequested);
        connect(model, &BomModel::bomComponentEditRequested, this, &PanelCommitController::onBomComponentEditRequested);
    }
}

void PanelCommitController::setFootprintChooser(PropertyDock::FootprintChooser chooser)
{
    if (m_propertyDock)
        m_propertyDock->setFootprintChooser(std::move(chooser));
}

bool PanelCommitController::ready() const
{
    return m_session.project() && m_session.undoStack();
}

bool PanelCommitController::inRange(int index) const
{
    const Project* project = m_session.project();
    return project && index >= 0 && index < project->components.size();
}

QStringList PanelCommitController::classValueKeys(const QList<int>& indices) const
{
    QStringList keys;
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const QString key = componentGroupKey(m_session.project()->components.at(index));
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}

void PanelCommitController::writeBackKeys(const QStringList& keys)
{
    for (const QString& key : keys)
        m_session.libraries().writeBomMetaToCustomPart(key);
}

void PanelCommitController::refreshDocks()
{
    if (m_bomDock)
        m_bomDock->refresh();
    if (m_propertyDock)
        m_propertyDock->refresh();
}

void PanelCommitController::showStatus(const QString& text, int timeoutMs)
{
    emit m_session.statusMessage(text, timeoutMs);
}

QString PanelCommitController::typedText(const QString& typed, TextKind kind)
{
    QString text = typed;
    if (stripControlCharacters(text, kind))
        showStatus(tr("Control characters were removed from the text typed."), 5000);
    return text;
}

// ---- Component fields -------------------------------------------------------------------------

void PanelCommitController::onPropRefdesCommit(const QList<int>& indices, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue);
    if (!ready() || indices.isEmpty())
        return;
    // A reference names one component: a multi-selection renames the first only.
    const int index = indices.first();
    if (!inRange(index))
        return;
    Project* project = m_session.project();
    if (project->components.at(index).refdes == newValue)
        return;
    m_session.undoStack()->push(new EditComponentRefdesCmd(project, index, newValue));
}

void PanelCommitController::onPropClassCommit(const QList<int>& indices, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue);
    if (!ready() || indices.isEmpty())
        return;
    Project* project = m_session.project();
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Edit class"));
    for (int index : indices) {
        if (inRange(index) && project->components.at(index).cls != newValue)
            macro.push(new EditComponentClassCmd(project, index, newValue));
    }
    macro.finish();

    // A component bound to a stored part carries its class into the store.
    LibraryWorkspace& libraries = m_session.libraries();
    libraries.ensureCustomParts();
    CustomPartStore& store = libraries.partStore();
    const QString cls = newValue.trimmed();
    bool changed = false;
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const Component& c = project->components.at(index);
        QString key = c.ownMpn.trimmed();
        if (key.isEmpty())
            key = componentSymbolName(c);
        key = key.trimmed();
        if (key.isEmpty() || !store.contains(key))
            continue;
        CustomPart part = store.get(key);
        if (part.cls.trimmed() != cls) {
            part.cls = cls;
            store.put(part);
            changed = true;
        }
    }
    if (changed)
        store.save();
}

void PanelCommitController::onPropValueCommit(const QList<int>& indices, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue);
    if (!ready() || indices.isEmpty())
        return;
    QString value = newValue;
    QString voltage;
    const qsizetype bar = newValue.indexOf(QLatin1Char('|'));
    const bool split = bar >= 0;
    if (split) {
        value = newValue.left(bar).trimmed();
        voltage = newValue.mid(bar + 1).replace(QLatin1Char('|'), QLatin1Char(' ')).simplified();
    }

    Project* project = m_session.project();
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Edit value"));
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const Component& c = project->components.at(index);
        if (c.value != value || c.valueNull)
            macro.push(new EditComponentValueCmd(project, index, value));
        if (split && project->components.at(index).voltage != voltage)
            macro.push(new EditComponentVoltageCmd(project, index, voltage));
    }
    macro.finish();
    writeBackKeys(classValueKeys(indices));
}

void PanelCommitController::onPropVoltageCommit(const QList<int>& indices, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue);
    if (!ready() || indices.isEmpty())
        return;
    Project* project = m_session.project();
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Edit voltage"));
    for (int index : indices) {
        if (inRange(index) && project->components.at(index).voltage != newValue)
            macro.push(new EditComponentVoltageCmd(project, index, newValue));
    }
    macro.finish();
    writeBackKeys(classValueKeys(indices));
}

void PanelCommitController::onPropDeviceNameCommit(int componentIndex, const QString& typedNewDeviceName)
{
    const QString newDeviceName = typedText(typedNewDeviceName);
    if (!ready() || !inRange(componentIndex))
        return;
    Project* project = m_session.project();
    const Component& c = project->components.at(componentIndex);
    // Typing the name the component would show anyway removes the override.
    Component bare = c;
    bare.deviceName.clear();
    const QString stored = newDeviceName == project->deviceNameFor(bare) ? QString() : newDeviceName;
    if (stored == c.deviceName)
        return;
    m_session.undoStack()->push(new EditComponentDeviceNameCmd(project, componentIndex, stored));
}

void PanelCommitController::onPropMouserUrlCommit(int componentIndex, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue);
    if (!ready() || !inRange(componentIndex))
        return;
    Project* project = m_session.project();
    if (project->components.at(componentIndex).mouserUrlOverride == newValue)
        return;
    m_session.undoStack()->push(new EditComponentMouserUrlCmd(project, componentIndex, newValue));
}

void PanelCommitController::onPropRotationCommit(const QList<int>& indices, int newRotation)
{
    if (!ready() || indices.isEmpty())
        return;
    Project* project = m_session.project();
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Set rotation"));
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const int old = normalizedDegrees(project->components.at(index).rotation);
        const int delta = normalizedDegrees(newRotation - old);
        if (delta != 0)
            macro.push(new RotateCmd(project, m_session.library(), {index}, delta));
    }
    macro.finish();
    if (m_scene)
        m_scene->syncItemGeometry();
}

void PanelCommitController::onPropMirrorCommit(const QList<int>& indices, bool newMirror)
{
    if (!ready() || indices.isEmpty())
        return;
    Project* project = m_session.project();
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Set mirror"));
    for (int index : indices) {
        if (inRange(index) && project->components.at(index).mirrored != newMirror)
            macro.push(new MirrorCmd(project, m_session.library(), {index}, 0));
    }
    macro.finish();
    if (m_scene)
        m_scene->syncItemGeometry();
}

void PanelCommitController::onPropLabelVisCommit(const QList<int>& indices, bool isRefdes, bool shown)
{
    if (!ready() || indices.isEmpty())
        return;
    Project* project = m_session.project();
    UndoMacro macro(m_session.undoStack(),
                    isRefdes ? QStringLiteral("Set refdes visibility") : QStringLiteral("Set value visibility"));
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const Component& c = project->components.at(index);
        const bool current = isRefdes ? c.showRefdes : c.showValue;
        const bool set = isRefdes ? c.showRefdesSet : c.showValueSet;
        if (current == shown && set)
            continue;
        macro.push(new EditComponentLabelVisCmd(project, index, isRefdes ? 0 : 1, shown));
    }
    macro.finish();
}

void PanelCommitController::onPropLabelLayoutCommit(const QList<int>& indices, int newSide, double newDistanceMm)
{
    if (!ready() || indices.isEmpty())
        return;
    Project* project = m_session.project();
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Set label layout"));
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const Component& c = project->components.at(index);
        if (c.labelLayoutSet && int(c.labelSide) == newSide && sameDistance(c.labelDistanceMm, newDistanceMm))
            continue;
        macro.push(new EditComponentLabelLayoutCmd(project, index, newSide, newDistanceMm));
    }
    macro.finish();
    if (m_scene)
        m_scene->syncItemGeometry();
}

void PanelCommitController::onPropMpnCommit(const QList<int>& indices, const QString& typedNewValue)
{
    const QString newValue = typedText(typedNewValue);
    if (!ready())
        return;
    // The number goes where each part's readers (BOM panel, exports) find it: its own BOM entry
    // on a stock symbol, its group's otherwise; one command per entry. A part whose number is its
    // own MPN or its stored part's name keeps it.
    Project* project = m_session.project();
    QStringList keys;
    QStringList kept;
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const Component& c = project->components.at(index);
        if (!bomEntryHoldsPartNumber(c, project->partStore)) {
            kept.append(c.refdes);
            continue;
        }
        const QString key = componentBomKey(c);
        if (!keys.contains(key))
            keys.append(key);
    }
    UndoMacro macro(m_session.undoStack(), QStringLiteral("Set MPN"));
    for (const QString& key : std::as_const(keys)) {
        if (bomMetaEditChanges(*project, key, BomMpn, newValue))
            macro.push(new EditBomMetaCmd(project, key, BomMpn, newValue));
    }
    macro.finish();
    writeBackKeys(keys);
    if (!kept.isEmpty())
        showStatus(tr("MPN kept on %1: the part number is the part's own; change it with Update MPN...")
                       .arg(kept.join(QStringLiteral(", "))),
                   6000);
}

// ---- Nets -------------------------------------------------------------------------------------

void PanelCommitController::onPropNetNameCommit(const QString& oldName, const QString& typedNewName)
{
    const QString newName = typedText(typedNewName);
    if (!ready() || oldName == newName || oldName.isEmpty() || newName.isEmpty())
        return;
    Project* project = m_session.project();
    if (project->indexOfNet(oldName) < 0)
        return;
    m_session.undoStack()->push(new RenameNetCmd(project, oldName, newName));
    // The net page goes with the wire's selection; without this the keyboard would land in the
    // next field of another panel and the next letter typed would replace its text.
    if (m_scene && !m_scene->views().isEmpty())
        m_scene->views().constFirst()->setFocus(Qt::OtherFocusReason);
}

void PanelCommitController::onPropNetShowLabelCommit(const QString& netName, bool show)
{
    if (!ready() || netName.isEmpty())
        return;
    Project* project = m_session.project();
    if (project->indexOfNet(netName) < 0)
        return;
    m_session.undoStack()->push(new SetNetShowLabelCmd(project, netName, show));
}

// ---- Symbol -----------------------------------------------------------------------------------

// ---- Field autoplacement ----------------------------------------------------------------------

void PanelCommitController::autoplaceFieldsForIndices(const QList<int>& indices, const QString& macroText)
{
    if (!ready())
        return;
    Project* project = m_session.project();
    const SymbolLibrary* library = m_session.library();
    UndoMacro macro(m_session.undoStack(), macroText);
    int count = 0;
    for (int index : indices) {
        if (!inRange(index))
            continue;
        const Component& c = project->components.at(index);
        if (isPowerClass(c.cls))
            continue;
        const SymbolDef* symbol = library ? library->find(c.symbolRef) : nullptr;
        TextAnchor side = TextAnchor::Top;
        double distance = 1.27;
        if (!chooseFieldSide(c, symbol, &side, &distance))
            continue;
        if (c.labelLayoutSet && c.labelSide == side && c.refdesAnchor == side && c.valueAnchor == side &&
            sameDistance(c.labelDistanceMm, distance))
            continue;
        macro.push(new EditComponentLabelLayoutCmd(project, index, int(side), distance));
        ++count;
    }
    macro.finish();
    if (m_scene)
        m_scene->syncItemGeometry();
    showStatus(tr("Autoplaced fields on %1 component(s)").arg(count), 4000);
}

void PanelCommitController::autoplaceSelectedFields()
{
    if (!ready() || !m_scene)
        return;
    const QList<int> selected = m_scene->selectedComponentIndices();
    if (!selected.isEmpty())
        autoplaceFieldsForIndices(selected, QStringLiteral("Autoplace fields"));
}

void PanelCommitController::autoplaceAllFields()
{
    if (!ready() || !m_scene || m_session.project()->components.isEmpty())
        return;
    QList<int> all;
    for (int i = 0; i < m_session.project()->components.size(); ++i)
        all.append(i);
    autoplaceFieldsForIndices(all, QStringLiteral("Autoplace all fields"));
}

void PanelCommitController::bindAutoplaceActions(ActionRegistry& actions)
{
    actions.bind(ActionId::AutoplaceFields, [this] { autoplaceSelectedFields(); });
    actions.bind(ActionId::AutoplaceAllFields, [this] { autoplaceAllFields(); });
    QAction* all = actions.action(ActionId::AutoplaceAllFields);
    const auto follow = [&actions] { actions.updateEnabled(); };
    connect(&m_session, &ProjectSession::projectReplaced, all, follow);
    connect(&m_session, &ProjectSession::activeSheetChanged, all, follow);
    connect(&m_session, &ProjectSession::edited, all, follow);
    connect(&m_session, &ProjectSession::historyCleared, all, follow);
    connect(&m_session, &ProjectSession::projectAboutToBeReplaced, all, [all] { all->setEnabled(false); });
}
