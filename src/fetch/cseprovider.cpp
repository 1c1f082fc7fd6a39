/*
 * Runs one part fetch as a chain of steps that share a Job: settle the part id, download the ZIP,
 * unpack and check it on a worker thread, then write the chosen files. A step that fails posts the
 * failed result itself and returns false, so fetch() only has to leave. Two members are watched
 * between the steps, the cancel request and the deadline, and both are set afresh when a fetch
 * starts. Files reach the library folders only after the last of these checks, so a cancelled or
 * late fetch leaves those folders as they were.
 */
#include "fetch/cseprovider.h"

#include "fetch/configdir.h"
#include "fetch/csebundle.h"
#include "fetch/csempnscraper.h"
#include "fetch/epwfile.h"
#include "fetch/fetchtrace.h"
#include "fetch/httpclient.h"
#include "fetch/responselimits.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "model/atomicwrite.h"
#include "model/outofmemory.h"
#include "model/temporaryfolders.h"
#include "model/zipreader.h"
#include "symbols/symbolreader.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

const QLatin1String kTrace("  [CSE] ");
const QLatin1String kSymbolFolderPrefix("cse_sym_");
const QLatin1String kSymbolFileName("bundle.kicad_sym");

// On failure `writeErrors` gets "<path>: <cause>".
bool writeFile(const QString& folder, const QString& fileName, const QByteArray& bytes, QString* absolutePath,
               QStringList* writeErrors)
{
    // The absolute path is set only after a successful save, so a local path still empty in the
    // result means that this fetch did not write that file.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    QString error;
    if (!saveBinaryAtomically(
            path, bytes, [](SaveStep, const QString& reason) { return reason; }, &error)) {
        writeErrors->append(path + QStringLiteral(": ") + error);
        return false;
    }
    *absolutePath = QFileInfo(path).absoluteFilePath();
    return true;
}

// Parses the bundle's symbol library from a private temporary folder; empty on success, else
// the reason for rejecting the bundle.
QString validateSymbolLibrary(const QByteArray& bytes, bool* buffered)
{
    *buffered = false;
    QTemporaryDir dir(privateTemporaryFolderTemplate(kSymbolFolderPrefix));
    // This return and the next give an empty text, as success does, but leave `buffered` false.
    // The caller must therefore look at `buffered` before it reads the text as a verdict on the
    // library.
    if (!dir.isValid())
        return QString();
    const QString path = dir.filePath(kSymbolFileName);
    if (!saveBinaryAtomically(
            path, bytes, [](SaveStep, const QString& reason) { return reason; }, nullptr))
        return QString();
    *buffered = true;
    SymbolMap symbols;
    QString error;
    // A file that parses but holds no symbols is rejected as well; the parser may then have no
    // error to give, which is why the empty text gets its own message below.
    if (parseSymbolLibraryFile(path, symbols, &error) && !symbols.isEmpty())
        return QString();
    if (error.isEmpty())
        return QStringLiteral("extracted .kicad_sym did not parse (no symbols)");
    return QStringLiteral("extracted .kicad_sym did not parse: %1").arg(error);
}

} // namespace

// The prefix and the file name are the ones validateSymbolLibrary uses for its folder. Both sides
// must change together, or folders left behind would no longer be recognised.
int CseProvider::removeLeftoverSymbolFolders()
{
    // The file itself, or the checked writer's temporary beside it.
    return removeLeftoverTemporaryFolders(kSymbolFolderPrefix,
                                          {kSymbolFileName, kSymbolFileName + QStringLiteral(".*")});
}

CseProvider::CseProvider(QObject* parent)
    : IPartProvider(parent)
{ }

QString CseProvider::name() const
{
    return QStringLiteral("CSE");
}

// The way out shared by fail() and endIfCancelled(). It clears the phase text before it posts the
// result, and leaves any ".epw" file alone; filing that away is the business of fail().
void CseProvider::postFailure(const QString& mpn, const QString& message)
{
    emit phaseChanged(QString());
    PartFetchResult result;
    result.mpn = mpn;
    result.provider = name();
    result.error = message;
    postFinished(result);
}

