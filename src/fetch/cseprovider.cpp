#include "fetch/cseprovider.h"

#include "fetch/configdir.h"
#include "fetch/csebundle.h"
#include "fetch/csempnscraper.h"
#include "fetch/epwfile.h"
#include "fetch/fetchtrace.h"
#include "fetch/networkwait.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "model/atomicwrite.h"
#include "model/zipreader.h"
#include "symbols/symbolreader.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

const QLatin1String kTrace("  [CSE] ");

bool writeFile(const QString& folder, const QString& fileName, const QByteArray& bytes, QString* absolutePath)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!saveBytesAtomically(
            path, bytes, [](SaveStep, const QString& reason) { return reason; }, nullptr))
        return false;
    *absolutePath = QFileInfo(path).absoluteFilePath();
    return true;
}

// Parses the bundle's symbol library from a private temporary folder; empty on success, else
// the reason for rejecting the bundle.
QString validateSymbolLibrary(const QByteArray& bytes, bool* buffered)
{
    *buffered = false;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cse_sym_XXXXXX"));
    if (!dir.isValid())
        return QString();
    const QString path = dir.filePath(QStringLiteral("bundle.kicad_sym"));
    if (!saveBytesAtomically(
            path, bytes, [](SaveStep, const QString& reason) { return reason; }, nullptr))
        return QString();
    *buffered = true;
    SymbolMap symbols;
    QString error;
    if (parseSymbolLibraryFile(path, symbols, error) && !symbols.isEmpty())
        return QString();
    if (error.isEmpty())
        return QStringLiteral("extracted .kicad_sym did not parse (no symbols)");
    return QStringLiteral("extracted .kicad_sym did not parse: %1").arg(error);
}

} // namespace

CseProvider::CseProvider(QObject* parent)
    : IPartProvider(parent)
{ }

QString CseProvider::name() const
{
    return QStringLiteral("CSE");
}

void CseProvider::postFailure(const QString& mpn, const QString& message)
{
    emit phaseChanged(QString());
    PartFetchResult result;
    result.mpn = mpn;
    result.provider = name();
    result.error = message;
    postFinished(result);
}

CseProvider::Download CseProvider::download(const QString& partId, const QString& user, const QString& password)
{
    QUrl url = serviceUrl(FetchService::Cse, QStringLiteral("/ga/model.php"));
    url.setQuery(QStringLiteral("partID=%1").arg(partId));
    fetchTrace(kTrace + QStringLiteral("GET ") + url.toString() +
               QStringLiteral("  (Authorization: Basic <redacted>)"));

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64());
    request.setHeader(QNetworkRequest::UserAgentHeader, fetchUserAgent(QStringLiteral("Sprint16")));
    sameOriginRedirectsOnly(&request);

    Download d;
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(request);
    guardRedirects(reply);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, [reply, &loop] {
        reply->abort();
        loop.quit();
    });
    if (!reply->isFinished()) {
        timer.start(downloadTimeoutMs);
        loop.exec();
        timer.stop();
    }
    d.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    d.networkFailed = reply->error() != QNetworkReply::NoError;
    d.body = reply->isOpen() ? reply->readAll() : QByteArray();
    d.errorText = reply->errorString();
    d.contentType = reply->rawHeader("Content-Type");
    if (redirectWasRefused(reply)) {
        d.status = 0;
        d.networkFailed = true;
        d.errorText = refusedRedirectText();
    }
    reply->deleteLater();
    fetchTrace(kTrace + QStringLiteral("HTTP status=%1  bytes=%2  content-type=").arg(d.status).arg(d.body.size()) +
               QString::fromUtf8(d.contentType));
    return d;
}

