#include "fetch/mpnfetcher.h"
#include "fetch/cachebounds.h"

#include "fetch/configdir.h"
#include "fetch/cseprovider.h"
#include "fetch/digikeyprovider.h"
#include "fetch/mousermpnlookup.h"
#include "fetch/octopartprovider.h"
#include "fetch/webfetcher.h"
#include "model/atomicwrite.h"
#include "model/inputfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace {

// Adds what `from` knows and `into` lacks; the first error wins.
void mergeResult(PartFetchResult& into, const PartFetchResult& from)
{
    if (into.datasheetUrl.isEmpty())
        into.datasheetUrl = from.datasheetUrl;
    if (into.kicadSymUrl.isEmpty())
        into.kicadSymUrl = from.kicadSymUrl;
    if (into.footprintUrl.isEmpty())
        into.footprintUrl = from.footprintUrl;
    if (into.localSymbolPath.isEmpty())
        into.localSymbolPath = from.localSymbolPath;
    if (into.localDatasheetPath.isEmpty())
        into.localDatasheetPath = from.localDatasheetPath;
    for (auto it = from.parametrics.constBegin(); it != from.parametrics.constEnd(); ++it) {
        if (!into.parametrics.contains(it.key()))
            into.parametrics.insert(it.key(), it.value());
    }
    if (!from.provider.isEmpty())
        into.provider += (into.provider.isEmpty() ? QString() : QStringLiteral("+")) + from.provider;
    if (into.error.isEmpty())
        into.error = from.error;
}

// A record that knows neither a symbol nor a datasheet is a failure, also when read back from the
// cache; its error must never be empty.
const char* const kNothingFound = "no symbol or datasheet found";

} // namespace

MpnFetcher::MpnFetcher(QObject* parent)
    : QObject(parent)
    , cachePath(configDir() + QStringLiteral("/mpn_cache.json"))
    , symbolsDir(configDir() + QStringLiteral("/symbols"))
    , datasheetsDir(configDir() + QStringLiteral("/datasheets"))
    , octopart(new OctopartProvider(this))
    , cse(new CseProvider(this))
    , digikey(new DigikeyProvider(this))
    , webFetcher(new WebFetcher(this))
    , providerTimer(new QTimer(this))
{
    providerTimer->setSingleShot(true);
    connect(providerTimer, &QTimer::timeout, this, &MpnFetcher::onProviderTimeout);
    connect(webFetcher, &WebFetcher::downloadFinished, this, [this](int handle, bool, const QString&) {
        downloads.remove(handle);
        if (allDoneOwed)
            emitAllDoneWhenIdle();
    });
    for (IPartProvider* provider : std::initializer_list<IPartProvider*>{octopart, cse, digikey})
        connect(provider, &IPartProvider::finished, this, &MpnFetcher::onProviderFinished);
    connect(cse, &CseProvider::phaseChanged, this, &MpnFetcher::cseStatusChanged);
    loadCache();
}

MpnFetcher::~MpnFetcher() = default;

bool MpnFetcher::enqueue(const QString& mpn, const QString& csePartId, const QString& manufacturer)
{
    if (mpn.isEmpty() || queued.contains(mpn))
        return false;
    queued.insert(mpn);
    if (!csePartId.isEmpty())
        partIds.insert(mpn, csePartId);
    if (!manufacturer.isEmpty())
        manufacturers.insert(mpn, manufacturer);
    if (!noCache && cache.contains(mpn) && !manufacturers.contains(mpn) && !cache.value(mpn).manufacturer.isEmpty())
        manufacturers.insert(mpn, cache.value(mpn).manufacturer);
    if (noCache) {
        cache.remove(mpn);
        cacheStoredAt.remove(mpn);
    } else if (const std::optional<PartFetchResult> answer = cachedAnswer(mpn)) {
        const PartFetchResult cached = *answer;
        ++total;
        emit progress(done, total);
        QMetaObject::invokeMethod(
            this, [this, mpn, cached] { deliverCached(mpn, cached); }, Qt::QueuedConnection);
        return true;
    }
    queue.append(mpn);
    ++total;
    emit progress(done, total);
    if (currentMpn.isEmpty())
        startNext();
    return true;
}

