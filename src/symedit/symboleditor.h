#pragma once

#include "model/bommeta.h"
#include "model/textanchor.h"
#include "symbols/symboldef.h"
#include "symedit/editablesymbol.h"
#include "symedit/symboleditorhost.h"
#include "symedit/symboleditorscene.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class EditorPinItem;
class PrimitiveItem;
class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QGraphicsView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QStandardItemModel;
class QTableWidget;
class QTextEdit;
class QToolButton;
class QTreeView;
class QUndoStack;
class QWidget;
class SymbolLibrary;
struct Component;

// The symbol editor: a non-modal window in which one schematic symbol is drawn and edited and
// saved into a .kicad_sym library. A canvas (SymbolEditorScene) shows the body, the pins and
// shapes of one unit and the Reference/Value labels; three docked panels hold the symbol's
// fields, its pin table and the shape tools. Canvas edits go through the editor's own undo
// stack; form edits mark the symbol modified.
//
// The editor works alone or for a main window. The main window hands over its library with
// setSymbolLibrary() (the symbol picker lists it, openSymbol() opens from it and a save reloads
// the saved file into it), its document, part store and save updates with setHost(), and
// listens to symbolSaved() and placeSymbolRequested(). The main window binds the editor to a
// placed component (bindToComponent) or has it generate a symbol for one (defineForComponent).
class SymbolEditor : public QDialog
{
    Q_OBJECT
public:
    // The part texts of the form, trimmed, as a save hands them on.
    using PartFields = SymbolEditorHost::PartFields;

    explicit SymbolEditor(QWidget* parent = nullptr);
    ~SymbolEditor() override;

    // ---- Host link (symboleditor.cpp) ----
    // Guarded; null detaches the editor and forgets the library and the host. A live main
    // window enables "Place on Canvas" and the three copy-from-library buttons.
    void setMainWindow(QWidget* window);
    QWidget* mainWindow() const { return m_mainWindow; }
    // Not owned; used only while a main window is set. The host must detach itself (or the main
    // window) before it goes.
    void setHost(SymbolEditorHost* host);
    SymbolEditorHost* host() const { return m_host; }
    // The loaded library of the main window; null when there is none. Not owned.
    void setSymbolLibrary(SymbolLibrary* library);
    // The stored part value shown beside a symbol in the picker, by symbol name.
    void setPartValueLookup(std::function<QString(const QString& name)> lookup);
    // The folder of the editor's own libraries; empty returns to the default beside the program.
    void setSymbolsDirectory(const QString& folder);
    QString symbolsDirectory() const;

    // ---- Opening (symboleditorload.cpp) ----
    // Opens one symbol of a .kicad_sym file: by lib id `key`, else by the name after ":", else
    // the first; `unit` is the unit to show (1 when out of range). Clears the undo history.
    bool loadFromFile(const QString& path, QString* error, const QString& key = QString(), int unit = 1);
    // Opens a symbol of the library (asking first about unsaved changes); empty starts a new one.
    void openSymbol(const QString& libId);
    void startNewSymbol();
    // True when the open symbol may be dropped: not modified, or saved or discarded on request.
    bool confirmDiscardChanges();
    void unlockLibraryChoice();

    // ---- Binding to the schematic (symboleditorbind.cpp) ----
    // The bound component's effective MPN, as the main window resolved it; set before binding.
    void setBoundPartMpn(const QString& mpn) { boundPartMpn = mpn.trimmed(); }
    // The bound component's MPN changed outside the editor (in the properties panel): the form
    // and the price box follow. Nothing for an unbound editor or an unchanged number.
    void followBoundPartMpn(const QString& mpn);
    // Binds the editor to the placed component with this reference (empty unbinds) and fills
    // the form from it, its BOM data and its stored part.
    void bindToComponent(const QString& reference);
    // Makes the identity fields read-only and the library choice, class and price refresh
    // unavailable (or the reverse).
    void setFieldsLocked(bool locked);
    bool fieldsAreLocked() const { return fieldsLocked; }
    // Opens a symbol generated from the component (symedit::defaultSymbolForComponent), bound
    // to it; `targetPath` (may be null) receives the file a first save writes.
    void defineForComponent(const Component& component, QString* targetPath = nullptr);
    // A new symbol generated from a made-up component (its lib id gives the symbol's library and
    // name): not bound to any component, its name and library still open to change.
    void defineNewSymbol(const Component& seed);
    QString boundReference() const { return boundRefdes; }
    QString generatedForClass() const { return generatedClass; }

