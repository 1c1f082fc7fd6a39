#pragma once

#include "model/controlcharacters.h"

#include "panels/propertydock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ActionRegistry;
class BomDock;
class ProjectSession;
class QAction;
class QWidget;
class SchematicScene;

// Turns the edits of the properties panel and the BOM panel into undo commands on the session's
// stack: the panels never write the document themselves. An edit of several components becomes
// one macro. Part data (footprint, Mfr ID, datasheet, description, website, MPN) goes either to
// the BOM metadata (undoable) or to the stored part of the part store (saved at once), as the
// component's binding decides. Also the field autoplacement of the Edit menu.
// Every handler does nothing without a document; indices out of range are skipped.
class PanelCommitController : public QObject
{
    Q_OBJECT
public:
    // `dialogParent` parents the information boxes; the docks may be null.
    PanelCommitController(QWidget* dialogParent, ProjectSession& session, SchematicScene* scene,
                          PropertyDock* propertyDock, BomDock* bomDock);

    // Where the footprint chooser of the properties panel is installed; until one is, the
    // panel's browse button stays disabled.
    void setFootprintChooser(PropertyDock::FootprintChooser chooser);

    // ---- Properties panel ----
    void onPropRefdesCommit(const QList<int>& indices, const QString& newValue);
    void onPropClassCommit(const QList<int>& indices, const QString& newValue);
    // "value|voltage" sets both.
    void onPropValueCommit(const QList<int>& indices, const QString& newValue);
    void onPropVoltageCommit(const QList<int>& indices, const QString& newValue);
    void onPropDeviceNameCommit(int componentIndex, const QString& newDeviceName);
    void onPropMouserUrlCommit(int componentIndex, const QString& newValue);
    void onPropRotationCommit(const QList<int>& indices, int newRotation);
    void onPropMirrorCommit(const QList<int>& indices, bool newMirror);
    void onPropLabelVisCommit(const QList<int>& indices, bool isRefdes, bool shown);
    void onPropLabelLayoutCommit(const QList<int>& indices, int newSide, double newDistanceMm);
    void onPropMpnCommit(const QList<int>& indices, const QString& newValue);
    void onPropNetNameCommit(const QString& oldName, const QString& newName);
    void onPropNetShowLabelCommit(const QString& netName, bool show);
    // Footprint (BOM column 4), Mfr ID (6), datasheet (8) or description (9) of components.
    void applyPropMetaField(const QList<int>& indices, int bomCol, const QString& newValue, const QString& macroText);
    void onUpdateMpnEdited(int componentIndex, const QString& newMpn, const QString& mfgId, const QString& footprint,
                           const QString& datasheet, const QString& description, const QString& manufacturer,
                           const QString& website);

    // ---- BOM panel ----
    void onBomMetaEditRequested(const QString& key, int column, const QString& newValue);
    void onBomPartFieldEditRequested(const QString& mpn, int column, const QString& newValue);
    void onBomComponentEditRequested(const QStringList& refdeses, int column, const QString& newValue);

    // ---- Field autoplacement ----
    void autoplaceFieldsForIndices(const QList<int>& indices, const QString& macroText);
    void autoplaceSelectedFields();
    void autoplaceAllFields();
    // Runs the two autoplace actions; the one for every field is enabled while the sheet has
    // components.
    void bindAutoplaceActions(ActionRegistry& actions);

private:
    void connectPanels();
    bool ready() const;
    bool inRange(int index) const;
    // Distinct class-value keys of the components in range, in order of first appearance.
    QStringList classValueKeys(const QList<int>& indices) const;
    void writeBackKeys(const QStringList& keys);
    void updateStoredPartFromFields(const QString& mpn, const QString& mfgId, const QString& footprint,
                                    const QString& datasheet, const QString& description, const QString& manufacturer,
                                    const QString& website);
    // After a write of the stored part `mpn` alone: the BOM entries of the components that stand
    // for it take its fields, so that a save, which writes those entries back into the store,
    // writes what the panels show.
    void alignEntriesWithStoredPart(const QString& mpn);
    void refreshDocks();
    void showStatus(const QString& text, int timeoutMs);
    // Typed text without its control characters; the status bar says when any were removed.
    QString typedText(const QString& typed, TextKind kind = TextKind::Name);

    QWidget* m_dialogParent;
    ProjectSession& m_session;
    SchematicScene* m_scene;
    PropertyDock* m_propertyDock;
    BomDock* m_bomDock;
};
