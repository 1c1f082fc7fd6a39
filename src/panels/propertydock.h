#pragma once

#include <QDockWidget>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include "session/stagingsymbols.h"

class Project;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class SchematicScene;
class SymbolLibrary;
struct Component;
struct SymbolDef;

// The properties panel on the right of the main window: the selected component (or the values
// several selected components share), its pins, or the net of one selected wire segment. It
// never writes the Project: every edit leaves as one of the signals below, carrying the component
// indices of the last refresh, and the window turns it into an undo command and refreshes the
// panel. A field commits only when its text differs from what the panel last showed.
class PropertyDock : public QDockWidget
{
    Q_OBJECT
public:
    // Runs the footprint chooser on the current footprint with the libraries it may offer (all
    // when empty); true with the chosen footprint id when the user picked one.
    using FootprintChooser = std::function<bool(QWidget* parent, const QString& currentFootprint,
                                                const QStringList& allowedLibraries, QString* chosen)>;
    // Runs the part-data form for a component. `fields` holds the seven texts MPN, Mfr ID,
    // footprint, datasheet, description, manufacturer and website, prefilled on entry and
    // edited on a true return; `placeholderMpn` marks an MPN that is not yet a stored part.
    using PartDataEditor =
        std::function<bool(QWidget* parent, const QString& reference, bool placeholderMpn, QStringList* fields)>;

    explicit PropertyDock(QWidget* parent = nullptr);
    ~PropertyDock() override;

    // Each pointer is not owned and may be null; setting one refreshes the panel.
    void setDocument(Project* document);
    void setScene(SchematicScene* scene);
    void setSymbolLibrary(SymbolLibrary* library);
    Project* document() const { return doc; }
    SchematicScene* schematicScene() const { return sceneRef; }
    SymbolLibrary* symbolLibrary() const { return libraryRef; }

    // The dialogs live with the library panels; until one is given, the button that opens it
    // stays disabled.
    void setFootprintChooser(FootprintChooser chooser);
    void setPartDataEditor(PartDataEditor editor);
    // KiCad's installed libraries that Change Component offers beside the library's own, asked
    // for when the dialog opens. Without it only the library's symbols are offered.
    void setInstalledSymbols(std::function<InstalledSymbols()> provider) { installedSymbols = std::move(provider); }

    // Rebuilds every field from the scene selection and the document.
    void refresh();
    // The Pins and Labels pages are built the first time one of them is shown, not with the
    // panel; this builds them now, filled from the last refresh, for callers that reach into
    // them before (does nothing the second time).
    void buildPages();
    // The component indices of the last refresh, ascending.
    QList<int> selectedIndices() const { return selection; }

    // Lets the user choose another library symbol for a component (the Change Component
    // dialog) and asks for it through changeComponentRequested: a lib id, or the path of the
    // symbol library file chosen with "From File...".
    void changeComponentOf(int componentIndex);

    // Opens the Datasheet field's text in the browser when it is a web URL; false otherwise.
    bool openDatasheet();

    // What the user is told when a part without a real MPN is to be fetched.
    static QString noMpnToFetchText(const QString& reference);

public slots:
    // Shows the Pins tab with that pin's row selected (its row in the component's pin listing).
    void showPinProperties(int componentIndex, int pinIndex);

signals:
    void refdesCommit(QList<int> indices, QString newValue);
    void classCommit(QList<int> indices, QString newValue);
    // The text as typed; "value|voltage" sets both.
    void valueCommit(QList<int> indices, QString newValue);
    void voltageCommit(QList<int> indices, QString newValue);
    // `pinIndex` is the component's own pin of the row; -1 when the component has no such pin.
    void pinRowActivated(int componentIndex, int pinIndex);
    void deviceNameCommit(int componentIndex, QString newValue);
    void rotationCommit(QList<int> indices, int newRotation);
    void mirrorCommit(QList<int> indices, bool newMirror);
    void footprintCommit(QList<int> indices, QString newValue);
    void mpnCommit(QList<int> indices, QString newValue);
    void datasheetCommit(QList<int> indices, QString newValue);
    void mfgIdCommit(QList<int> indices, QString newValue);
    void descriptionCommit(QList<int> indices, QString newValue);
    void mouserUrlCommit(int componentIndex, QString newValue);
    void fetchMpnRequested(int componentIndex, QString mpn);
    void fetchMpnToLibraryRequested(QString mpn);
    void changeSymbolRequested(int componentIndex);
    void changeComponentRequested(int componentIndex, QString newLibId);
    void updateMpnEditRequested(int componentIndex, QString newMpn, QString mfgId, QString footprint, QString datasheet,
                                QString description, QString manufacturer, QString website);
    void libraryPinNameCommit(int componentIndex, int pinIndex, QString newName);
    // The pin-label settings of the component's library symbol (every instance of it).
    void symbolHidePinNumbersCommit(int componentIndex, bool hide);
    void symbolHidePinNamesCommit(int componentIndex, bool hide);
    void symbolPinNameOffsetCommit(int componentIndex, double offsetMm);
    void labelVisCommit(QList<int> indices, bool isRefdes, bool shown);
    // The side is a TextAnchor value.
    void labelLayoutCommit(QList<int> indices, int newSide, double newDistanceMm);
    void netNameCommit(QString oldName, QString newName);
    void netShowLabelCommit(QString netName, bool show);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onRefdesEditingFinished();
    void onClassEditingFinished();
    void onValueEditingFinished();
    void onVoltageEditingFinished();
    void onDeviceEditingFinished();
    void onFootprintEditingFinished();
    void onMpnEditingFinished();
    void onMfgIdEditingFinished();
    void onDatasheetEditingFinished();
    void onDescriptionEditingFinished();
    void onRotationChanged(int index);
    void onMirrorToggled(bool on);
    void onShowRefdesToggled(bool on);
    void onShowValueToggled(bool on);
    void onLabelSideChanged(int comboIndex);
    void onLabelDistanceChanged(double mm);
    void onPinTableCellChanged(int row, int column);
    void onHidePinNumbersToggled(bool on);
    void onHidePinNamesToggled(bool on);
    void onPinNameOffsetChanged(double mm);
    void onNetNameEditingFinished();
    void onNetShowLabelToggled(bool on);
    void onDatasheetWebClicked();
    void onDatasheetContextMenu(const QPoint& pos);
    void onFetchMpnClicked();
    void onFootprintBrowseClicked();
    void onChangeSymbolClicked();
    void onChangeComponentClicked();
    void onUpdateMpnClicked();

private:
    // What each field showed after the last refresh or commit; the unchanged test reads these.
    // -1 (or a negative distance or offset) means nothing single was shown and never matches.
    struct Shown
    {
        QString reference, cls, deviceName, value, voltage, footprint, mpn, mfgId, datasheet, description, mouserUrl;
        int rotation = 0;
        bool mirrored = false;
        int labelSide = -1;
        double labelDistance = -1.0;
        int showRefdes = -1;
        int showValue = -1;
        int hidePinNumbers = -1;
        int hidePinNames = -1;
        double pinNameOffset = -1.0;
    };

