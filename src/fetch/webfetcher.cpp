#include "fetch/webfetcher.h"

#include "fetch/networkwait.h"
#include "fetch/serviceurls.h"
#include "model/atomicwrite.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

WebFetcher::WebFetcher(QObject* parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
{ }

WebFetcher::~WebFetcher()
{
    const QList<int> handles = pending.keys();
    for (int handle : handles)
        drop(handle);
}

int WebFetcher::get(const QUrl& url, ResponseKind kind)
{
    return start(url, false, QString(), kind);
}

int WebFetcher::download(const QUrl& url, const QString& destPath, ResponseKind kind)
{
    QDir().mkpath(QFileInfo(destPath).absolutePath());
    return start(url, true, destPath, kind);
}

int WebFetcher::start(const QUrl& url, bool isDownload, const QString& destPath, ResponseKind kind)
{
    if (!url.isValid())
        return -1;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, fetchUserAgent(QStringLiteral("Sprint10")));
    if (sameOriginOnly)
        sameOriginRedirectsOnly(&request);
    else
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    if (!reply)
        return -1;
    if (sameOriginOnly)
        guardRedirects(reply);
    const int handle = nextHandle++;

    Pending entry;
    entry.reply = reply;
    entry.body = new BoundedBody(reply, kind);
    entry.timer = new QTimer(this);
    entry.timer->setSingleShot(true);
    entry.timer->setInterval(timeoutMs);
    connect(entry.timer, &QTimer::timeout, this, [this, handle] { onTimeout(handle); });
    entry.isDownload = isDownload;
    entry.destPath = destPath;
    entry.url = url;
    pending.insert(handle, entry);
    entry.timer->start();

    connect(reply, &QNetworkReply::finished, this, &WebFetcher::onReplyFinished);
    return handle;
}

void WebFetcher::onTimeout(int handle)
{
    const auto it = pending.constFind(handle);
    if (it != pending.constEnd() && it->reply)
        it->reply->abort();
}

void WebFetcher::onReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    int handle = -1;
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        if (it->reply && it->reply == reply) {
            handle = it.key();
            break;
        }
    }
    if (handle < 0) {
        reply->deleteLater();
        return;
    }
    const Pending entry = pending.value(handle);
    entry.timer->stop();

    const QByteArray body = entry.body->take();
    QString error;
    if (entry.body->overCap())
        error = entry.body->errorText();
    else if (redirectWasRefused(reply))
        error = refusedRedirectText();
    else if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();

    reply->deleteLater();
    drop(handle);

    if (entry.isDownload) {
        bool ok = error.isEmpty();
        if (ok) {
            QString writeError;
            ok = saveBinaryAtomically(
                entry.destPath, body, [](SaveStep, const QString& reason) { return reason; }, &writeError);
            if (!ok)
                error = writeError;
        }
        emit downloadFinished(handle, ok, error);
    } else {
        emit finished(handle, body, error);
    }
}

void WebFetcher::drop(int handle)
{
    const Pending entry = pending.take(handle);
    if (entry.timer)
        entry.timer->deleteLater();
    if (entry.reply)
        entry.reply->deleteLater();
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
        const QString path = link.path(QUrl::FullyDecoded).toLower();
        for (const QString& suffix : suffixes) {
            if (path.endsWith(suffix.toLower())) {
                links.append(link);
                break;
            }
        }
    }
    return links;
}