CseProvider::Download CseProvider::download(const Job& job)
{
    QUrl url = serviceUrl(FetchService::Cse, QStringLiteral("/ga/model.php"));
    url.setQuery(QStringLiteral("partID=%1").arg(job.partId));
    fetchTrace(kTrace + QStringLiteral("GET ") + url.toString() +
               QStringLiteral("  (Authorization: Basic <redacted>)"));
    emit phaseChanged(QStringLiteral("Downloading %1...").arg(job.mpn));
    // A slot connected to phaseChanged may have called cancel() just now. The blank Download is
    // never judged, because fetch() asks endIfCancelled() before checkDownload().
    if (cancelRequest.requested())
        return Download();

    // The account travels in the Authorization header of this request, and redirects are followed
    // within the same origin only; a refused one comes back as refusedRedirect and is turned into
    // a failure below.
    HttpRequest request = httpRequest(url, ResponseKind::ZipBundle, HttpRedirects::SameOriginOnly);
    request.headers = {
        {"Authorization", "Basic " + (job.user.toUtf8() + ':' + job.password.toUtf8()).toBase64()},
        {"User-Agent", fetchUserAgent(QStringLiteral("Sprint16")).toUtf8()},
    };

    // The time limit is the fetch's deadline when that comes first, so that a download cut by it
    // is reported as such.
    const int limitMs = int(std::max<qint64>(1, std::min<qint64>(remainingMs() + 1, downloadTimeoutMs)));
    const HttpReply reply = HttpClient().exchange(request, limitMs, &cancelRequest);
    Download d;
    d.status = reply.status;
    d.networkFailed = reply.failed;
    d.body = reply.body;
    d.errorText = reply.errorText;
    d.contentType = reply.contentType;
    // An oversized reply or a refused redirect may carry an ordinary status such as 200. Setting
    // it to 0 together with networkFailed leads checkDownload() to its "no status" branch, which
    // shows this text.
    if (reply.overCap || reply.refusedRedirect) {
        d.status = 0;
        d.networkFailed = true;
        d.errorText = httpFailureText(reply, ResponseKind::ZipBundle);
    }
    fetchTrace(kTrace + QStringLiteral("HTTP status=%1  bytes=%2  content-type=").arg(d.status).arg(d.body.size()) +
               QString::fromUtf8(d.contentType));
    return d;
}

qint64 CseProvider::remainingMs() const
{
    // remainingTime() gives -1 for a deadline that never expires, which the callers would take for
    // no time left; the largest int stands for "no limit" instead.
    return deadline.isForever() ? std::numeric_limits<int>::max() : std::max<qint64>(deadline.remainingTime(), 0);
}

bool CseProvider::outOfTime(const Job& job)
{
    // A deadline set to Forever never expires, so a fetch without a time limit passes here each
    // time. With a limit of 30000 ms the text says "30 s".
    if (!deadline.hasExpired())
        return false;
    const QString message = QStringLiteral("CSE fetch took longer than its %1 s limit").arg(timeLimitMs / 1000.0);
    fail(job, message, message, message);
    return true;
}

void CseProvider::fail(const Job& job, const QString& trace, const QString& noteReason, const QString& message)
{
    if (!trace.isEmpty())
        fetchTrace(kTrace + trace);
    // An empty note reason means the ".epw" file is not to blame and stays where it is, as when
    // the scraper finds no id. Otherwise the note is written for the moved file, or for the
    // original path when the move gave no new one.
    if (!noteReason.isEmpty() && isPlainEpwFile(job.epwPath)) {
        const QString moved = archiveEpw(job.epwPath, inboxDir, QStringLiteral("failed"));
        writeFailureNote(moved.isEmpty() ? job.epwPath : moved, noteReason);
    }
    postFailure(job.mpn, message);
}

