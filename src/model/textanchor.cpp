/*
 * Translates label sides to words and back with the same five words in both directions, so each
 * named side survives being written and read again.
 */
#include "model/textanchor.h"

QString labelSideName(TextAnchor anchor)
{
    switch (anchor) {
    case TextAnchor::Left:
        return QStringLiteral("left");
    case TextAnchor::Right:
        return QStringLiteral("right");
    case TextAnchor::Top:
        return QStringLiteral("top");
    case TextAnchor::Bottom:
        return QStringLiteral("bottom");
    case TextAnchor::Free:
        return QStringLiteral("free");
    }
    // An out-of-range value cast into the enum.
    return QStringLiteral("top");
}

TextAnchor parseLabelSide(const QString& text, TextAnchor fallback)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("left"))
        return TextAnchor::Left;
    if (t == QLatin1String("right"))
        return TextAnchor::Right;
    if (t == QLatin1String("top"))
        return TextAnchor::Top;
    if (t == QLatin1String("bottom"))
        return TextAnchor::Bottom;
    if (t == QLatin1String("free"))
        return TextAnchor::Free;
    // Empty text ends here too. The caller's fallback decides, whereas labelSideName settles on
    // "top" by itself for a value it does not know.
    return fallback;
}
