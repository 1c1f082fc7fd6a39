#pragma once

#include "model/component.h"
#include "symedit/symboleditor.h"
#include "symedit/symboleditorhost.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ActionRegistry;
class BomDock;
class PropertyDock;
class ProjectSession;
class QAction;
class QMainWindow;
class QMenu;
class SchematicScene;
class SymbolPaletteDock;
class ViewController;
struct Component;

// The window's side of the symbol editor: it keeps at most one editor (a non-modal child window
// deleted when it closes), opens it empty, on a library symbol, on a placed component's symbol
// (bound to that component) or on a symbol generated for a component, and carries a saved
// symbol back into the part store and onto the components that use it. It is the editor's host
// (SymbolEditorHost): the save hooks run here, the price comparison writes through here.
//
// Reached from the Tools menu (registerActions), the BOM panel and the symbol palette (their
// symbolEditRequested), the properties panel's changeSymbolRequested, a double-click on a
// component of the canvas (the scene's doubleClickedOnComponent), and the canvas context
// menu's "Open Component" / "Define Component..." through openComponentSymbolEditor and
// defineSymbolForComponent. Component indices are of the active sheet; a bad index, or no
// document, does nothing.
class SymbolEditorController : public QObject, public SymbolEditorHost
{
    Q_OBJECT
public:
    SymbolEditorController(QMainWindow* window, ProjectSession& session, SchematicScene* scene, ViewController& views,
                           SymbolPaletteDock* palette, BomDock* bomDock, PropertyDock* propertyDock);
    ~SymbolEditorController() override;

    // "&Symbol Editor...", "Edit Symbol of Selection", "New IC Symbol...", "New Connector
    // Symbol...".
    void registerActions(ActionRegistry& actions);

    // The editor, null when none is open.
    SymbolEditor* editor() const { return m_editor.data(); }
    // Makes `editor` the window's editor (parented to the window, linked to it).
    void adoptEditor(SymbolEditor* editor);
    // The open editor asked to close; false when it refused (the user cancelled). True when
    // there is none.
    bool closeEditor();
    // Detaches a remaining editor before the window goes.
    void detachEditor();

    // ---- Opening ----
    // The editor to use: the open one is closed first (it may ask about unsaved changes); null
    // when it refused, after raising it. Not shown yet.
    SymbolEditor* createOrRaiseSymbolEditor();
    void openEditor();
    void defineSymbolForComponent(int index);
    void newIcSymbol();
    void newConnectorSymbol();
    void openComponentSymbolEditor(int index);
    // The first component of the active sheet with exactly this reference.
    void openSymbolForReference(const QString& reference);
    void openSymbolInEditor(const QString& libId);
    // Made-up components the new IC and connector symbols are generated from.
    static Component seedIcComponent();
    static Component seedConnectorComponent();

    // ---- SymbolEditorHost ----
    const Project* document() const override;
    CustomPart customPartFor(const QString& mpn) override;
    void updateStoredPartForSymbol(const QString& mpn, const QList<QPair<QString, QString>>& pins) override;
    void writeStoredPartFields(const QString& mpn, const PartFields& fields, const QString& libId) override;
    void applySavedSymbolToComponents(const QString& libId, const QString& voltage) override;
    void holdPartNumber(const QString& reference, const QString& mpn) override;
    void applyEditorMetaToComponent(const QString& reference, const PartFields& fields) override;
    QString applyRefdesPrefixFromEditor(const QString& reference, const QString& prefix) override;
    void applyEditorTransformToComponent(const QString& reference, const QString& cls, bool showReference,
                                         bool showValue, int labelSide, double labelDistanceMm) override;
    void registerPartLibrary(const QString& library) override;
    void reloadLibraryFile(const QString& path) override;
    QString writableLibraryFile(const QString& path) const override;
    void rebindComponentsToSavedSymbol(const QString& libId) override;
    void refreshAfterSymbolSave() override;
    void beginSaveStep(const QString& text) override;
    void endSaveStep() override;
    void rebindComponent(const QString& reference, const QString& libId) override;
    void applyBomPriceSnapshots(const QString& reference, const QList<PriceSnapshot>& snapshots) override;
    void applyBomPriceSource(const QString& reference, const QString& source, const QString& website) override;
    void storePartPriceSnapshot(const QString& mpn, const QString& source, const QString& website,
                                const QList<PriceSnapshot>& snapshots) override;
    bool deleteSymbolFromLibrary(const QString& libId) override;

    // The window's delete of a library symbol (its question, the file, the library, the part
    // store and the palette), which the editor's Delete asks for.
    std::function<bool(const QString& libId)> deleteLibrarySymbol;
    // File > Create Project, offered when the editor's Place on Canvas finds no project open.
    std::function<void()> createProject;

private:
    // Applies `edit` to the stored part of that MPN and saves the store; false (nothing done)
    // when the MPN is blank or has no stored part.
    bool editStoredPart(const QString& mpn, const std::function<void(CustomPart&)>& edit);
    // Index of the first component of the active sheet with this reference; -1 when none.
    int componentIndex(const QString& reference) const;
    // The component selected alone on the canvas; -1 otherwise.
    int soleSelectedComponent() const;
    // Arms the place tool with `libId`. A symbol of `filePath` (the editor's, saved as it is)
    // that the library lacks is read from that file first; one the library holds from another
    // file is placed only when it is the same symbol.
    void placeSymbol(const QString& libId, const QString& filePath);
    // Asks the new symbol's name, then opens it generated from `seed`.
    void newSeededSymbol(Component seed, const QString& title);
    void refresh(int what);
    // The bound part's MPN as the document now has it, into the open editor.
    void followBoundPart();

    QMainWindow* m_window;
    ProjectSession& m_session;
    SchematicScene* m_scene;
    ViewController& m_views;
    SymbolPaletteDock* m_palette;
    BomDock* m_bomDock;
    PropertyDock* m_propertyDock;
    QPointer<SymbolEditor> m_editor;
};