bool CseProvider::fetch(const QString& mpn)
{
    QString partId = csePartId;
    const QString epw = epwPath;
    const QString maker = manufacturer;
    const QString stem = symbolStem;
    csePartId.clear();
    epwPath.clear();
    manufacturer.clear();
    symbolStem.clear();

    // Moves a consumed ".epw" file to "failed" with a note beside it.
    auto archiveFailedEpw = [this, &epw](const QString& reason) {
        if (epw.isEmpty())
            return;
        const QString moved = archiveEpw(epw, inboxDir, QStringLiteral("failed"));
        writeFailureNote(moved.isEmpty() ? epw : moved, reason);
    };
    auto failWith = [&](const QString& trace, const QString& reason, const QString& message) {
        if (!trace.isEmpty())
            fetchTrace(kTrace + trace);
        if (!reason.isEmpty())
            archiveFailedEpw(reason);
        postFailure(mpn, message);
        return true;
    };

    QString epwMpn;
    if (!epw.isEmpty()) {
        QString error;
        const std::optional<EpwRecord> record = loadEpwFile(epw, &error);
        if (!record)
            return failWith(QStringLiteral("EPW parse failed (") + epw + QStringLiteral("): ") + error, error,
                            QStringLiteral("CSE EPW parse failed: %1").arg(error));
        partId = record->partId;
        epwMpn = record->mpn;
        QString line = QStringLiteral("parsed EPW ") + epw + QStringLiteral("  partID=") + partId;
        if (!record->mpn.isEmpty())
            line += QStringLiteral("  mpn=") + record->mpn;
        if (!record->mna.isEmpty())
            line += QStringLiteral("  mna=") + record->mna;
        fetchTrace(kTrace + line);
    }

    const QString user = secretValue(QStringLiteral("cse_username"));
    const QString password = secretValue(QStringLiteral("cse_password"));
    if (user.isEmpty() || password.isEmpty())
        return failWith(QStringLiteral("credentials not set (cse_username / cse_password); skipping"),
                        QStringLiteral("CSE credentials not set"), QStringLiteral("CSE credentials not set"));

    if (partId.isEmpty() && !maker.isEmpty()) {
        const int settle = cseScrapeSettleMs();
        fetchTrace(kTrace + QStringLiteral("resolving partID via embedded WebEngine scraper (mpn=") + mpn +
                   QStringLiteral("  mfg=") + maker + QStringLiteral("  settle_ms=%1)").arg(settle));
        emit phaseChanged(QStringLiteral("Resolving %1...").arg(mpn));
        QString error;
        const std::optional<QString> found = CseMpnScraper::resolveBlocking(mpn, maker, settle, 60000, &error);
        if (!found || found->isEmpty())
            return failWith(QStringLiteral("scraper failed: ") + error, QString(),
                            QStringLiteral("no CSE EPW/partID for %1 (scraper: %2)").arg(mpn, error));
        partId = *found;
        fetchTrace(kTrace + QStringLiteral("scraper returned partID=") + partId);
    }
    if (partId.isEmpty())
        return failWith(QStringLiteral("no CSE EPW/partID for ") + mpn +
                            QStringLiteral(" (drop a .epw into the inbox or set cse_part_id); skipping"),
                        QString(), QStringLiteral("no CSE EPW/partID for %1").arg(mpn));

    emit phaseChanged(QStringLiteral("Downloading %1...").arg(mpn));
    const Download d = download(partId, user, password);
    if (d.status == 401)
        return failWith(QStringLiteral("HTTP 401 unauthorised -- bad cse_username / cse_password"),
                        QStringLiteral("HTTP 401: bad CSE credentials"),
                        QStringLiteral("CSE HTTP 401: bad credentials"));
    if (d.networkFailed && d.status == 0)
        return failWith(QStringLiteral("HTTP error (no status): ") + d.errorText,
                        QStringLiteral("HTTP error: %1").arg(d.errorText),
                        QStringLiteral("CSE fetch failed: %1").arg(d.errorText));
    if (d.status >= 400)
        return failWith(QStringLiteral("HTTP %1 body snippet: ").arg(d.status) + QString::fromUtf8(d.body.left(120)),
                        QStringLiteral("HTTP %1").arg(d.status), QStringLiteral("CSE HTTP %1").arg(d.status));
    if (d.networkFailed)
        return failWith(QStringLiteral("HTTP error (status %1): ").arg(d.status) + d.errorText,
                        QStringLiteral("HTTP error: %1").arg(d.errorText),
                        QStringLiteral("CSE fetch failed: %1").arg(d.errorText));
    if (d.body.isEmpty())
        return failWith(QStringLiteral("empty response body; skipping"), QStringLiteral("empty response body"),
                        QStringLiteral("CSE returned empty body"));
    if (!d.body.startsWith("PK") || !d.contentType.contains("zip")) {
        const QString message = QStringLiteral("CSE response is not a ZIP (content-type=%1, %2 bytes). CSE T&Cs may "
                                               "need re-acceptance -- log into %3 in your browser, click any part, "
                                               "accept the current terms once, then retry.")
                                    .arg(QString::fromUtf8(d.contentType))
                                    .arg(d.body.size())
                                    .arg(serviceHostName(FetchService::Cse));
        return failWith(message, message, message);
    }

    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(d.body);
    ZipReader reader(std::move(buffer));
    if (!reader.ok())
        return failWith(QStringLiteral("ZIP could not be opened; skipping"), QStringLiteral("ZIP unreadable"),
                        QStringLiteral("CSE: ZIP unreadable"));
    QString symbolEntry;
    QString footprintEntry;
    QStringList pdfs;
    for (const QString& entry : reader.entryNames()) {
        const QString lower = entry.toLower();
        if (symbolEntry.isEmpty() && lower.endsWith(QLatin1String(".kicad_sym")))
            symbolEntry = entry;
        if (lower.endsWith(QLatin1String(".pdf")))
            pdfs.append(entry);
        if (footprintEntry.isEmpty() && lower.endsWith(QLatin1String(".kicad_mod")))
            footprintEntry = entry;
    }
    const QString datasheetEntry = chooseDatasheetPdf(reader, pdfs);
    if (pdfs.size() > 1)
        fetchTrace(kTrace + QStringLiteral("%1 PDFs in bundle; chose datasheet '").arg(pdfs.size()) + datasheetEntry +
                   QLatin1Char('\''));
    if (symbolEntry.isEmpty())
        return failWith(QStringLiteral("no .kicad_sym in ZIP; skipping"), QStringLiteral("ZIP had no .kicad_sym"),
                        QStringLiteral("CSE: ZIP had no .kicad_sym"));
    QString readError;
    const QByteArray symbolBytes = reader.read(symbolEntry, &readError);
    if (symbolBytes.isEmpty())
        return failWith(QStringLiteral("failed to extract ") + symbolEntry + QStringLiteral(": ") + readError +
                            QStringLiteral("; skipping"),
                        QStringLiteral("extract failed: %1").arg(readError),
                        QStringLiteral("CSE: extract failed: %1").arg(readError));
    bool buffered = false;
    const QString rejection = validateSymbolLibrary(symbolBytes, &buffered);
    if (!buffered)
        return failWith(QString(), QStringLiteral("could not buffer symbol to temp"),
                        QStringLiteral("CSE: could not buffer symbol to temp"));
    if (!rejection.isEmpty())
        return failWith(rejection + QStringLiteral("; rejecting, NOT writing to library"), rejection, rejection);

    PartFetchResult result;
    result.mpn = mpn;
    result.provider = name();
    result.parametrics.insert(QStringLiteral("cse_part_id"), partId);
    if (!epwMpn.isEmpty())
        result.parametrics.insert(QStringLiteral("cse_epw_mpn"), epwMpn);

    // Names from outside (the MPN, the bundle's entries) are made safe before they name files.
    const QString mpnStem = safeFileStem(mpn);
    if (!symbolsDir.isEmpty()) {
        const QString fileName = safeFileStem(stem.isEmpty() ? mpn : stem) + QStringLiteral(".kicad_sym");
        if (writeFile(symbolsDir, fileName, symbolBytes, &result.localSymbolPath))
            fetchTrace(kTrace + QStringLiteral("wrote validated symbol -> ") + result.localSymbolPath);
        else
            fetchTrace(kTrace + QStringLiteral("could not write symbol to ") + symbolsDir + QLatin1Char('/') +
                       fileName);
    }
    if (!datasheetEntry.isEmpty() && !datasheetsDir.isEmpty()) {
        const QByteArray pdf = reader.read(datasheetEntry, &readError);
        if (!pdf.isEmpty() &&
            writeFile(datasheetsDir, mpnStem + QStringLiteral(".pdf"), pdf, &result.localDatasheetPath))
            fetchTrace(kTrace + QStringLiteral("wrote datasheet -> ") + result.localDatasheetPath);
    }
    if (!footprintEntry.isEmpty() && !footprintsDir.isEmpty()) {
        const QByteArray footprint = reader.read(footprintEntry, &readError);
        if (!footprint.isEmpty()) {
            QString footprintStem = safeFileStem(QFileInfo(zipEntryBaseName(footprintEntry)).completeBaseName());
            if (footprintStem.isEmpty())
                footprintStem = mpnStem;
            const QString fileName = footprintStem + QStringLiteral(".kicad_mod");
            if (writeFile(footprintsDir, fileName, footprint, &result.localFootprintPath)) {
                result.footprintLibId = QStringLiteral("footprints:") + footprintStem;
                result.parametrics.insert(QStringLiteral("cse_footprint_stem"), footprintStem);
                fetchTrace(kTrace + QStringLiteral("wrote footprint -> ") + result.localFootprintPath +
                           QStringLiteral("  (stem=") + footprintStem + QLatin1Char(')'));
            } else {
                fetchTrace(kTrace + QStringLiteral("could not write footprint to ") + footprintsDir + QLatin1Char('/') +
                           fileName);
            }
        }
    }
    if (!epw.isEmpty()) {
        const QString moved = archiveEpw(epw, inboxDir, QStringLiteral("processed"));
        if (!moved.isEmpty())
            fetchTrace(kTrace + QStringLiteral("moved consumed EPW -> ") + moved);
        else if (!inboxDir.isEmpty())
            fetchTrace(kTrace + QStringLiteral("(could not move EPW to processed/; left in place)"));
    }
    emit phaseChanged(QString());
    postFinished(result);
    return true;
}
