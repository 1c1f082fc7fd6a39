#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include "model/bommeta.h"
#include "model/component.h"
#include "model/net.h"
#include "model/textannotation.h"

// One stored sheet: the working set of a project plus the sheet's tab name.
struct SheetEntry
{
    QString name;
    QImage image;
    QString imagePath;
    QList<Component> components;
    QList<Net> nets;
    QMap<QString, BomMeta> bomMeta;
    QList<TextAnnotation> textAnnotations;
    QString uuid; // as Project::uuid

    bool operator==(const SheetEntry&) const = default;
};
