#include "io/kicadschtext.h"

#include <QUuid>

#include <cmath>

#include "model/component.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "symbols/symbolwriter.h"

using SymbolWriter::quoted;

QString formatMm(double mm)
{
    if (!std::isfinite(mm))
        return QStringLiteral("0");
    QString text = QString::number(mm, 'f', 4);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool isPowerComponent(const Component& component)
{
    if (isFlagClass(component.cls))
        return false;
    if (component.symbolRef.startsWith(QLatin1String("power:")))
        return true;
    const QString cls = component.cls.toLower();
    return cls == QLatin1String("gnd") || cls == QLatin1String("pwr") || cls == QLatin1String("power") ||
        cls == QLatin1String("ground");
}

QString powerPortValue(const Component& component)
{
    if (!component.value.isEmpty())
        return component.value;
    const LibId id = LibId::parse(component.symbolRef);
    return id.hasNickname() ? id.name() : component.cls.toUpper();
}

QString propertyLine(const QString& name, const QString& value, double xMm, double yMm, bool hidden,
                     const QColor& colour)
{
    QString text = QStringLiteral("\t\t(property ") + quoted(name) + QLatin1Char(' ') + quoted(value) +
        QStringLiteral(" (at ") + formatMm(xMm) + QLatin1Char(' ') + formatMm(yMm);
    if (colour.isValid()) {
        text += QStringLiteral(" 0) (effects (font (size 1.27 1.27) (color ") + QString::number(colour.red()) +
            QLatin1Char(' ') + QString::number(colour.green()) + QLatin1Char(' ') + QString::number(colour.blue()) +
            QStringLiteral(" 1))");
    } else {
        text += QStringLiteral(" 0) (effects (font (size 1.27 1.27))");
    }
    if (hidden)
        text += QStringLiteral(" hide");
    text += QStringLiteral("))");
    return text;
}

QString wireText(const QList<QPointF>& pointsMm)
{
    QString text;
    for (qsizetype i = 1; i < pointsMm.size(); ++i) {
        const QPointF& a = pointsMm.at(i - 1);
        const QPointF& b = pointsMm.at(i);
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QStringLiteral("\t(wire (pts (xy ") + formatMm(a.x()) + QLatin1Char(' ') + formatMm(a.y()) +
            QStringLiteral(") (xy ") + formatMm(b.x()) + QLatin1Char(' ') + formatMm(b.y()) +
            QStringLiteral(")) (stroke (width 0.1524) (type default)) (uuid \"") + newUuid() + QStringLiteral("\"))");
    }
    return text;
}

QString labelText(const QString& name, const QPointF& atMm, bool global)
{
    const QString at =
        QStringLiteral("(at ") + formatMm(atMm.x()) + QLatin1Char(' ') + formatMm(atMm.y()) + QStringLiteral(" 0)");
    const QString uuid = QStringLiteral(" (uuid \"") + newUuid() + QStringLiteral("\"))");
    if (global) {
        return QStringLiteral("\t(global_label ") + quoted(name) + QStringLiteral(" (shape input) ") + at +
            QStringLiteral(" (effects (font (size 1.27 1.27)) (justify left))") + uuid;
    }
    return QStringLiteral("\t(label ") + quoted(name) + QLatin1Char(' ') + at +
        QStringLiteral(" (effects (font (size 1.27 1.27)) (justify left bottom))") + uuid;
}

QString junctionText(const QPointF& atMm)
{
    return QStringLiteral("\t(junction (at ") + formatMm(atMm.x()) + QLatin1Char(' ') + formatMm(atMm.y()) +
        QStringLiteral(") (diameter 0) (color 0 0 0 0) (uuid \"") + newUuid() + QStringLiteral("\"))");
}