QStringList MpnFetcher::pendingMpns() const
{
    QStringList pending;
    if (!currentMpn.isEmpty())
        pending.append(currentMpn);
    pending.append(queue);
    return pending;
}

void MpnFetcher::startNext()
{
    if (!currentMpn.isEmpty() || queue.isEmpty())
        return;
    currentMpn = queue.takeFirst();
    currentPartId = partIds.value(currentMpn);
    currentManufacturer = manufacturers.value(currentMpn);
    stage = 0;
    accumulated = PartFetchResult();
    accumulated.mpn = currentMpn;
    failuresAreAnswers = true;

    if (currentManufacturer.isEmpty() && currentPartId.isEmpty()) {
        emit mouserStatusChanged(QStringLiteral("Resolving manufacturer for %1...").arg(currentMpn));
        const MouserMpnLookup::Result lookup =
            MouserMpnLookup::lookupBlocking(currentMpn, mouserScrapeSettleMs(10000), 45000);
        emit mouserStatusChanged(QString());
        PartFetchResult record;
        record.mpn = currentMpn;
        if (!lookup.error.isEmpty()) {
            record.error = QStringLiteral("Mouser lookup failed: ") + lookup.error;
            finishCurrent(record);
            return;
        }
        if (lookup.candidates.size() >= 2) {
            emit mpnSkippedAmbiguous(currentMpn, lookup.candidates);
            record.error = QStringLiteral("Mouser ambiguous: %1 -- re-run with explicit manufacturer")
                               .arg(lookup.candidates.join(QStringLiteral(", ")));
            finishCurrent(record);
            return;
        }
        if (lookup.candidates.size() == 1) {
            currentManufacturer = lookup.candidates.first();
            manufacturers.insert(currentMpn, currentManufacturer);
        }
    }
    ask(octopart);
}

void MpnFetcher::deliverCached(const QString& mpn, const PartFetchResult& record)
{
    ++done;
    emit mpnFinished(mpn, record);
    emit progress(done, total);
    emitAllDoneWhenIdle();
}

void MpnFetcher::emitAllDoneWhenIdle()
{
    if (done >= total && currentMpn.isEmpty() && queue.isEmpty()) {
        // A command-line run reports once the files it names are on disk.
        if (!downloads.isEmpty()) {
            allDoneOwed = true;
            return;
        }
        allDoneOwed = false;
        emit allDone();
    }
}

void MpnFetcher::onProviderTimeout()
{
    if (currentMpn.isEmpty() || !asked)
        return;
    PartFetchResult silent;
    silent.mpn = currentMpn;
    silent.provider = asked->name();
    silent.error =
        QStringLiteral("%1: no answer within %2 s").arg(asked->name(), QString::number(providerTimeoutMs / 1000.0));
    onProviderFinished(silent);
}

void MpnFetcher::ask(IPartProvider* provider)
{
    asked = provider;
    providerTimer->start(providerTimeoutMs);
    // A provider that cannot even make its request answers nothing; the chain goes on without it.
    if (!provider->fetch(currentMpn)) {
        PartFetchResult refused;
        refused.mpn = currentMpn;
        refused.provider = provider->name();
        refused.error = QStringLiteral("%1: the request could not be made").arg(provider->name());
        onProviderFinished(refused);
    }
}

