#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class BomDock;
class CustomPartStore;
class Project;
class ProjectSession;
class QMainWindow;
class SchematicScene;
class SymbolPaletteDock;
class ViewController;

// The window's library operations: deleting, moving and renaming library symbols on the user's
// request (asked by the symbol palette), with their questions and reports, and reloading the
// symbol libraries from disk. Placed components and stored parts follow a moved or renamed
// symbol; the placed parts of a deleted symbol keep drawing it from a copy in the user's library of
// kept symbols; the palette follows the library.
class LibraryController : public QObject
{
    Q_OBJECT
public:
    LibraryController(QMainWindow* window, ProjectSession& session, SchematicScene* scene, ViewController& views,
                      SymbolPaletteDock* palette, BomDock* bomDock);

    bool deleteSymbol(const QString& libId);
    // The references of the parts of every sheet drawn from `libId`, each once, in sheet order.
    static QStringList partsUsingSymbol(Project& project, const QString& libId);
    // Points those parts at `newLibId`; returns how many components changed. A part whose number
    // and catalogue fields came from the stored part of `libId` keeps them in its BOM entry.
    static int repointPartsUsingSymbol(Project& project, const QString& libId, const QString& newLibId,
                                       const CustomPartStore* store);
    bool moveSymbol(const QString& libId, const QString& targetLibName, const QString& newName);
    bool renameSymbol(const QString& libId, const QString& newName);
    // Re-reads every library file and reports how many were read in the status bar.
    void reloadSymbols();

private:
    // The symbol of `libId` with a backing file; null (after telling the user) otherwise.
    const struct SymbolDef* symbolWithFile(const QString& libId, const QString& title, const QString& missingFileText);
    // The Place tool drops its symbol and the canvas returns to selecting.
    void dropSymbolFromCanvas(const QString& libId);
    void showStatus(const QString& text);

    QMainWindow* m_window;
    ProjectSession& m_session;
    SchematicScene* m_scene;
    ViewController& m_views;
    SymbolPaletteDock* m_palette;
    BomDock* m_bomDock;
};
