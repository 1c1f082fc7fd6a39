/*
 * Passes uuid text through QUuid in both functions, so that all results share one spelling.
 */
#include "model/uuids.h"

#include <QUuid>

QString normalizedUuid(const QString& text)
{
    const QUuid uuid(text.trimmed());
    // The all-zero uuid is null too and gives empty text.
    return uuid.isNull() ? QString() : uuid.toString(QUuid::WithoutBraces).toLower();
}

QString uuidWithin(const QString& space, const QByteArray& name)
{
    return QUuid::createUuidV5(QUuid(space), name).toString(QUuid::WithoutBraces).toLower();
}
