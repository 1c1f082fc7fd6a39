#pragma once

#include "fetch/httptable.h"
#include "fetch/responselimits.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class FetchCancel;

// The program's HTTP client, for one thread: requests go out through the HTTP module, opened on
// the first request. When the module cannot be opened every request fails with a text that
// says so, in the same way as a request the network refused.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request`; `done` runs once with what became of it, from this thread's event loop.
    // Returns the call's number for abort().
    int start(const HttpRequest& request, int timeoutMs, std::function<void(HttpReply)> done);
    // Ends a running call early; its `done` runs as for any failure.
    void abort(int call);

    // Sends `request` and waits for it in a local event loop, up to `timeoutMs` (below 1: 30000)
    // or until `cancel` asks to stop.
    HttpReply exchange(const HttpRequest& request, int timeoutMs, const FetchCancel* cancel = nullptr);

private:
    const HttpTable* table = nullptr;
    void* client = nullptr;
    // The context of the failures posted when there is no module.
    std::unique_ptr<QObject> failures;
};

// A request for `url` whose answer may be at most the cap of `kind`.
HttpRequest httpRequest(const QUrl& url, ResponseKind kind, HttpRedirects redirects = HttpRedirects::NoLessSafe);

// Why a request failed, in the fetch's words: an answer over the cap of `kind`, a refused
// redirect, or Qt's text for the error; empty when it did not fail.
QString httpFailureText(const HttpReply& reply, ResponseKind kind);

// A request sent and waited for, as the API lookups read it: the body and HTTP status, and
// `networkError` when no answer came: no status, an answer over its cap or a refused redirect
// (the status is then 0 and the body empty). Requests that follow one another can share a
// `client` and with it their connection.
struct HttpAnswer
{
    QByteArray body;
    int status = 0;
    QString networkError;
};
HttpAnswer fetchAnswer(const HttpRequest& request, ResponseKind kind, int timeoutMs, HttpClient* client = nullptr);

QString refusedRedirectText();

// `text` with every occurrence of `secret` (as is and percent-encoded) replaced by "<redacted>".
QString redactSecret(QString text, const QString& secret);
