#include "io/kicadschtext.h"

#include <QUuid>

#include <cmath>

#include "model/component.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/pageframe.h"
#include "model/titleblock.h"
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
                     const QColor& colour, const FieldText& field)
{
    QString text = QStringLiteral("\t\t(property ") + quoted(name) + QLatin1Char(' ') + quoted(value) +
        QStringLiteral(" (at ") + formatMm(xMm) + QLatin1Char(' ') + formatMm(yMm) + QLatin1Char(' ') +
        QString::number(field.angle) + QStringLiteral(") (effects (font (size ") + formatMm(field.heightMm) +
        QLatin1Char(' ') + formatMm(field.widthMm) + QLatin1Char(')');
    if (colour.isValid()) {
        text += QStringLiteral(" (color ") + QString::number(colour.red()) + QLatin1Char(' ') +
            QString::number(colour.green()) + QLatin1Char(' ') + QString::number(colour.blue()) + QStringLiteral(" 1)");
    }
    text += QLatin1Char(')');
    // Justify words are KiCad's own keywords; anything else is left out rather than written bare.
    QStringList justify;
    for (const QString& word : field.justify.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        static const QStringList known = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("top"),
                                          QStringLiteral("bottom"), QStringLiteral("mirror")};
        if (known.contains(word))
            justify.append(word);
    }
    if (!justify.isEmpty())
        text += QStringLiteral(" (justify ") + justify.join(QLatin1Char(' ')) + QLatin1Char(')');
    if (hidden)
        text += QStringLiteral(" hide");
    text += QStringLiteral("))");
    return text;
}

QString propertyLine(const QString& name, const QString& value, double xMm, double yMm, bool hidden,
                     const QColor& colour)
{
    return propertyLine(name, value, xMm, yMm, hidden, colour, FieldText());
}

QString wireText(const QPointF& a, const QPointF& b, const QString& uuid)
{
    return QStringLiteral("\t(wire (pts (xy ") + formatMm(a.x()) + QLatin1Char(' ') + formatMm(a.y()) +
        QStringLiteral(") (xy ") + formatMm(b.x()) + QLatin1Char(' ') + formatMm(b.y()) +
        QStringLiteral(")) (stroke (width 0.1524) (type default)) (uuid \"") + uuid + QStringLiteral("\"))");
}

QString labelText(const QString& name, const QPointF& atMm, bool global, const QString& uuidText)
{
    const QString at =
        QStringLiteral("(at ") + formatMm(atMm.x()) + QLatin1Char(' ') + formatMm(atMm.y()) + QStringLiteral(" 0)");
    const QString uuid = QStringLiteral(" (uuid \"") + uuidText + QStringLiteral("\"))");
    if (global) {
        return QStringLiteral("\t(global_label ") + quoted(name) + QStringLiteral(" (shape input) ") + at +
            QStringLiteral(" (effects (font (size 1.27 1.27)) (justify left))") + uuid;
    }
    return QStringLiteral("\t(label ") + quoted(name) + QLatin1Char(' ') + at +
        QStringLiteral(" (effects (font (size 1.27 1.27)) (justify left bottom))") + uuid;
}

QString kicadLabelText(const QString& netName, bool global)
{
    return !global && netName.startsWith(QLatin1Char('/')) ? netName.mid(1) : netName;
}

QString kicadLocalLabelNetName(const QString& text)
{
    return QLatin1Char('/') + text;
}

QString junctionText(const QPointF& atMm, const QString& uuid)
{
    return QStringLiteral("\t(junction (at ") + formatMm(atMm.x()) + QLatin1Char(' ') + formatMm(atMm.y()) +
        QStringLiteral(") (diameter 0) (color 0 0 0 0) (uuid \"") + uuid + QStringLiteral("\"))");
}

QString noConnectText(const QPointF& atMm, const QString& uuid)
{
    return QStringLiteral("\t(no_connect (at ") + formatMm(atMm.x()) + QLatin1Char(' ') + formatMm(atMm.y()) +
        QStringLiteral(") (uuid \"") + uuid + QStringLiteral("\"))");
}

QString datasheetField(const QString& datasheet, const QString& website)
{
    const QString own = datasheet.trimmed();
    if (!own.isEmpty() && own != QLatin1String("~"))
        return own;
    const QString web = website.trimmed();
    return web.isEmpty() ? own : web;
}

QString titleBlockText(const TitleBlock& block)
{
    QString text = QStringLiteral("\t(title_block");
    const std::pair<const char*, QString> items[] = {
        {"title", block.title}, {"date", block.date}, {"rev", block.revision}, {"company", block.company}};
    for (const auto& [head, value] : items) {
        if (!value.isEmpty())
            text += QStringLiteral("\n\t\t(") + QLatin1String(head) + QLatin1Char(' ') + SymbolWriter::quoted(value) +
                QLatin1Char(')');
    }
    for (int i = 0; i < block.comments.size() && i < TitleBlock::kMaxComments; ++i) {
        if (!block.comments.at(i).isEmpty())
            text += QStringLiteral("\n\t\t(comment ") + QString::number(i + 1) + QLatin1Char(' ') +
                SymbolWriter::quoted(block.comments.at(i)) + QLatin1Char(')');
    }
    return text + QStringLiteral("\n\t)");
}

QString paperText(const QString& pageSize)
{
    QString page = normalizedPageSize(pageSize);
    if (page.isEmpty())
        page = kPageA4;
    QStringList words = page.split(QLatin1Char(' '));
    // The name is quoted, the rest (portrait, the sizes) are bare words.
    words.first() = quoted(words.first());
    return words.join(QLatin1Char(' '));
}

QString pageSizeOfPaper(const QStringList& words)
{
    return normalizedPageSize(words.join(QLatin1Char(' ')));
}
