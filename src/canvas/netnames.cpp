#include "canvas/netnames.h"

#include <climits>

#include "model/project.h"

QString Project::newAnonNetName()
{
    // Counted in a wider integer so that a counter read from a file at INT_MAX cannot overflow.
    qint64 counter = nextAnonNetId;
    for (;;) {
        const QString name = QStringLiteral("N$%1").arg(counter);
        ++counter;
        nextAnonNetId = int(qMin<qint64>(counter, INT_MAX));
        if (indexOfNet(name) < 0)
            return name;
    }
}

QString uniqueNetName(const Project& project, const QString& base)
{
    if (project.indexOfNet(base) < 0)
        return base;
    for (qint64 n = 2;; ++n) {
        const QString name = base + QLatin1Char('_') + QString::number(n);
        if (project.indexOfNet(name) < 0)
            return name;
    }
}
