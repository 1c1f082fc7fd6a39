/*
 * Runs GETs and downloads through one HTTP client and reports each by signal under the handle
 * returned at the start. Both kinds pass through start, which records what the request is for, and
 * end in finish, which takes that record back and either writes the body to disk or hands it on.
 * The link extraction is independent of any request.
 */
#include "fetch/webfetcher.h"

#include "fetch/httpclient.h"
#include "fetch/serviceurls.h"
#include "model/atomicwrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

WebFetcher::WebFetcher(QObject* parent)
    : QObject(parent)
    , http(std::make_unique<HttpClient>())
{ }

// The client goes first and with it every running request, none of which reports then.
WebFetcher::~WebFetcher() = default;

int WebFetcher::get(const QUrl& url, ResponseKind kind)
{
    return start(url, false, QString(), kind);
}

int WebFetcher::download(const QUrl& url, const QString& destPath, ResponseKind kind)
{
    // Runs before the URL is checked, so the folder is made even when the call then returns -1.
    QDir().mkpath(QFileInfo(destPath).absolutePath());
    return start(url, true, destPath, kind);
}

int WebFetcher::start(const QUrl& url, bool isDownload, const QString& destPath, ResponseKind kind)
{
    if (!url.isValid())
        return -1;
    // The redirect rule and the time limit are read here, so changing either setting affects only
    // later requests.
    HttpRequest request =
        httpRequest(url, kind, sameOriginOnly ? HttpRedirects::SameOriginOnly : HttpRedirects::NoLessSafe);
    request.headers.emplaceBack("User-Agent", fetchUserAgent(QStringLiteral("Sprint10")).toUtf8());
    const int handle = nextHandle++;
    Pending entry;
    entry.kind = kind;
    entry.isDownload = isDownload;
    entry.destPath = destPath;
    // Recorded before the client starts, so finish finds the entry however soon the reply comes.
    pending.insert(handle, entry);
    http->start(request, timeoutMs, [this, handle](const HttpReply& reply) { finish(handle, reply); });
    return handle;
}

void WebFetcher::finish(int handle, const HttpReply& reply)
{
    // Taken out by value before any signal is emitted, so a slot may start another request without
    // disturbing this entry.
    const Pending entry = pending.take(handle);
    const QString error = httpFailureText(reply, entry.kind);
    if (entry.isDownload) {
        bool ok = error.isEmpty();
        QString reason = error;
        if (ok) {
            QString writeError;
            // Reached only without a request error; a failed write then turns the download into a
            // failure with the writer's reason.
            ok = saveBinaryAtomically(
                entry.destPath, reply.body, [](SaveStep, const QString& why) { return why; }, &writeError);
            if (!ok)
                reason = writeError;
        }
        emit downloadFinished(handle, ok, reason);
    } else {
        emit finished(handle, reply.body, error);
    }
}

QList<QUrl> WebFetcher::extractHrefs(const QByteArray& html, const QUrl& baseUrl, const QStringList& suffixes)
{
    static const QRegularExpression pattern(QStringLiteral("href\\s*=\\s*\"([^\"]+)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<QUrl> links;
    const QString text = QString::fromUtf8(html);
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QString value = it.next().captured(1).trimmed();
        if (value.isEmpty())
            continue;
        const QUrl link = baseUrl.resolved(QUrl(value, QUrl::TolerantMode));
        if (!link.isValid())
            continue;
        if (suffixes.isEmpty()) {
            links.append(link);
            continue;
        }
        // Only the path is compared, so "/a/Part.PDF?x=1" matches the suffix ".pdf".
        const QString path = link.path(QUrl::FullyDecoded).toLower();
        for (const QString& suffix : suffixes) {
            if (path.endsWith(suffix.toLower())) {
                links.append(link);
                // One match is enough; without the break a link matching two suffixes would be
                // listed twice.
                break;
            }
        }
    }
    return links;
}
