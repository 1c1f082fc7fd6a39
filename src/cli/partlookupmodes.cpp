#include "partlookupmodes.h"

#include "fetch/configdir.h"
#include "fetch/csebundle.h"
#include "fetch/csempnscraper.h"
#include "fetch/epwfile.h"
#include "fetch/epwwatcher.h"
#include "fetch/fetchtrace.h"
#include "fetch/mousermpnlookup.h"
#include "fetch/mpnfetcher.h"
#include "fetch/secretsstore.h"
#include "model/inputfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <optional>

namespace {

// Standard output for each result and for the manufacturer lookup's outcome and the safety
// time-out; standard error for the failures: a result's error line and the mode's own (a path it
// cannot take, a file it could not write). Every line is flushed at once so that the lines
// interleave with the fetch subsystem's own trace lines.
struct ModeOutput
{
    QTextStream out{stdout};
    QTextStream err{stderr};

    void line(const QString& text) { out << text << '\n' << Qt::flush; }
    void failure(const QString& text) { err << text << '\n' << Qt::flush; }
};

QString orNone(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("(none)") : text;
}

// The error line of a result, on standard error; true when there was one.
bool reportError(ModeOutput& io, const QString& label, const QString& error)
{
    if (error.isEmpty())
        return false;
    io.failure(label + error);
    return true;
}

// Ends the event loop from the loop itself: a fetch can finish before the loop has started (a
// lookup that fails at once), and an exit requested then would be lost.
void endLoop(int status)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

// Ends the event loop with status 1 after `ms`, with the time-out line.
void armSafetyTimeout(QTimer& timer, ModeOutput& io, int* recorded, int ms, const QString& line)
{
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&io, recorded, line] {
        io.line(line);
        *recorded = 1;
        QCoreApplication::exit(1);
    });
    timer.start(ms);
}

int loopStatus(int loop, int recorded)
{
    return loop != 0 ? loop : recorded;
}

// The manufacturer that an earlier fetch of the MPN stored in "mpn_cache.json".
QString cachedManufacturer(const QString& mpn)
{
    const QString path = configDir() + QStringLiteral("/mpn_cache.json");
    QByteArray bytes;
    if (!QFileInfo::exists(path) || !readInputFile(path, &bytes, nullptr))
        return QString();
    return QJsonDocument::fromJson(bytes)
        .object()
        .value(mpn)
        .toObject()
        .value(QStringLiteral("manufacturer"))
        .toString();
}

// Resolves the manufacturer through Mouser; returns the mode's status when the run must end.
std::optional<int> lookUpManufacturer(ModeOutput& io, const QString& mpn, QString* manufacturer)
{
    io.line(QStringLiteral("Looking up manufacturer for ") + mpn + QStringLiteral(" via Mouser..."));
    const MouserMpnLookup::Result lookup = MouserMpnLookup::lookupBlocking(mpn, mouserScrapeSettleMs(10000), 45000);
    if (!lookup.error.isEmpty()) {
        io.line(QStringLiteral("fetch-cse-mpn: Mouser lookup failed: ") + lookup.error);
        return 1;
    }
    if (lookup.candidates.isEmpty()) {
        io.line(QStringLiteral("fetch-cse-mpn: Mouser returned no manufacturer for ") + mpn +
                QStringLiteral(" -- check spelling, or supply manufacturer explicitly via --fetch-cse-mpn <MPN> "
                               "<MFG>"));
        return 1;
    }
    if (lookup.candidates.size() > 1) {
        io.line(QStringLiteral("fetch-cse-mpn: Mouser ambiguous; candidates: ") +
                lookup.candidates.join(QStringLiteral(", ")) + QStringLiteral(" -- re-run with explicit manufacturer"));
        return 65;
    }
    *manufacturer = lookup.candidates.first();
    io.line(QStringLiteral("Mouser found manufacturer: ") + *manufacturer);
    return std::nullopt;
}

