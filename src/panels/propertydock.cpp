#include "propertydock.h"

PropertyDock::PropertyDock(QWidget* parent)
    : QDockWidget(tr("Properties"), parent)
{
    // The window's saved dock state finds the dock by this name.
    setObjectName(QStringLiteral("PropertyDock"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    refresh();
}

PropertyDock::~PropertyDock() = default;

void PropertyDock::setDocument(Project* document)
{
    doc = document;
    refresh();
}

void PropertyDock::setScene(SchematicScene* scene)
{
    sceneRef = scene;
    refresh();
}

void PropertyDock::setSymbolLibrary(SymbolLibrary* library)
{
    libraryRef = library;
    refresh();
}

void PropertyDock::refresh() { }

void PropertyDock::showPinProperties(int componentIndex, int pinIndex)
{
    Q_UNUSED(componentIndex);
    Q_UNUSED(pinIndex);
}