void MpnFetcher::onProviderFinished(const PartFetchResult& result)
{
    if (currentMpn.isEmpty() || result.mpn != currentMpn)
        return;
    // Only the provider asked last may move the chain on; a late answer of an abandoned one is dropped.
    if (asked && !result.provider.isEmpty() && result.provider != asked->name())
        return;
    providerTimer->stop();
    asked = nullptr;
    if (!result.error.isEmpty() && !result.notFound)
        failuresAreAnswers = false;
    mergeResult(accumulated, result);
    ++stage;
    if (!(accumulated.hasSymbol() && accumulated.hasDatasheet())) {
        if (stage == 1) {
            cse->csePartId = currentPartId;
            cse->manufacturer = currentManufacturer;
            cse->symbolsDir = symbolsDir;
            cse->datasheetsDir = datasheetsDir;
            ask(cse);
            return;
        }
        if (stage == 2) {
            ask(digikey);
            return;
        }
    }
    PartFetchResult record = accumulated;
    startDownloads(record);
    const bool found = record.hasSymbol() || record.hasDatasheet();
    if (found)
        record.error.clear();
    else if (record.error.isEmpty())
        record.error = QString::fromLatin1(kNothingFound);
    record.notFound = !found && failuresAreAnswers;
    if (record.manufacturer.isEmpty())
        record.manufacturer = currentManufacturer;
    // Only answers are kept: a failure a key, the network or a later try can mend is asked again.
    if (!noCache && (found || record.notFound)) {
        cache.insert(currentMpn, record);
        cacheStoredAt.insert(currentMpn, QDateTime::currentMSecsSinceEpoch());
        for (const QString& old : oldestKeysBeyond(cacheStoredAt, kMaxMpnCacheEntries)) {
            cache.remove(old);
            cacheStoredAt.remove(old);
        }
        saveCache();
    }
    finishCurrent(record);
}

void MpnFetcher::finishCurrent(const PartFetchResult& record)
{
    const QString mpn = currentMpn;
    currentMpn.clear();
    ++done;
    emit mpnFinished(mpn, record);
    emit progress(done, total);
    if (!queue.isEmpty())
        startNext();
    else
        emitAllDoneWhenIdle();
}

void MpnFetcher::startDownloads(const PartFetchResult& record)
{
    // The MPN names the file: made safe, so that it cannot leave its folder.
    const QString stem = safeFileStem(currentMpn);
    if (record.localSymbolPath.isEmpty() && !record.kicadSymUrl.isEmpty()) {
        QDir().mkpath(symbolsDir);
        const int handle =
            webFetcher->download(record.kicadSymUrl, symbolsDir + QLatin1Char('/') + fetchedSymbolFileName(currentMpn),
                                 ResponseKind::SymbolLibrary);
        if (handle >= 0)
            downloads.insert(handle);
    }
    if (record.localDatasheetPath.isEmpty() && !record.datasheetUrl.isEmpty()) {
        QDir().mkpath(datasheetsDir);
        const int handle =
            webFetcher->download(record.datasheetUrl, datasheetsDir + QLatin1Char('/') + stem + QStringLiteral(".pdf"),
                                 ResponseKind::Datasheet);
        if (handle >= 0)
            downloads.insert(handle);
    }
}

std::optional<PartFetchResult> MpnFetcher::cachedAnswer(const QString& mpn) const
{
    const auto it = cache.constFind(mpn);
    if (it == cache.constEnd())
        return std::nullopt;
    if (it->hasSymbol() || it->hasDatasheet())
        return *it;
    // An entry that knows nothing (say, only a manufacturer) answers nothing; a "not found"
    // answers only while it is young.
    const qint64 storedAt = cacheStoredAt.value(mpn);
    if (it->notFound && !it->error.isEmpty() && storedAt > 0 &&
        QDateTime::currentMSecsSinceEpoch() - storedAt < kNotFoundCacheMaxAgeMs)
        return *it;
    return std::nullopt;
}