bool CseProvider::readEpw(Job& job)
{
    // No ".epw" file is no failure: the id given by the caller, or later the scraper, is used
    // instead.
    if (job.epwPath.isEmpty())
        return true;
    // A reading handed over by the caller is used as it is, and the file is not read a second
    // time.
    const EpwLoad load = job.epwLoaded ? *job.epwLoaded : loadEpw(job.epwPath);
    const std::optional<EpwRecord>& record = load.record;
    const QString& error = load.error;
    if (!record) {
        fail(job, QStringLiteral("EPW parse failed (") + job.epwPath + QStringLiteral("): ") + error, error,
             QStringLiteral("CSE EPW parse failed: %1").arg(error));
        return false;
    }
    // The id from the file replaces the one the caller set, and findPartId() then skips the
    // scraper unless the id is empty.
    job.partId = record->partId;
    job.epwMpn = record->mpn;
    QString line = QStringLiteral("parsed EPW ") + job.epwPath + QStringLiteral("  partID=") + job.partId;
    if (!record->mpn.isEmpty())
        line += QStringLiteral("  mpn=") + elidedForTrace(record->mpn);
    if (!record->mna.isEmpty())
        line += QStringLiteral("  mna=") + elidedForTrace(record->mna);
    fetchTrace(kTrace + line);
    return true;
}

bool CseProvider::readCredentials(Job& job)
{
    // Read before the part id is looked for, so that no scraper run is spent on a fetch that could
    // not log in for the download. Both values must be present.
    job.user = secretValue(QStringLiteral("cse_username"));
    job.password = secretValue(QStringLiteral("cse_password"));
    if (!job.user.isEmpty() && !job.password.isEmpty())
        return true;
    fail(job, QStringLiteral("credentials not set (cse_username / cse_password); skipping"),
         QStringLiteral("CSE credentials not set"), QStringLiteral("CSE credentials not set"));
    return false;
}

bool CseProvider::findPartId(Job& job)
{
    // The scraper needs a manufacturer. Without one, and without a known id, the step falls
    // through to the failure at the end.
    if (job.partId.isEmpty() && !job.manufacturer.isEmpty()) {
        const int settle = cseScrapeSettleMs();
        fetchTrace(kTrace + QStringLiteral("resolving partID via embedded WebEngine scraper (mpn=") + job.mpn +
                   QStringLiteral("  mfg=") + job.manufacturer + QStringLiteral("  settle_ms=%1)").arg(settle));
        emit phaseChanged(QStringLiteral("Resolving %1...").arg(job.mpn));
        QString error;
        // The scraper gets what is left of the fetch's time, held between 1 ms and 60000 ms: 90000
        // ms left gives 60000, 0 left gives 1. It blocks here until it has an answer or gives up.
        const std::optional<QString> found =
            CseMpnScraper::resolveBlocking(job.mpn, job.manufacturer, settle,
                                           int(std::clamp<qint64>(remainingMs(), 1, 60000)), &error, &cancelRequest);
        // Asked before the answer is looked at, because a scraper stopped by cancel() may come
        // back without an id and would then be reported as a scraper failure.
        if (endIfCancelled(job))
            return false;
        if (!found || found->isEmpty()) {
            fail(job, QStringLiteral("scraper failed: ") + error, QString(),
                 QStringLiteral("no CSE EPW/partID for %1 (scraper: %2)").arg(job.mpn, error));
            return false;
        }
        job.partId = *found;
        fetchTrace(kTrace + QStringLiteral("scraper returned partID=") + job.partId);
    }
    if (!job.partId.isEmpty())
        return true;
    fail(job,
         QStringLiteral("no CSE EPW/partID for ") + job.mpn +
             QStringLiteral(" (drop a .epw into the inbox or set cse_part_id); skipping"),
         QString(), QStringLiteral("no CSE EPW/partID for %1").arg(job.mpn));
    return false;
}

