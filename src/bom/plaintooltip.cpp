/*
 * Escapes a text only when Qt might read it as markup.
 */
#include "bom/plaintooltip.h"

#include <QTextDocument>

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
