/*
 * Keeps part ids on disk as a flat JSON object and answers lookups from it, first by MPN with
 * manufacturer, then by MPN alone. Both calls that change it follow one path: load the object,
 * take out the nested object of times, change the two together, put the times back and save. The
 * full key is built in one place, so that storing, finding and forgetting agree on trimming and
 * case.
 */
#include "fetch/csepartidcache.h"

#include "fetch/cachebounds.h"
#include "fetch/configdir.h"
#include "model/atomicwrite.h"
#include "model/inputfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

QString csePartIdCacheKey(const QString& mpn, const QString& manufacturer)
{
    const QString m = manufacturer.trimmed();
    // " X1 " with " Acme " gives "X1|acme"; a blank manufacturer gives "X1", the same key as the
    // MPN-only entry.
    if (m.isEmpty())
        return mpn.trimmed();
    return mpn.trimmed() + QLatin1Char('|') + m.toLower(); // a cache key, not a BOM key
}

QString csePartIdCachePath()
{
    return configDir() + QStringLiteral("/cse_partid_cache.json");
}

QJsonObject loadCsePartIdCache()
{
    const QString path = csePartIdCachePath();
    QByteArray bytes;
    if (!QFileInfo(path).isFile() || !readInputFile(path, &bytes, nullptr))
        return QJsonObject();
    return QJsonDocument::fromJson(bytes).object();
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
    // A blank MPN with no manufacturer would give the empty key, and the id would overwrite the
    // times kept there.
    if (mpn.trimmed().isEmpty() || id.isEmpty())
        return;
    QJsonObject cache = loadCsePartIdCache();
    QJsonObject storedAt = cache.value(QString()).toObject();
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    QStringList keys{csePartIdCacheKey(mpn, manufacturer)};
    if (!manufacturer.trimmed().isEmpty())
        keys.append(mpn.trimmed());
    for (const QString& key : std::as_const(keys)) {
        cache.insert(key, id);
        storedAt.insert(key, now);
    }
    // The oldest keys go beyond the bound; keys the times do not name count as oldest.
    QMap<QString, qint64> ages;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        if (!it.key().isEmpty())
            ages.insert(it.key(), qint64(storedAt.value(it.key()).toDouble()));
    }
    for (const QString& old : oldestKeysBeyond(ages, kMaxCsePartIdCacheKeys))
        cache.remove(old);
    // keys() returns a list of its own, so removing inside the loop is allowed. Without this pass
    // the times of dropped ids would pile up in the file.
    for (const QString& key : storedAt.keys()) {
        if (!cache.contains(key))
            storedAt.remove(key);
    }
    cache.insert(QString(), storedAt);
    saveCsePartIdCache(cache);
}

void forgetCsePartId(const QString& mpn, const QString& manufacturer)
{
    if (mpn.trimmed().isEmpty())
        return;
    QJsonObject cache = loadCsePartIdCache();
    bool removed = false;
    QJsonObject storedAt = cache.value(QString()).toObject();
    // The MPN-only key goes too, whichever manufacturer its id came from; otherwise
    // cachedCsePartId would fall back on it for this pair.
    for (const QString& key : {csePartIdCacheKey(mpn, manufacturer), mpn.trimmed()}) {
        if (cache.contains(key)) {
            cache.remove(key);
            storedAt.remove(key);
            removed = true;
        }
    }
    if (cache.contains(QString()))
        cache.insert(QString(), storedAt);
    if (removed)
        saveCsePartIdCache(cache);
}