// Lines of one "--fetch-cse-mpn" result; true when it carries an error.
bool printCseMpnResult(ModeOutput& io, const QString& mpn, const PartFetchResult& result)
{
    io.line(QStringLiteral("fetch-cse-mpn: ") + mpn);
    io.line(QStringLiteral("  provider:     ") + result.provider);
    io.line(QStringLiteral("  local_symbol: ") + orNone(result.localSymbolPath));
    io.line(QStringLiteral("  local_sheet:  ") + orNone(result.localDatasheetPath));
    io.line(QStringLiteral("  parametrics:  %1").arg(result.parametrics.size()));
    return reportError(io, QStringLiteral("  error:        "), result.error);
}

bool printMpnResult(ModeOutput& io, const QString& mpn, const PartFetchResult& result)
{
    io.line(QStringLiteral("fetch-mpn: ") + mpn);
    io.line(QStringLiteral("  provider:    ") + result.provider);
    io.line(QStringLiteral("  datasheet:   ") + orNone(result.datasheetUrl.toString()));
    io.line(QStringLiteral("  kicad_sym:   ") + orNone(result.kicadSymUrl.toString()));
    io.line(QStringLiteral("  footprint:   ") + orNone(result.footprintUrl.toString()));
    io.line(QStringLiteral("  parametrics: %1").arg(result.parametrics.size()));
    return reportError(io, QStringLiteral("  error:       "), result.error);
}

bool printEpwResult(ModeOutput& io, const QString& epwPath, const QString& mpn, const QString& localSymbolPath,
                    const QString& error)
{
    io.line(QStringLiteral("fetch-cse-epw: epw=") + epwPath);
    io.line(QStringLiteral("  mpn:           ") + elidedForTrace(mpn));
    io.line(QStringLiteral("  local_symbol:  ") + orNone(localSymbolPath));
    return reportError(io, QStringLiteral("  error:         "), error);
}

// The whole mode ends within this; each fetch gets a little less, so that it ends by itself
// (with its EPW filed away) before the mode gives up on it.
constexpr int kEpwModeSafetyMs = 60000;
constexpr int kEpwFetchLimitMs = 55000;

} // namespace

int runFetchCseMpn(const QString& mpn, const QString& givenManufacturer, bool noCache)
{
    ModeOutput io;
    const QString helper = ensureWebEngineProcessPath();
    if (helper.isEmpty())
        io.line(QStringLiteral("fetch-cse-mpn: WARN QtWebEngineProcess not found in known locations (looked in "
                               "/usr/lib/qt6/libexec, /usr/lib/x86_64-linux-gnu/qt6/libexec, /usr/libexec/qt6, "
                               "/opt/qt6/libexec). If the load fails, install qt6-webengine."));
    else
        io.line(QStringLiteral("fetch-cse-mpn: QtWebEngineProcess=") + helper);

    QString manufacturer = givenManufacturer;
    if (manufacturer.isEmpty() && !noCache) {
        manufacturer = cachedManufacturer(mpn);
        if (!manufacturer.isEmpty())
            io.line(QStringLiteral("Cache hit: manufacturer '") + manufacturer + QStringLiteral("' for ") + mpn +
                    QStringLiteral(" (skipping Mouser)"));
    }
    if (manufacturer.isEmpty()) {
        if (const std::optional<int> status = lookUpManufacturer(io, mpn, &manufacturer))
            return *status;
    }
    io.line(QStringLiteral("fetch-cse-mpn: mpn=") + mpn + QStringLiteral("  mfg=") + manufacturer);

    int recorded = 0;
    int loop = 0;
    {
        QTimer safety;
        MpnFetcher fetcher;
        fetcher.noCache = noCache;
        if (noCache)
            io.line(QStringLiteral("fetch-cse-mpn: --no-cache active (cache bypassed)"));
        QObject::connect(&fetcher, &MpnFetcher::mpnFinished, [&](const QString& m, const PartFetchResult& result) {
            if (printCseMpnResult(io, m, result))
                recorded = 1;
        });
        QObject::connect(&fetcher, &MpnFetcher::allDone, [] { endLoop(0); });
        armSafetyTimeout(safety, io, &recorded, 240000, QStringLiteral("fetch-cse-mpn: safety timeout (240s) reached"));
        fetcher.enqueue(mpn, QString(), manufacturer);
        loop = QCoreApplication::exec();
    }
    return loopStatus(loop, recorded);
}

