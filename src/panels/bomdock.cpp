#include "bomdock.h"

#include "bommodel.h"

BomDock::BomDock(QWidget* parent)
    : QDockWidget(tr("BOM"), parent)
{
    // The window's saved dock state finds the dock by this name.
    setObjectName(QStringLiteral("BomDock"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    model = new BomModel(this);
}

BomDock::~BomDock() = default;

void BomDock::refresh()
{
    if (model)
        model->refresh();
}

void BomDock::setDocument(Project* document)
{
    if (model)
        model->setDocument(document);
}

QByteArray BomDock::saveHeaderState() const
{
    return {};
}

void BomDock::restoreHeaderState(const QByteArray& state)
{
    Q_UNUSED(state);
}

void BomDock::selectDesignator(const QString& refdes)
{
    Q_UNUSED(refdes);
}