void MpnFetcher::loadCache()
{
    cache.clear();
    cacheStoredAt.clear();
    QByteArray bytes;
    if (!QFileInfo::exists(cachePath) || !readInputFile(cachePath, &bytes, nullptr))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return;
    const QJsonObject root = doc.object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        const QJsonObject o = it.value().toObject();
        PartFetchResult r;
        r.mpn = it.key();
        r.datasheetUrl = QUrl(o.value(QStringLiteral("datasheet_url")).toString(), QUrl::TolerantMode);
        r.kicadSymUrl = QUrl(o.value(QStringLiteral("kicad_sym_url")).toString(), QUrl::TolerantMode);
        r.footprintUrl = QUrl(o.value(QStringLiteral("footprint_url")).toString(), QUrl::TolerantMode);
        r.localSymbolPath = o.value(QStringLiteral("local_symbol_path")).toString();
        r.localDatasheetPath = o.value(QStringLiteral("local_datasheet_path")).toString();
        r.provider = o.value(QStringLiteral("provider")).toString();
        r.manufacturer = o.value(QStringLiteral("manufacturer")).toString();
        r.notFound = o.value(QStringLiteral("not_found")).toBool();
        // A failure without that mark was written by an older version, which kept every failure.
        r.error = r.notFound ? o.value(QStringLiteral("error")).toString() : QString();
        const QJsonObject parametrics = o.value(QStringLiteral("parametrics")).toObject();
        for (auto p = parametrics.constBegin(); p != parametrics.constEnd(); ++p)
            r.parametrics.insert(p.key(), p.value().toString());
        cache.insert(r.mpn, r);
        cacheStoredAt.insert(r.mpn, qint64(o.value(QStringLiteral("stored_at")).toDouble()));
    }
    // A file grown beyond the bound (by hand, or by an older version) is cut on load.
    for (const QString& old : oldestKeysBeyond(cacheStoredAt, kMaxMpnCacheEntries)) {
        cache.remove(old);
        cacheStoredAt.remove(old);
    }
}

void MpnFetcher::saveCache() const
{
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    QJsonObject root;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        const PartFetchResult& r = it.value();
        QJsonObject o;
        o.insert(QStringLiteral("datasheet_url"), r.datasheetUrl.toString());
        o.insert(QStringLiteral("kicad_sym_url"), r.kicadSymUrl.toString());
        o.insert(QStringLiteral("footprint_url"), r.footprintUrl.toString());
        if (!r.localSymbolPath.isEmpty())
            o.insert(QStringLiteral("local_symbol_path"), r.localSymbolPath);
        if (!r.localDatasheetPath.isEmpty())
            o.insert(QStringLiteral("local_datasheet_path"), r.localDatasheetPath);
        o.insert(QStringLiteral("provider"), r.provider);
        if (!r.manufacturer.isEmpty())
            o.insert(QStringLiteral("manufacturer"), r.manufacturer);
        // A "not found" keeps its reason, so that a later cache hit still reports it.
        if (r.notFound) {
            o.insert(QStringLiteral("not_found"), true);
            o.insert(QStringLiteral("error"), r.error);
        }
        QJsonObject parametrics;
        for (auto p = r.parametrics.constBegin(); p != r.parametrics.constEnd(); ++p)
            parametrics.insert(p.key(), p.value());
        o.insert(QStringLiteral("parametrics"), parametrics);
        if (const qint64 at = cacheStoredAt.value(it.key()))
            o.insert(QStringLiteral("stored_at"), double(at));
        root.insert(it.key(), o);
    }
    // Too large: the oldest records go from the file (a quarter at a time); the newest stays.
    QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    QMap<QString, qint64> kept = cacheStoredAt;
    while (bytes.size() > kMaxMpnCacheBytes && root.size() > 1) {
        for (const QString& old : oldestKeysBeyond(kept, kept.size() - std::max<qsizetype>(kept.size() / 4, 1))) {
            root.remove(old);
            kept.remove(old);
        }
        bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    }
    QString error;
    if (!saveBytesAtomically(
            cachePath, bytes, [](SaveStep, const QString& reason) { return reason; }, &error))
        qWarning("[fetch] cannot write %s: %s", qPrintable(cachePath), qPrintable(error));
}
