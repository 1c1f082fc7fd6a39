/*
 * Defers the finished signal to the event loop, with its own copy of the result.
 */
#include "fetch/ipartprovider.h"

#include <QTimer>

void IPartProvider::postFinished(const PartFetchResult& result)
{
    QTimer::singleShot(0, this, [this, result] { emit finished(result); });
}
