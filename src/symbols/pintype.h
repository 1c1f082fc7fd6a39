#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// A pin's electrical type, in the order of KiCad's keywords (input .. no_connect).
enum class PinType : quint8 {
    Input,
    Output,
    Bidirectional,
    TriState,
    Passive,
    Free,
    Unspecified,
    PowerIn,
    PowerOut,
    OpenCollector,
    OpenEmitter,
    NoConnect,
};

// KiCad keywords of pin electrical types and pin shapes (0 line .. 8 non_logic), one table each
// for the reader and the writer. A keyword is lower-cased and compared exactly; an unknown one
// gives Passive or 0 (line). A value out of range is written as passive or line.
QString pinElectricalTypeName(PinType type);
PinType pinElectricalTypeFromKeyword(const QString& keyword);
// The same on a keyword's UTF-8 bytes.
PinType pinElectricalTypeFromUtf8(QByteArrayView keyword);
QString pinShapeName(int shape);
int pinShapeFromKeyword(const QString& keyword);
int pinShapeFromUtf8(QByteArrayView keyword);