    // ---- Price comparison (symboleditorprices.cpp) ----
    // Shows the stored offers of `mpn` (no network request).
    void fillPriceTable(const QString& mpn);
    // Asks Mouser and DigiKey again for the price MPN, blocking in their local event loops.
    void refreshPriceComparison();
    // Makes `source` the price source, in the bound component's BOM data and the stored part.
    void selectPriceSource(const QString& source, const QString& url);
    QString priceMpnText() const { return priceMpn; }
    QString currentPriceSource() const { return priceSource; }
    const QList<PriceSnapshot>& shownPriceSnapshots() const { return priceSnapshots; }

    QString currentLibId() const { return m_currentLibId; }
    QString sourceFile() const { return sourceFilePath; }
    bool isModified() const;
    void markSaved();
    PartFields partFields() const;
    // When pins share a number, asks whether to save so all the same, naming them; true when
    // none do or the user chose Save.
    bool confirmRepeatedPinNumbers();

    // ---- Building (symboleditorops.cpp) ----
    // The form and the canvas as a symbol record, validated; false with a message otherwise.
    bool buildSymbol(symedit::EditableSymbol& out, QString* error = nullptr);
    static QString defaultFileName(const Component& component);
    static QString primitiveLabel(const SymbolPrimitive& primitive);
    static bool libIdLess(const QString& a, const QString& b, const QHash<QString, QString>& values);
    static void sortPins(QList<symedit::EditablePin>& pins);

    SymbolEditorScene* canvasScene() const { return scene; }
    QGraphicsView* canvasView() const { return view; }
    QUndoStack* undoHistory() const { return undoStack; }
    const QList<symedit::EditablePin>& editorPins() const { return pins; }
    const QList<SymbolUnit>& unitRecords() const { return units; }
    int editedUnit() const { return editUnit; }

    // Fills the price table with stored supplier offers, one row each.
    void showPriceSnapshots(const QList<PriceSnapshot>& snapshots);

    // Hooks of the command-line test harness.
    bool commitTestRectangle();
    void applyTestFillColor(const QColor& colour);
    // Repaints the canvas after the grid setting changed.
    void refreshCanvas();

