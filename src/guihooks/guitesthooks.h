#pragma once

#include <QString>

class MainWindow;

// The GUI test hooks: they drive the running editor into a state, save screenshots as PNG
// files, print short result lines and end the event loop. A hook that fails (a screenshot not
// saved, a BOM pan that did not move, a missing dock) ends the loop with status 1; the first
// hook to end the loop ends every other scheduled one.

// What "--shot" and its variants ask for.
struct ShotRequest
{
    QString pngPath;
    bool spinner = false;
    QString menuName;    // top-level menu to pop up; empty for none
    QString symeditFile; // null: no symbol editor; empty: an empty one
    int symeditTab = -1; // below 0: none
    bool symeditPopupDevice = false;
    bool symeditDrawRect = false;
    QString symeditPickColor; // empty for none
    bool symeditSelectAll = false;
    int propTab = -1; // below 0: none
    QString bomEditSymbol;
    QString zoomComponent;
    double zoomFactor = 4.0;
    QString rightClick;
    QString preselection; // comma-separated references
    // Opens the BOM staging dialog on the open sheet's parts and shoots it; the dialog is left
    // unanswered, and the run ends from inside it.
    bool bomStaging = false;
    // A BOM CSV taken down File > Import > BOM (CSV) as a user who accepts what is proposed:
    // Import pressed once every row resolves, merged into the first sheet; then the sheet is
    // fitted and shot. A row left unresolved or any message on the way fails the run.
    QString bomImport;

    bool operator==(const ShotRequest&) const = default;
};

void runScreenshotHook(MainWindow* window, const ShotRequest& request);
// Ends the event loop (status 0) right after the canvas's first paint.
void quitAfterFirstCanvasPaint(MainWindow& window);
void runSymbolEditorOpenClose(MainWindow* window, int count, bool draw, const QString& libraryFile);
void runBomPanTest(MainWindow* window, const QString& outDir);
void runBomPreviewFetchBefore(MainWindow* window, const QString& refdes, const QString& mpn, const QString& outDir);