bool CseProvider::checkDownload(const Job& job, const Download& d)
{
    // The order of the branches decides which text is shown. 401 comes first to name the
    // credentials, and a status of 400 or more comes before the general network failure, so that a
    // 404 is reported by its number even when networkFailed is set too.
    if (d.status == 401) {
        fail(job, QStringLiteral("HTTP 401 unauthorised -- bad cse_username / cse_password"),
             QStringLiteral("HTTP 401: bad CSE credentials"), QStringLiteral("CSE HTTP 401: bad credentials"));
    } else if (d.networkFailed && d.status == 0) {
        fail(job, QStringLiteral("HTTP error (no status): ") + d.errorText,
             QStringLiteral("HTTP error: %1").arg(d.errorText),
             QStringLiteral("CSE fetch failed: %1").arg(d.errorText));
    } else if (d.status >= 400) {
        // Only the first 120 bytes of the body go into the trace; the note and the result carry
        // the status alone.
        fail(job, QStringLiteral("HTTP %1 body snippet: ").arg(d.status) + QString::fromUtf8(d.body.left(120)),
             QStringLiteral("HTTP %1").arg(d.status), QStringLiteral("CSE HTTP %1").arg(d.status));
    } else if (d.networkFailed) {
        fail(job, QStringLiteral("HTTP error (status %1): ").arg(d.status) + d.errorText,
             QStringLiteral("HTTP error: %1").arg(d.errorText),
             QStringLiteral("CSE fetch failed: %1").arg(d.errorText));
    } else if (d.body.isEmpty()) {
        fail(job, QStringLiteral("empty response body; skipping"), QStringLiteral("empty response body"),
             QStringLiteral("CSE returned empty body"));
    } else if (!d.body.startsWith("PK") || !d.contentType.contains("zip")) {
        const QString message = QStringLiteral("CSE response is not a ZIP (content-type=%1, %2 bytes). CSE T&Cs may "
                                               "need re-acceptance -- log into %3 in your browser, click any part, "
                                               "accept the current terms once, then retry.")
                                    .arg(QString::fromUtf8(d.contentType))
                                    .arg(d.body.size())
                                    .arg(serviceHostName(FetchService::Cse));
        fail(job, message, message, message);
    } else {
        return true;
    }
    return false;
}

CseProvider::Bundle CseProvider::readBundle(const QByteArray& body, const std::atomic_bool& stop,
                                            const QDeadlineTimer& deadline)
{
    Bundle bundle;
    // Fills in the three texts that unpack() later hands to fail(). The message must not be empty,
    // since it alone marks the bundle as rejected.
    const auto reject = [&bundle](const QString& trace, const QString& note, const QString& message) {
        bundle.failTrace = trace;
        bundle.failNote = note;
        bundle.failMessage = message;
        return bundle;
    };
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(body);
    ZipReader reader(std::move(buffer));
    if (!reader.ok())
        return reject(QStringLiteral("ZIP could not be opened; skipping"), QStringLiteral("ZIP unreadable"),
                      QStringLiteral("CSE: ZIP unreadable"));
    QStringList pdfs;
    // Sorted names, so that a bundle with several candidates gives the same choice every time.
    for (const QString& entry : reader.entryNames()) {
        // Lower case serves only the comparison of the ending; the entry keeps its own spelling,
        // which is needed to read it. With "a/X1.kicad_sym" and "b/X1.kicad_sym" the first one is
        // taken, while all PDFs are collected for a choice later.
        const QString lower = entry.toLower();
        if (bundle.symbolEntry.isEmpty() && lower.endsWith(QLatin1String(".kicad_sym")))
            bundle.symbolEntry = entry;
        if (lower.endsWith(QLatin1String(".pdf")))
            pdfs.append(entry);
        if (bundle.footprintEntry.isEmpty() && lower.endsWith(QLatin1String(".kicad_mod")))
            bundle.footprintEntry = entry;
    }
    // A stopped worker returns a half-filled bundle without a failure text. That is no success:
    // unpack() ends the fetch by the cancel or the deadline before it looks at the bundle.
    if (stop)
        return bundle;
    if (bundle.symbolEntry.isEmpty())
        return reject(QStringLiteral("no .kicad_sym in ZIP; skipping"), QStringLiteral("ZIP had no .kicad_sym"),
                      QStringLiteral("CSE: ZIP had no .kicad_sym"));
    // Every entry is inflated within its cap and what is left of the bundle's budget; the
    // symbol first: a bundle whose symbol is refused is not worth inflating its PDFs for.
    qint64 budget = kBundleInflateBudget;
    QString readError;
    bundle.symbolBytes =
        readZipEntryWithin(reader, bundle.symbolEntry, ResponseKind::SymbolLibrary, &budget, &readError);
    if (bundle.symbolBytes.isEmpty())
        return reject(QStringLiteral("failed to extract ") + bundle.symbolEntry + QStringLiteral(": ") + readError +
                          QStringLiteral("; skipping"),
                      QStringLiteral("extract failed: %1").arg(readError),
                      QStringLiteral("CSE: extract failed: %1").arg(readError));
    if (stop)
        return bundle;
    bool buffered = false;
    const QString rejection = validateSymbolLibrary(bundle.symbolBytes, &buffered);
    // Must come before the test of the rejection text, which is empty too when the library could
    // not be put into a file and so was not parsed at all.
    if (!buffered)
        return reject(QString(), QStringLiteral("could not buffer symbol to temp"),
                      QStringLiteral("CSE: could not buffer symbol to temp"));
    if (!rejection.isEmpty())
        return reject(rejection + QStringLiteral("; rejecting, NOT writing to library"), rejection, rejection);
    // The deadline is read directly here, as the choice of a datasheet may inflate several PDFs
    // and `stop` is set only once the waiting thread has woken up.
    if (stop || deadline.hasExpired())
        return bundle;
    bundle.datasheetEntry = chooseDatasheetPdf(reader, pdfs, &bundle.datasheetBytes, &budget, deadline);
    if (pdfs.size() > 1)
        fetchTrace(kTrace + QStringLiteral("%1 PDFs in bundle; chose datasheet '").arg(pdfs.size()) +
                   bundle.datasheetEntry + QLatin1Char('\''));
    // An entry name without bytes means the datasheet was found but not taken. This is only
    // traced: the symbol is the one file a bundle cannot do without.
    if (!bundle.datasheetEntry.isEmpty() && bundle.datasheetBytes.isEmpty())
        fetchTrace(kTrace + QStringLiteral("datasheet '") + bundle.datasheetEntry +
                   QStringLiteral("' not taken: over the %1 limit for a datasheet, or the bundle's %2 in all")
                       .arg(byteLimitText(responseCap(ResponseKind::Datasheet)), byteLimitText(kBundleInflateBudget)));
    // A footprint that is absent or cannot be read does not reject the bundle either; its bytes
    // stay empty and writeOutputs() passes over it.
    if (!bundle.footprintEntry.isEmpty() && !stop) {
        bundle.footprintBytes =
            readZipEntryWithin(reader, bundle.footprintEntry, ResponseKind::Footprint, &budget, &readError);
        if (bundle.footprintBytes.isEmpty() && !readError.isEmpty())
            fetchTrace(kTrace + QStringLiteral("footprint not taken: ") + readError);
    }
    return bundle;
}

