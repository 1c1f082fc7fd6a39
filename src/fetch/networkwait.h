#pragma once

#include "fetch/responselimits.h"

#include <QByteArray>
#include <QString>

class QNetworkReply;
class QNetworkRequest;

// Requests that carry a key, a token or Basic authentication follow a redirect only when it stays
// on the same origin (scheme, host and port), so the credential never reaches another host.
// Call sameOriginRedirectsOnly on the request before sending it and guardRedirects on its reply.
void sameOriginRedirectsOnly(QNetworkRequest* request);
void guardRedirects(QNetworkReply* reply);

// True when guardRedirects stopped the reply at a redirect to another origin.
bool redirectWasRefused(const QNetworkReply* reply);
QString refusedRedirectText();

// Waits in a local event loop until the reply finishes or `timeoutMs` pass (below 1: 30000), in
// which case the reply is aborted. Fills the body, read under the cap of `kind`, and the HTTP
// status (0 when none); when the reply failed without a status, `networkError` gets its error
// text (a refused redirect and an answer over the cap count as such failures: the status is then
// 0 and the body empty), otherwise `networkError` is left as it was. The reply is scheduled for
// deletion.
void waitForReply(QNetworkReply* reply, int timeoutMs, QByteArray* body, int* status, QString* networkError,
                  ResponseKind kind = ResponseKind::ApiJson);

// `text` with every occurrence of `secret` (as is and percent-encoded) replaced by "<redacted>".
QString redactSecret(QString text, const QString& secret);
