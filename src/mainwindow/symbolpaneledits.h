#pragma once

#include <QObject>
#include <QString>

class PropertyDock;
class ProjectSession;
class QWidget;
class SchematicScene;

// The symbol-level edits that come from the properties panel and the fetch flows without the
// symbol editor: changing a component's symbol (undoable), renaming a pin of its library symbol
// (undoable; the library file is rewritten) and the pin-label settings of its library symbol
// (written straight to the symbol's file, not undoable). A symbol without a source file is never
// changed. Component indices are of the active sheet; a bad index, or no document, does nothing.
class SymbolPanelEdits : public QObject
{
    Q_OBJECT
public:
    // Connects the properties panel's symbol signals (it may be null).
    SymbolPanelEdits(QWidget* window, ProjectSession& session, SchematicScene* scene, PropertyDock* propertyDock);

    // `libIdOrPath` is a lib id, or a .kicad_sym file that is (re)loaded first; of a file with
    // several symbols the user picks one.
    void changeSymbol(int index, const QString& libIdOrPath);
    void renameLibraryPin(int index, int pinIndex, const QString& newName);

    // What applyPinLabelEdit sets.
    enum PinLabelKind { HidePinNumbers = 0, HidePinNames = 1, PinNameOffset = 2 };
    // Sets `flag` (the two hide kinds) or `offsetMm` (the offset) on the component's library
    // symbol and merges it into the symbol's library file, then reloads that file, whether or
    // not the write succeeded. An unchanged value writes nothing. A symbol of a library shipped
    // with the program is written to the user's copy of that library; one of KiCad's installed
    // libraries becomes this component's own copy in the user's library (no stored part), which it is
    // bound to from then on (one undo command, said in the status bar). Otherwise nothing goes on
    // the undo stack.
    void applyPinLabelEdit(int index, int kind, bool flag, double offsetMm);

private:
    bool validIndex(int index) const;
    // The lib id of the symbol of the loaded file `path` that the component is to take: its only
    // one, or the one the user picks among them; empty when there is none or the user cancelled.
    QString chooseSymbolOfFile(int index, const QString& path);
    void showStatus(const QString& text, int timeoutMs);

    QWidget* m_window;
    ProjectSession& m_session;
    SchematicScene* m_scene;
};