bool CseProvider::unpack(const Job& job, const QByteArray& body, Bundle* bundle)
{
    emit phaseChanged(QStringLiteral("Unpacking %1...").arg(job.mpn));
    if (endIfCancelled(job))
        return false;
    // The worker touches only this shared record, never the provider.
    struct Work
    {
        QByteArray body;
        // Atomic because the fetching thread sets it while the worker is reading it.
        std::atomic_bool stop = false;
        Bundle bundle;
    };
    auto work = std::make_shared<Work>();
    work->body = body;
    // A copy for the worker, so that it does not reach into the provider for the member.
    const QDeadlineTimer until = deadline;
    std::unique_ptr<QThread> thread(QThread::create([work, until] {
        // Running out of memory must be dealt with inside the thread function, as an exception
        // that leaves it would end the program. The half-made bundle is dropped and only the
        // message is set; with no note reason, fail() leaves an ".epw" file in place for another
        // try.
        if (ranOutOfMemory([&] { work->bundle = readBundle(work->body, work->stop, until); })) {
            work->bundle = Bundle();
            work->bundle.failMessage = outOfMemoryMessage();
        }
    }));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // Connected before the thread starts. The signal comes from the worker's thread and is queued
    // for this one, so a worker that finishes before exec() still ends the loop.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    connect(&cancelRequest, &FetchCancel::stopRequested, &loop, &QEventLoop::quit);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    thread->start();
    // quit() has no effect on a loop that is not running yet, so a request made before this point
    // must skip the loop, or it would go unnoticed until the worker or the timer ended it.
    if (!cancelRequest.requested()) {
        // The timer takes an int above zero here: no time left gives 1 ms, and no limit gives the
        // largest int, about 24 days.
        limit.start(int(std::max<qint64>(1, std::min<qint64>(remainingMs(), std::numeric_limits<int>::max()))));
        loop.exec();
    }
    // A cancel or the time limit stops the worker between entries (the entry in hand, within its
    // cap, is read to its end).
    work->stop = cancelRequest.requested() || deadline.hasExpired();
    // The worker must have ended before its bundle is read and before the QThread is destroyed,
    // which is not allowed while it runs. After a stop this may block for as long as the entry in
    // hand takes.
    thread->wait();
    // Comes before the bundle is used, because a stopped worker may have left it incomplete with
    // no failure text.
    if (endIfCancelled(job) || outOfTime(job))
        return false;
    *bundle = work->bundle;
    if (!bundle->failMessage.isEmpty()) {
        fail(job, bundle->failTrace, bundle->failNote, bundle->failMessage);
        return false;
    }
    return true;
}

