#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The main window's view state, kept in a project archive beside the sheets.
struct IdeState
{
    double zoom = 1.0;         // scale factor of the canvas view
    double sceneCenterX = 0.0; // scene units; the view is centred here when a project opens
    double sceneCenterY = 0.0;
    QString activeTool; // "Select", "Wire" or "Place"
    bool darkMode = false;
    QByteArray mainGeometry;   // QWidget::saveGeometry
    QByteArray dockState;      // QMainWindow::saveState, version 0
    QByteArray bomHeaderState; // the BOM panel's tree header
    QStringList recents;
    double gridMm = 0.0; // 0 when no grid is stored

    bool operator==(const IdeState&) const = default;
};

// The "ide.json" object for a state; "grid_mm" is present only for a grid above 0.
QJsonObject ideStateToJson(const IdeState& state);

// Fills every field of state from an "ide.json" object: a missing or ill-typed key gives the
// field's default, and the "recents" texts are appended to the recents already in state. A grid
// outside the grids the program offers (isOfferedGridMm) is not taken: grid mm stays 0 and
// `warning` (may be null) says so.
void readIdeStateJson(const QJsonObject& object, IdeState& state, QString* warning = nullptr);
