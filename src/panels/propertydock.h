#pragma once

#include <QDockWidget>
#include <QList>
#include <QString>

class Project;
class SchematicScene;
class SymbolLibrary;

// The properties panel on the right of the main window. It never writes the Project: every
// edit leaves as one of the signals below, which the window turns into an undo command.
class PropertyDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit PropertyDock(QWidget* parent = nullptr);
    ~PropertyDock() override;

    // Each pointer is not owned and may be null; setting one refreshes the panel.
    void setDocument(Project* document);
    void setScene(SchematicScene* scene);
    void setSymbolLibrary(SymbolLibrary* library);
    Project* document() const { return doc; }
    SchematicScene* schematicScene() const { return sceneRef; }
    SymbolLibrary* symbolLibrary() const { return libraryRef; }

    // Rebuilds the panel from the scene selection and the document.
    void refresh();

public slots:
    // Shows one pin of a component (its row in the library symbol's pin list when bound).
    void showPinProperties(int componentIndex, int pinIndex);

signals:
    void refdesCommit(QList<int> indices, QString newValue);
    void classCommit(QList<int> indices, QString newValue);
    void valueCommit(QList<int> indices, QString newValue);
    void voltageCommit(QList<int> indices, QString newValue);
    void deviceNameCommit(int componentIndex, QString newValue);
    void rotationCommit(QList<int> indices, int newRotation);
    void mirrorCommit(QList<int> indices, bool newMirror);
    void labelVisCommit(QList<int> indices, bool isRefdes, bool shown);
    void labelLayoutCommit(QList<int> indices, int newSide, double newDistanceMm);
    void netNameCommit(QString oldName, QString newName);
    void netShowLabelCommit(QString netName, bool show);
    void footprintCommit(QList<int> indices, QString newValue);
    void mpnCommit(QList<int> indices, QString newValue);
    void mfgIdCommit(QList<int> indices, QString newValue);
    void datasheetCommit(QList<int> indices, QString newValue);
    void descriptionCommit(QList<int> indices, QString newValue);
    void mouserUrlCommit(int componentIndex, QString newValue);
    void fetchMpnRequested(int componentIndex, QString mpn);
    void fetchMpnToLibraryRequested(QString mpn);
    void changeSymbolRequested(int componentIndex);
    void changeComponentRequested(int componentIndex, QString newLibId);
    void updateMpnEditRequested(int componentIndex, QString newMpn, QString mfgId, QString footprint, QString datasheet,
                                QString description, QString manufacturer, QString website);
    void libraryPinNameCommit(int componentIndex, int pinIndex, QString newName);
    void pinRowActivated(int componentIndex, int pinIndex);
    void symbolHidePinNumbersCommit(int componentIndex, bool hide);
    void symbolHidePinNamesCommit(int componentIndex, bool hide);
    void symbolPinNameOffsetCommit(int componentIndex, double offsetMm);

private:
    Project* doc = nullptr;
    SchematicScene* sceneRef = nullptr;
    SymbolLibrary* libraryRef = nullptr;
};
