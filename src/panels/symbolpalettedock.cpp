#include "symbolpalettedock.h"

SymbolPaletteDock::SymbolPaletteDock(QWidget* parent)
    : QDockWidget(tr("Symbol Palette"), parent)
{
    // The window's saved dock state finds the dock by this name.
    setObjectName(QStringLiteral("SymbolPaletteDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);
}

SymbolPaletteDock::~SymbolPaletteDock() = default;

void SymbolPaletteDock::setSymbolLibrary(SymbolLibrary* lib)
{
    library = lib;
}