int runFetchMpn(const QString& mpn, const QString& csePartId, bool noCache)
{
    ModeOutput io;
    int recorded = 0;
    int loop = 0;
    {
        QTimer safety;
        MpnFetcher fetcher;
        fetcher.noCache = noCache;
        QObject::connect(&fetcher, &MpnFetcher::mpnFinished, [&](const QString& m, const PartFetchResult& result) {
            if (printMpnResult(io, m, result))
                recorded = 1;
        });
        QObject::connect(&fetcher, &MpnFetcher::allDone, [] { endLoop(0); });
        if (!csePartId.isEmpty())
            io.line(QStringLiteral("fetch-mpn: CSE partID supplied: ") + csePartId);
        fetcher.enqueue(mpn, csePartId);
        armSafetyTimeout(safety, io, &recorded, 240000, QStringLiteral("fetch-mpn: safety timeout (240s) reached"));
        loop = QCoreApplication::exec();
    }
    return loopStatus(loop, recorded);
}

int runFetchCseEpw(const QString& epwPath)
{
    ModeOutput io;
    io.line(QStringLiteral("fetch-cse-epw: path=") + epwPath);
    const EpwLoad loaded = loadEpw(epwPath);
    if (const std::optional<EpwRecord>& record = loaded.record)
        io.line(QStringLiteral("  parsed partID=") + record->partId + QStringLiteral("  mpn=") +
                orNone(elidedForTrace(record->mpn)) + QStringLiteral("  mna=") + orNone(elidedForTrace(record->mna)) +
                QStringLiteral("  pna=") + orNone(elidedForTrace(record->pna)));
    else
        io.line(QStringLiteral("  pre-parse: FAILED (") + loaded.error + QLatin1Char(')'));

    // Nothing to fetch and nothing to file away: a folder, a device, a FIFO or a link is never
    // moved. A regular file from anywhere is fetched and filed into the inbox's folders.
    const QFileInfo info(epwPath);
    if (!info.exists() && !info.isSymLink()) {
        io.failure(QStringLiteral("fetch-cse-epw: ") + epwPath + QStringLiteral(" does not exist"));
        return 1;
    }
    if (!isPlainEpwFile(epwPath)) {
        io.failure(QStringLiteral("fetch-cse-epw: ") + epwPath + QStringLiteral(" is not a regular file"));
        return 1;
    }

    const QString config = configDir();
    QString inbox = secretValue(QStringLiteral("cse_epw_inbox")).trimmed();
    if (inbox.isEmpty())
        inbox = config + QStringLiteral("/epw_inbox");

    int recorded = 0;
    int loop = 0;
    {
        QTimer safety;
        EpwWatcher watcher;
        watcher.setFetchTimeLimitMs(kEpwFetchLimitMs);
        watcher.setSymbolsDir(config + QStringLiteral("/symbols"));
        watcher.setDatasheetsDir(config + QStringLiteral("/datasheets"));
        watcher.setInboxDir(inbox);
        QObject::connect(&watcher, &EpwWatcher::epwFinished,
                         [&](const QString& path, const QString& mpn, const QString& symbol, const QString& failure,
                             const QStringList& writeErrors) {
                             if (printEpwResult(io, path, mpn, symbol, failure))
                                 recorded = 1;
                             // A part fetched but not stored is a failed save.
                             for (const QString& writeError : writeErrors)
                                 io.failure(QStringLiteral("  write failed:  ") + writeError);
                             if (!writeErrors.isEmpty() && recorded == 0)
                                 recorded = 3;
                             endLoop(recorded);
                         });
        watcher.processFile(epwPath, loaded);
        armSafetyTimeout(safety, io, &recorded, kEpwModeSafetyMs,
                         QStringLiteral("fetch-cse-epw: safety timeout (60s) reached"));
        loop = QCoreApplication::exec();
    }
    return loopStatus(loop, recorded);
}
