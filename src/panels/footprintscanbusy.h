#pragma once

#include "panels/footprintlibraries.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace FootprintScanBusy {

// Runs scanFootprintLibraries(dirs) on a worker thread behind a small modal busy dialog with a
// spinner and `message` ("Scanning footprint libraries..." when empty). The interface keeps
// painting; mouse and keyboard input waits until the scan has finished. GUI thread only.
QList<FootprintLibInfo> scanWithBusy(QWidget* parent, const QStringList& dirs, const QString& message);

} // namespace FootprintScanBusy
