#include "fetch/mpnfetcher.h"

#include "fetch/configdir.h"
#include "fetch/cseprovider.h"
#include "fetch/digikeyprovider.h"
#include "fetch/mousermpnlookup.h"
#include "fetch/octopartprovider.h"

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

} // namespace

MpnFetcher::MpnFetcher(QObject* parent)
    : QObject(parent)
    , symbolsDir(configDir() + QStringLiteral("/symbols"))
    , datasheetsDir(configDir() + QStringLiteral("/datasheets"))
    , octopart(new OctopartProvider(this))
    , cse(new CseProvider(this))
    , digikey(new DigikeyProvider(this))
{
    for (IPartProvider* provider : std::initializer_list<IPartProvider*>{octopart, cse, digikey})
        connect(provider, &IPartProvider::finished, this, &MpnFetcher::onProviderFinished);
    connect(cse, &CseProvider::phaseChanged, this, &MpnFetcher::cseStatusChanged);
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

void MpnFetcher::noteCseStatus(const QString& status)
{
    emit cseStatusChanged(status);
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

void MpnFetcher::ask(IPartProvider* provider)
{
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
    if (record.hasSymbol() || record.hasDatasheet())
        record.error.clear();
    if (record.manufacturer.isEmpty())
        record.manufacturer = currentManufacturer;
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
    else if (done >= total)
        emit allDone();
}
