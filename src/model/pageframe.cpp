#include "model/pageframe.h"

bool isA3PageSize(const QString& pageSize)
{
    return pageSize.trimmed() == kPageA3;
}

QRectF pageFrame(const QString& pageSize)
{
    return isA3PageSize(pageSize) ? QRectF(0, 0, 4200, 2970) : QRectF(0, 0, 2970, 2100);
}