// Each of the three files is written on its own: one that fails adds to writeErrors and the others
// are still tried. Nothing in here ends the fetch; fetch() reads writeErrors afterwards to decide
// where the ".epw" file goes.
PartFetchResult CseProvider::writeOutputs(const Job& job, const Bundle& bundle)
{
    PartFetchResult result;
    result.mpn = job.mpn;
    result.provider = name();
    result.parametrics.insert(QStringLiteral("cse_part_id"), job.partId);
    if (!job.epwMpn.isEmpty())
        result.parametrics.insert(QStringLiteral("cse_epw_mpn"), job.epwMpn);

    // Names from outside (the MPN, the bundle's entries) are made safe before they name files.
    const QString mpnStem = safeFileStem(job.mpn);
    if (!symbolsDir.isEmpty()) {
        const QString fileName = fetchedSymbolFileName(job.symbolStem.isEmpty() ? job.mpn : job.symbolStem);
        if (writeFile(symbolsDir, fileName, bundle.symbolBytes, &result.localSymbolPath, &result.writeErrors))
            fetchTrace(kTrace + QStringLiteral("wrote validated symbol -> ") + result.localSymbolPath);
        else
            fetchTrace(kTrace + QStringLiteral("could not write symbol to ") + symbolsDir + QLatin1Char('/') +
                       fileName);
    }
    if (!bundle.datasheetEntry.isEmpty() && !datasheetsDir.isEmpty()) {
        const QByteArray& pdf = bundle.datasheetBytes;
        if (!pdf.isEmpty() &&
            writeFile(datasheetsDir, mpnStem + QStringLiteral(".pdf"), pdf, &result.localDatasheetPath,
                      &result.writeErrors))
            fetchTrace(kTrace + QStringLiteral("wrote datasheet -> ") + result.localDatasheetPath);
    }
    if (!bundle.footprintEntry.isEmpty() && !footprintsDir.isEmpty()) {
        const QByteArray& footprint = bundle.footprintBytes;
        if (!footprint.isEmpty()) {
            // completeBaseName() cuts at the last dot only, so "SOT.23.kicad_mod" gives "SOT.23".
            // When nothing usable is left of the name, the stem made from the MPN takes its place.
            QString stem = safeFileStem(QFileInfo(zipEntryBaseName(bundle.footprintEntry)).completeBaseName());
            if (stem.isEmpty())
                stem = mpnStem;
            const QString fileName = stem + QStringLiteral(".kicad_mod");
            if (writeFile(footprintsDir, fileName, footprint, &result.localFootprintPath, &result.writeErrors)) {
                // The library id is set only once the file is written, so the result does not
                // refer to a footprint that failed to save.
                result.footprintLibId = QStringLiteral("footprints:") + stem;
                result.parametrics.insert(QStringLiteral("cse_footprint_stem"), stem);
                fetchTrace(kTrace + QStringLiteral("wrote footprint -> ") + result.localFootprintPath +
                           QStringLiteral("  (stem=") + stem + QLatin1Char(')'));
            } else {
                fetchTrace(kTrace + QStringLiteral("could not write footprint to ") + footprintsDir + QLatin1Char('/') +
                           fileName);
            }
        }
    }
    return result;
}

void CseProvider::cancel()
{
    // `fetching` is true only while fetch() is on the stack. The call just leaves a request; the
    // running step notices it and posts the result.
    if (fetching)
        cancelRequest.request();
}

