/*
 * Keeps a request on the origin it was sent to and turns an asynchronous reply into a blocking
 * call. A refused redirect is noted as a property on the reply itself, so the waiting code can
 * later tell it from other aborted requests. The wait runs a nested event loop, so other events of
 * the calling thread are still handled meanwhile.
 */
#include "fetch/networkwait.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

const char* const kRefusedProperty = "kvr_redirect_refused";

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
        a.port(defaultPort) == b.port(defaultPort);
}

} // namespace

void sameOriginRedirectsOnly(QNetworkRequest* request)
{
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which the handler
    // in guardRedirects does.
    request->setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
}

void guardRedirects(QNetworkReply* reply)
{
    // The origin of the first request: by the time a redirect is reported the reply's URL may
    // already be the new one.
    const QUrl origin = reply->request().url();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl& target) {
        // A relative target such as "/v2" is resolved first; on its own it has no scheme or host
        // to compare.
        if (sameOrigin(origin, origin.resolved(target))) {
            emit reply->redirectAllowed();
            return;
        }
        // Marked before the abort, because abort() emits finished at once and its receivers may
        // already ask for the reason.
        reply->setProperty(kRefusedProperty, true);
        reply->abort();
    });
}

bool redirectWasRefused(const QNetworkReply* reply)
{
    return reply->property(kRefusedProperty).toBool();
}

QString refusedRedirectText()
{
    return QStringLiteral("refused a redirect to another host");
}

void waitForReply(QNetworkReply* reply, int timeoutMs, QByteArray* body, int* status, QString* networkError,
                  ResponseKind kind)
{
    auto* bounded = new BoundedBody(reply, kind);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [reply, &loop] {
        reply->abort();
        loop.quit();
    });
    // A finished reply does not emit finished again, so entering the loop would wait out the whole
    // limit.
    if (!reply->isFinished()) {
        timer.start(timeoutMs < 1 ? 30000 : timeoutMs);
        loop.exec();
        timer.stop();
    }
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    *body = bounded->take();
    // The specific refusals are tested before the general error so that their own text is
    // reported. Their status is cleared because a 200 or 302 may already have arrived and would
    // look like an answer.
    if (bounded->overCap()) {
        *status = 0;
        *networkError = bounded->errorText();
    } else if (redirectWasRefused(reply)) {
        *status = 0;
        *networkError = refusedRedirectText();
    } else if (reply->error() != QNetworkReply::NoError && *status == 0) {
        *networkError = reply->errorString();
    }
    reply->deleteLater();
}

QString redactSecret(QString text, const QString& secret)
{
    if (secret.isEmpty())
        return text;
    const QLatin1String mark("<redacted>");
    text.replace(secret, mark);
    // A key in a query shows up encoded in error texts: "a/b" appears as "a%2Fb". Hex digits may
    // be in either case, hence the case-insensitive replacement.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (encoded != secret)
        text.replace(encoded, mark, Qt::CaseInsensitive);
    return text;
}
