#include "fetch/csepartidcache.h"

#include "fetch/configdir.h"
#include "model/atomicwrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

QString csePartIdCacheKey(const QString& mpn, const QString& manufacturer)
{
    const QString m = manufacturer.trimmed();
    if (m.isEmpty())
        return mpn.trimmed();
    return mpn.trimmed() + QLatin1Char('|') + m.toLower();
}

QString csePartIdCachePath()
{
    return configDir() + QStringLiteral("/cse_partid_cache.json");
}

QJsonObject loadCsePartIdCache()
{
    QFile file(csePartIdCachePath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool saveCsePartIdCache(const QJsonObject& cache)
{
    const QString path = csePartIdCachePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return saveBytesAtomically(
        path, QJsonDocument(cache).toJson(QJsonDocument::Indented),
        [](SaveStep, const QString& reason) { return reason; }, nullptr);
}

QString cachedCsePartId(const QString& mpn, const QString& manufacturer)
{
    if (mpn.trimmed().isEmpty())
        return QString();
    const QJsonObject cache = loadCsePartIdCache();
    if (!manufacturer.trimmed().isEmpty()) {
        const QString full = cache.value(csePartIdCacheKey(mpn, manufacturer)).toString();
        if (!full.isEmpty())
            return full;
    }
    return cache.value(mpn.trimmed()).toString();
}

void storeCsePartId(const QString& mpn, const QString& manufacturer, const QString& partId)
{
    const QString id = partId.trimmed();
    if (mpn.trimmed().isEmpty() || id.isEmpty())
        return;
    QJsonObject cache = loadCsePartIdCache();
    cache.insert(csePartIdCacheKey(mpn, manufacturer), id);
    if (!manufacturer.trimmed().isEmpty())
        cache.insert(mpn.trimmed(), id);
    saveCsePartIdCache(cache);
}

void forgetCsePartId(const QString& mpn, const QString& manufacturer)
{
    if (mpn.trimmed().isEmpty())
        return;
    QJsonObject cache = loadCsePartIdCache();
    bool removed = false;
    for (const QString& key : {csePartIdCacheKey(mpn, manufacturer), mpn.trimmed()}) {
        if (cache.contains(key)) {
            cache.remove(key);
            removed = true;
        }
    }
    if (removed)
        saveCsePartIdCache(cache);
}