    void reject() override;

signals:
    // A save wrote the symbol `libId` into `filePath`.
    void symbolSaved(const QString& libId, const QString& filePath);
    // "Place on Canvas" asks the main window to place this symbol, saved and unmodified in
    // `filePath` (empty when the editor knows no file of it).
    void placeSymbolRequested(const QString& libId, const QString& filePath);

public slots:
    void onSave();
    // "Load .kicad_sym": the first symbol of a file the user picks, after the unsaved-changes
    // question.
    void onLoad();
    // Deletes the open library symbol through the main window (which asks first), then closes.
    void onDelete();
    // The Draw panel's copy tools (symboleditorcopy.cpp): each picks a library symbol first.
    void onCopyShapeFrom();
    void onCopyComponentFrom();
    void onReplaceComponentFrom();
    // Swaps the canvas's shapes and pins for those of `libId`; the old pins keep their name,
    // type and visibility by pin number, the rest are stacked beside it. One undo step.
    void replaceComponentFromLibId(const QString& libId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    // Form and labels (symboleditorshapes.cpp)
    void onFormEdited();
    void onShowRefdesToggled(bool on);
    void onShowValueToggled(bool on);
    void onTransformClassChanged(int index);
    void onDefaultRefdesAnchorChanged(int index);
    void onDefaultValueAnchorChanged(int index);
    void onLabelAnchorChanged(int index);
    void onLabelDistChanged(double mm);
    void onLibraryTextChanged(const QString& text);
    // Shapes
    void onDrawModeRectangle(bool on);
    void onDrawModePolyline(bool on);
    void onDrawModeArc(bool on);
    void onDrawModeCircle(bool on);
    void onPrimitiveDrawCommitted(const SymbolPrimitive& primitive);
    void onPrimitiveModifyRequested(PrimitiveItem* item, const SymbolPrimitive& before, const SymbolPrimitive& after);
    void onSceneSelectionChanged();
    void onShapeListRowChanged();
    void onFillComboChanged(int index);
    void onPickFillColor();
    void onPickLineColor();
    void onPickValueColor();
    void onSaveColorToPalette();
    void onLineWidthChanged(double mm);
    void onScenePrimitivesChanged();
    // Pins (symboleditorpins.cpp)
    void onAddPin();
    void onRemoveSelectedPin();
    void onPinAddRequested(const symedit::EditablePin& proposal);
    void onPinModifyRequested(EditorPinItem* item, const symedit::EditablePin& before,
                              const symedit::EditablePin& after);
    void onPinTableEdited(int row, int column);
    void onGlobalPinLengthChanged(double mm);
    void onPinSelectionChanged();
    void onPinTableSelectionChanged();
    void onScenePinsChanged();
    void onUnitCountChanged(int count);
    void onEditUnitChanged(int index);
    // Picker (symboleditorform.cpp)
    void onSymbolPickerActivated();
    void onSymbolTreeClicked(const QModelIndex& index);

private:
    // symboleditor.cpp
    void buildUi();
    QDockWidget* makeDock(const QString& title, QWidget* widget, const QString& key, bool closable);
    void resetDockLayout();
    void buildActions();
    void buildPanelsToolbar();
    void connectScene();
    void onPlaceOnCanvas();
    void deleteSelection();
    void copySelection();
    // Zooms the canvas so that the open unit fills it with a margin.
    void fitSymbolInView();
    // symboleditorpanels.cpp
    QWidget* buildPropertiesPanel();
    QWidget* buildPinsPanel();
    QWidget* buildShapesPanel();
    void connectPinControls();
    void connectShapeControls();
    // symboleditorops.cpp
    void pasteShapes();
    void pushGroupMove(bool moveBody, const QRectF& bodyBeforeScene, const QRectF& bodyAfterScene,
                       const QList<EditorPinItem*>& pinItems, const QList<symedit::EditablePin>& pinBefore,
                       const QList<symedit::EditablePin>& pinAfter, const QList<PrimitiveItem*>& primItems,
                       const QList<SymbolPrimitive>& primBefore, const QList<SymbolPrimitive>& primAfter);
    void applyFillColor(const QColor& colour);
    void applyLineColor(const QColor& colour);
    void applyLoadedValueColor(const symedit::EditableSymbol& symbol);
    // Pin number/name visibility and the name offset, into the form and the scene.
    void applyPinLabelSettings(const symedit::EditableSymbol& symbol);
    void copyComponentFromLibId(const QString& srcLibId);
    void resetDrawMode();
    void uncheckOtherDrawButtons(QAbstractButton* keep);
    QList<QColor> loadFillPalette() const;
    void saveFillPalette(const QList<QColor>& colours);
    // Drops the first palette entry of this colour (alpha included) and shows the palette again.
    void removePaletteColor(const QColor& colour);
    // One button per palette colour: a click fills the selection with it, its context menu
    // removes it.
    void rebuildPaletteButtons();
    QList<PrimitiveItem*> selectedPrimitiveItems() const;
    PrimitiveItem* firstSelectedPrimitive() const;
    // symboleditorpins.cpp
    void syncPinsFromScene();
    void collectUnitPins();
    void switchEditUnit(int unit, int bodyStyle);
    void seedUnitRecords();
    void storePinsInUnits();
    void storeUnitShapes();
    void showUnit(int unit, int bodyStyle);
    void placeUnitPins();
    bool pinShownOnCanvas(const symedit::EditablePin& pin) const;
    // The canvas item showing this pin of the list; null while its unit is not shown.
    EditorPinItem* canvasItemOf(const symedit::EditablePin& pin) const;
    // Shows the unit of the pin in `row` of the list when another is shown, then applies `edit`
    // to that pin as one undo step; nothing when the edit changes nothing.
    void editPinOfRow(int row, const std::function<void(symedit::EditablePin&)>& edit);
    // Keeps the identities of the shown shapes for their unit's next showing.
    void rememberShownShapes();
    // On a new symbol whose drawing is still the one rectangle it started with: widens (and
    // heightens) that body, its right (upper) side moving out with the pins on it, until the pin
    // names inside fit without meeting (symedit::roomForPinNames). Pushes one step; nothing when
    // they fit.
    void fitBodyToPinNames();
    // The body (mm, y up) of a symbol made here (new or generated) whose drawing is still its
    // one rectangle, or no shape at all: the body that follows its pins. Null otherwise;
    // `outline` (may be null) receives that rectangle's item, null when there is none.
    QRectF followingBody(PrimitiveItem** outline = nullptr) const;
    // Moves that body's right side right, its upper side up and its lower side down by these
    // millimetres, with the pins standing on them, as one step.
    void stretchBody(double right, double up, double down);
    // An undo step asks for its unit (SymbolEditorScene::unitRequested).
    void onUnitRequested(int unit, int bodyStyle);
    void onPinCellWidgetChanged(QWidget* widget, int column);
    void touchOutsideUndo();
    // symboleditorform.cpp
    void refreshLabelTexts();
    void syncLineColorSwatch();
    void syncLineWidth();
    void syncStyleControls();
    void fillPinTable();
    void fillUnitCombo();
    void addPriceRow(const QString& source, const QString& currency, int stock, const QString& url,
                     const QList<PriceBreak>& breaks, double price, const QString& error);
    void connectFormSignals();
    void refreshSymbolList();
    // Names the symbol being drawn, not yet in any library, in the picker's own row instead of
    // leaving it on "Create New Component...".
    void showUnsavedSymbolRow();
    // The price box, the picker and the title follow the MPN field as it changes.
    void followMpnField();
    // The picker's row says what it shows: the symbol's name, which is the part number only for
    // a symbol not bound to a placed part.
    void showPickerLabel();
    // The MPN field, its hint and the price box of a bound editor, from boundPartMpn.
    void showBoundPartNumber();
    // The part number the MPN field gives: empty for a symbol of a library of kinds of parts.
    QString formPartNumber() const;
    // The MPN field's hint while it names the symbol being made.
    static QString newSymbolMpnHint();
    void showPriceStatus();
    void refreshLibraryCombo(const QString& library);
    void updateWindowTitle();
    void markFormModified();
    // symboleditorbind.cpp
    // The stored part of the open symbol's name into the empty form fields; its offers shown.
    void applyStoredPartToForm(const QString& name);
    // The updates that follow a successful write of `def` into `path`, in their fixed order.
    // `rebindTo`, when given, is the lib id the bound component moves to in the same undo step.
    void runSaveHooks(const SymbolDef& def, const QString& library, const QString& path, const QString& prefix,
                      const QString& rebindTo = QString());
    // symboleditorcopy.cpp
    // The lib id chosen in a library picker titled `title`; empty when there is nothing to
    // pick from or the user cancelled.
    QString pickLibrarySymbol(const QString& title, const QString& boxTitle);
    // On the status line, for a symbol of several units: the one unit an operation took and how
    // many of the symbol's pins came with it. `text` has %1 unit, %2 unit count, %3 symbol name,
    // %4 pins taken, %5 pins of the symbol ("Copied unit A of 5 of TL074: 3 of 14 pins").
    void tellUnitTaken(const QString& text, const SymbolDef& source, int pinsTaken);
    void copyShapesFromLibId(const QString& libId);
    // symboleditorload.cpp
    // KiCad's installed libraries are never written.
    bool refuseSystemLibrary(const QString& path, QString* error) const;
    // The file of a library in the libraries folder, its name sanitised as a file stem.
    QString libraryFilePath(const QString& libraryName) const;

    SymbolEditorScene* scene = nullptr;
    QGraphicsView* view = nullptr;
    QTableWidget* pinTable = nullptr;
    // Drops the repaints that the pin table's new cell widgets ask for out of sight; made with
    // the first fill.
    QObject* pinCellRepaintFilter = nullptr;
    QLineEdit* mpnEdit = nullptr;
    QPushButton* valueColorButton = nullptr;
    QLabel* valueColorSwatch = nullptr;
    QColor valueColor = QColor(0, 0, 0);
    bool valueColorSet = false;
    QLineEdit* prefixEdit = nullptr;
    QComboBox* libraryCombo = nullptr;
    QSpinBox* unitCountSpin = nullptr;
    QComboBox* editUnitCombo = nullptr;
    QTextEdit* descriptionEdit = nullptr;
    QLineEdit* footprintEdit = nullptr;
    QLineEdit* datasheetEdit = nullptr;
    QLineEdit* valueEdit = nullptr;
    QLineEdit* mfrIdEdit = nullptr;
    QLineEdit* voltageEdit = nullptr;
    QCheckBox* voltageShowCheck = nullptr;
    QLineEdit* targetPathEdit = nullptr;
    QCheckBox* hidePinNumbersCheck = nullptr;
    QCheckBox* hidePinNamesCheck = nullptr;
    QDoubleSpinBox* pinNameOffsetSpin = nullptr;
    QDoubleSpinBox* pinLengthSpin = nullptr;
    QPushButton* addPinButton = nullptr;
    QPushButton* removePinButton = nullptr;
    QLabel* priceStatusLabel = nullptr;
    QPushButton* priceRefreshButton = nullptr;
    QTableWidget* priceTable = nullptr;
    QString priceSource;
    QList<PriceSnapshot> priceSnapshots;
    QPushButton* copyShapeButton = nullptr;
    QPushButton* copyComponentButton = nullptr;
    QPushButton* replaceComponentButton = nullptr;
    QToolButton* rectButton = nullptr;
    QToolButton* polylineButton = nullptr;
    QToolButton* arcButton = nullptr;
    QToolButton* circleButton = nullptr;
    QComboBox* symbolPicker = nullptr;
    QLabel* symbolPickerLabel = nullptr;
    QTreeView* symbolTree = nullptr;
    QStandardItemModel* symbolModel = nullptr;
    QMainWindow* dockHost = nullptr;
    QDockWidget* canvasDock = nullptr;
    QDockWidget* propertiesDock = nullptr;
    QDockWidget* pinsDock = nullptr;
    QDockWidget* shapesDock = nullptr;
    QListWidget* primitiveList = nullptr;
    QComboBox* fillCombo = nullptr;
    QPushButton* fillColorButton = nullptr;
    QColor fillColor;
    QPushButton* savePaletteButton = nullptr;
    QWidget* paletteRow = nullptr;
    QHBoxLayout* paletteLayout = nullptr;
    QLabel* lineColorSwatch = nullptr;
    QPushButton* lineColorButton = nullptr;
    QPushButton* lineColorDefaultButton = nullptr;
    QColor lineColor;
    QDoubleSpinBox* lineWidthSpin = nullptr;
    QComboBox* refAnchorCombo = nullptr;
    QComboBox* valueAnchorCombo = nullptr;
    QComboBox* labelAnchorCombo = nullptr;
    QDoubleSpinBox* labelDistSpin = nullptr;
    QCheckBox* showRefCheck = nullptr;
    QCheckBox* showValueCheck = nullptr;
    QComboBox* classCombo = nullptr;
    QAction* placeAction = nullptr;
    // Says what an operation did where it did not show on the canvas.
    QStatusBar* statusLine = nullptr;
    QList<SymbolPrimitive> shapeClipboard;

    QPointer<QWidget> m_mainWindow;
    SymbolEditorHost* m_host = nullptr;
    SymbolLibrary* library = nullptr;
    std::function<QString(const QString&)> partValueLookup;
    QString symbolsFolderOverride;

    // The open symbol. The binding to a placed component is kept for the save and the label
    // preview; it stays empty until the main window binds the editor.
    QString boundRefdes;
    QString boundSymbolName;
    QString boundPartMpn;
    // The Reference field as binding (or the last save) left it: only a change of it renames
    // the bound part.
    QString boundPrefixText;
    bool fieldsLocked = false;
    // The product page the Datasheet field shows because no datasheet was stored; a save does
    // not pass it on as a datasheet.
    QString datasheetSource;
    QString generatedClass;
    // What the last save (or the binding) applied to the bound component.
    QString rememberedClass;
    bool rememberedShowRef = true;
    bool rememberedShowValue = true;
    int rememberedAnchor = -1;
    double rememberedLabelDistance = 1.0;
    // The Reference and Value layout of the canvas: anchors, offsets and distance.
    struct LabelLayout
    {
        TextAnchor refdesAnchor = TextAnchor::Top;
        TextAnchor valueAnchor = TextAnchor::Top;
        QPointF refdesOffset;
        QPointF valueOffset;
        bool refdesOffsetSet = false;
        bool valueOffsetSet = false;
        double distance = 1.0;
        bool distanceSet = false;
        friend bool operator==(const LabelLayout&, const LabelLayout&) = default;
    };
    LabelLayout canvasLabelLayout() const;
    // The open symbol's own Datasheet field; empty for none ("~").
    QString symbolDatasheet() const;
    // The layout as the symbol was opened or last saved: a save that leaves it alone leaves the
    // labels of the placed parts alone too.
    LabelLayout savedLabelLayout;
    QString priceMpn;
    QString m_currentLibId;
    QString sourceFilePath;
    QString symbolName;
    QString referencePrefix;
    SymbolProperties properties;
    QStringList propertyOrder;
    bool isPower = false;
    QString keywords;

    // Units: every pin of every unit lives in `pins`; the canvas shows one unit and body style.
    QList<SymbolUnit> units;
    int unitCount = 1;
    bool hasAlternateBodyStyle = false;
    int editUnit = 1;
    int editBodyStyle = 1;
    bool perUnitMode = false;
    bool unitCountConfirmed = false;
    QList<symedit::EditablePin> pins;
    // The shape items of each unit and body style as they last left the canvas, so that shapes
    // shown again keep their identities for the undo steps that name them (showUnit).
    QHash<QPair<int, int>, QList<QPair<SymbolPrimitive, quint64>>> shapeIdsByUnit;

    // The symbol was made here (generated or new, as a fresh editor holds) and its body follows
    // its pins and their names.
    bool bodyFollowsPinNames = true;
    bool pinTableRefreshBlocked = false;
    bool pinTableFilling = false;
    bool primitiveListFilling = false;
    bool symbolListLoading = false;
    bool panning = false;
    QPoint panLastPos;
    bool closing = false;
    bool shownOnce = false;
    bool dockStateRestored = false;
    QUndoStack* undoStack = nullptr;
    int cleanIndex = 0;
    bool modified = false;
    bool loading = false;
};

// Makes the entry with `data` current, signals blocked; nothing when no entry has it.
void selectComboItemByData(QComboBox* combo, int data);