bool CseProvider::endIfCancelled(const Job& job)
{
    // Goes through postFailure() rather than fail(), since fail() with a note reason would file
    // the ".epw" file among the failures.
    if (!cancelRequest.requested())
        return false;
    // Nothing was written yet, and an ".epw" file stays for the next try.
    fetchTrace(kTrace + QStringLiteral("cancelled; nothing written"));
    postFailure(job.mpn, QStringLiteral("cancelled"));
    return true;
}

bool CseProvider::fetch(const QString& mpn)
{
    if (fetching)
        return false;
    // Sets the flag back on every return below, however the fetch ends.
    const QScopedValueRollback<bool> running(fetching, true);
    cancelRequest.reset();
    Job job;
    job.mpn = mpn;
    job.partId = csePartId;
    job.epwPath = epwPath;
    job.manufacturer = manufacturer;
    job.symbolStem = symbolStem;
    job.epwLoaded = std::move(epwLoaded);
    csePartId.clear();
    epwPath.clear();
    // Moving from an optional leaves it holding a value, so it must be reset, or the next fetch
    // would take the emptied reading for a real one.
    epwLoaded.reset();
    manufacturer.clear();
    symbolStem.clear();
    // The time starts to count here, so the scraper, the download and the unpacking share one
    // limit. A limit of 0 or less means none.
    deadline = timeLimitMs > 0 ? QDeadlineTimer(timeLimitMs) : QDeadlineTimer(QDeadlineTimer::Forever);

    // The part id comes from the ".epw" file, else from the caller, else from the scraper.
    if (!readEpw(job) || !readCredentials(job) || !findPartId(job) || outOfTime(job))
        return true;
    const Download d = download(job);
    // Cancel and time limit are asked first, because a download cut short by either would look
    // like a network error to checkDownload().
    if (endIfCancelled(job) || outOfTime(job) || !checkDownload(job, d))
        return true;
    Bundle bundle;
    if (!unpack(job, d.body, &bundle))
        return true;

    // No cancel or time check follows from here on: once writing has begun, the files, the filing
    // of the ".epw" file and the result are all carried through.
    PartFetchResult result = writeOutputs(job, bundle);
    // One failed file is enough, even if the symbol was saved. The result still goes out below
    // with the paths that were written and the list of errors.
    if (!job.epwPath.isEmpty() && !result.writeErrors.isEmpty()) {
        // The part was not stored: the file is kept among the failures, with the reason, for a
        // later try.
        const QString moved = archiveEpw(job.epwPath, inboxDir, QStringLiteral("failed"));
        if (!moved.isEmpty()) {
            fetchTrace(kTrace + QStringLiteral("moved EPW -> ") + moved);
            writeFailureNote(moved, result.writeErrors.join(QStringLiteral("; ")));
        }
    } else if (!job.epwPath.isEmpty()) {
        const QString moved = archiveEpw(job.epwPath, inboxDir, QStringLiteral("processed"));
        if (!moved.isEmpty()) {
            fetchTrace(kTrace + QStringLiteral("moved consumed EPW -> ") + moved);
        } else if (!inboxDir.isEmpty()) {
            // Filed among the failures with the reason, so that no consumed file is left where it
            // would be taken again.
            const QString reason =
                job.epwPath + QStringLiteral(": could not be moved to ") + inboxDir + QStringLiteral("/processed");
            const QString failed = archiveEpw(job.epwPath, inboxDir, QStringLiteral("failed"));
            if (!failed.isEmpty()) {
                fetchTrace(kTrace + QStringLiteral("(could not move EPW to processed/; moved to failed/) -> ") +
                           failed);
                writeFailureNote(failed, reason);
            } else {
                fetchTrace(kTrace + QStringLiteral("(could not move EPW to processed/ or failed/; left in place)"));
            }
            // The part itself was written, so the failed move is reported beside the paths in
            // writeErrors instead of turning the fetch into a failure.
            result.writeErrors.append(reason);
        }
    }
    // Same order as in postFailure(): the phase text is cleared before the result is posted.
    emit phaseChanged(QString());
    postFinished(result);
    return true;
}
