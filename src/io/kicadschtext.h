#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

struct Component;

// Text pieces of a KiCad 8 schematic. Every text taken from the document goes through
// SymbolWriter::quoted, and values are joined by concatenation rather than QString::arg, so a
// quote, backslash, parenthesis or "%1" in a name can neither break the file nor change it.

// Millimetres with at most 4 decimals, trailing zeros dropped, never "-0".
QString formatMm(double mm);
// A random version-4 UUID, lower case, 8-4-4-4-12 without braces.
QString newUuid();

// True when the component stands for a power port: lib id "power:..." or a power class; a power
// flag never does.
bool isPowerComponent(const Component& component);
// The Value written for a power port, which KiCad takes as its net name: the component's value,
// else the lib id's symbol name, else the class in upper case.
QString powerPortValue(const Component& component);

// One placed-symbol property line (two tabs deep). An invalid colour writes none.
QString propertyLine(const QString& name, const QString& value, double xMm, double yMm, bool hidden,
                     const QColor& colour);
// One wire line per consecutive pair of points (millimetres), joined by line breaks.
QString wireText(const QList<QPointF>& pointsMm);
// A local or global net label at a point in millimetres.
QString labelText(const QString& name, const QPointF& atMm, bool global);
QString junctionText(const QPointF& atMm);
