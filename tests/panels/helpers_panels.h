#pragma once

// Fixtures of the panel tests: small documents, a symbol library built in code, a scene to
// select on and isolated settings.

#include "canvas/schematicscene.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace paneltest {

// Stands in for the desktop's URL opener: records every URL handed to it.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// A component with pins "1".."pinCount" on the given nets (missing nets are empty).
Component part(const QString& refdes, const QString& cls, const QString& value, const QString& symbolRef = {},
               int pinCount = 2, const QStringList& nets = {});

// The events of a real double click: press, release, double-click, release.
void doubleClick(QWidget* widget, const QPoint& pos);

// "Device:R" (two pins, one unit) and "Custom:DUAL" (two units, pins 1-3 and 5-7).
SymbolDef resistorSymbol();
SymbolDef dualUnitSymbol();

// Settings and the part store's folder live in a temporary folder for the test's lifetime.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override;

    // Rebuilds the scene from the project (the library and store attached).
    void rebuildScene();
    // Selects exactly these component items on the scene.
    void selectComponents(const QList<int>& indices);
    void selectWire(const QString& netName, int segmentIndex);

    QTemporaryDir dir;
    Project project;
    SymbolLibrary library;
    CustomPartStore store;
    std::unique_ptr<SchematicScene> scene;
};

} // namespace paneltest