    // Construction (propertydock.cpp).
    QWidget* buildPropertiesPage();
    void buildLabelsPage(QWidget* page);
    void buildPinsPage(QWidget* page);
    QWidget* buildNetPanel();
    void connectEdits();
    void connectPageEdits();
    void connectCheckState(QCheckBox* box, void (PropertyDock::*slot)(bool));
    void applyEnableRule(bool on);

    // Refresh (propertydock_refresh.cpp).
    const SymbolDef* symbolFor(const Component& c) const;
    void fillSingle(int index);
    void fillMultiple();
    void fillEmpty();
    // The Labels page's fields from `components` (none: the defaults); nothing before it is built.
    void fillLabelsPage(const QList<const Component*>& components);
    QList<const Component*> selectedComponents() const;
    static void setTriState(QCheckBox* box, int state);

    // Pins and nets (propertydock_pins.cpp).
    void fillPinTable(const Component& c, const SymbolDef* symbol);
    void clearPinTable();
    // The pin-label controls from the symbol of the one selected component (null: none, and the
    // controls disabled); also what they last showed.
    void fillPinLabelControls(const SymbolDef* symbol);
    bool showWireSegment();

    // Edits (propertydock_edits.cpp).
    bool hasSingleInRange() const;
    void commitLabelLayout(int side, double distance);
    void setShowFlagFromBox(QCheckBox* box, bool isRefdes, bool on);

    QWidget* container = nullptr;
    QWidget* netPanel = nullptr;
    // Empty until buildPages fills them.
    QWidget* pinsPage = nullptr;
    QWidget* labelsPage = nullptr;
    QTabWidget* tabWidget = nullptr;
    QLabel* statusLabel = nullptr;
    QLineEdit* refdesEdit = nullptr;
    QComboBox* classCombo = nullptr;
    QLineEdit* deviceNameEdit = nullptr;
    QLineEdit* valueEdit = nullptr;
    QLineEdit* voltageEdit = nullptr;
    QLineEdit* footprintEdit = nullptr;
    QPushButton* footprintBrowseButton = nullptr;
    QLineEdit* mpnEdit = nullptr;
    QLineEdit* mfgIdEdit = nullptr;
    QPushButton* fetchButton = nullptr;
    QLabel* fetchStatusLabel = nullptr;
    QLineEdit* datasheetEdit = nullptr;
    QPlainTextEdit* descriptionEdit = nullptr;
    QPushButton* webButton = nullptr;
    QComboBox* rotationCombo = nullptr;
    QCheckBox* mirroredCheck = nullptr;
    QCheckBox* showRefdesCheck = nullptr;
    QCheckBox* showValueCheck = nullptr;
    QComboBox* labelAnchorCombo = nullptr;
    QDoubleSpinBox* labelDistanceSpin = nullptr;
    QPushButton* openComponentButton = nullptr;
    QLabel* symbolLabel = nullptr;
    QPushButton* changeComponentButton = nullptr;
    QPushButton* updateMpnButton = nullptr;
    QTableWidget* pinTable = nullptr;
    // The component's pin index each row of the pin table shows; -1 for a row of no pin of it.
    QList<int> pinRowComponentPins;
    QCheckBox* hidePinNumbersCheck = nullptr;
    QCheckBox* hidePinNamesCheck = nullptr;
    QDoubleSpinBox* pinNameOffsetSpin = nullptr;
    QLineEdit* netNameEdit = nullptr;
    QLabel* endpointsLabel = nullptr;
    QLabel* lengthLabel = nullptr;
    QString currentNetName;
    QCheckBox* exportNetLabelCheck = nullptr;
    int shownExportLabel = -1;

    Project* doc = nullptr;
    SchematicScene* sceneRef = nullptr;
    SymbolLibrary* libraryRef = nullptr;
    FootprintChooser footprintChooser;
    std::function<InstalledSymbols()> installedSymbols;
    PartDataEditor partDataEditor;
    QList<int> selection;
    bool refreshing = false;
    int propertiesTabIndex = 0;
    int pinsTabIndex = 1;
    int lastSingleComponent = -1;
    bool pinTabRequested = false;
    Shown shown;
};
