#pragma once

#include "fetch/responselimits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class HttpClient;
struct HttpReply;

// A small asynchronous HTTP client: a GET or a download returns a handle at once and its outcome
// arrives later as a signal carrying that handle. Every request has its own time limit. Handles
// are unique per fetcher only, so a listener compares the handles of the fetcher it called.
// Lives on one thread and works in that thread's event loop.
class WebFetcher : public QObject
{
    Q_OBJECT
public:
    explicit WebFetcher(QObject* parent = nullptr);
    ~WebFetcher() override;

    // Starts a GET whose body may be at most the cap of `kind`; returns the handle, or -1 when no
    // request was made (invalid URL).
    int get(const QUrl& url, ResponseKind kind = ResponseKind::HtmlPage);
    // Creates the folder of destPath, then starts a GET whose body replaces destPath once it has
    // arrived in full; a failed request (an answer over the cap of `kind` included) leaves
    // destPath untouched. Returns the handle or -1.
    int download(const QUrl& url, const QString& destPath, ResponseKind kind);

    // Time limit of each request started from now on, in ms (15000 by default).
    void setTimeoutMs(int ms) { timeoutMs = ms; }
    int requestTimeoutMs() const { return timeoutMs; }

    // For requests that carry a credential in their URL: redirects are then followed only within
    // the same origin, instead of Qt's rule that only forbids HTTPS to HTTP.
    void setSameOriginRedirectsOnly(bool on) { sameOriginOnly = on; }

    // The links of the double-quoted href attributes of an HTML page, resolved against baseUrl,
    // in page order (duplicates kept). With suffixes, only links whose decoded path ends with one
    // of them, ignoring case.
    static QList<QUrl> extractHrefs(const QByteArray& html, const QUrl& baseUrl, const QStringList& suffixes);

signals:
    // bytes: the whole body, also when the request failed (empty when it was over its cap);
    // error: empty on success.
    void finished(int handle, QByteArray bytes, QString error);
    void downloadFinished(int handle, bool ok, QString error);

private:
    struct Pending
    {
        ResponseKind kind = ResponseKind::HtmlPage;
        bool isDownload = false;
        QString destPath;
    };

    int start(const QUrl& url, bool isDownload, const QString& destPath, ResponseKind kind);
    void finish(int handle, const HttpReply& reply);

    std::unique_ptr<HttpClient> http;
    QHash<int, Pending> pending;
    int nextHandle = 1;
    int timeoutMs = 15000;
    bool sameOriginOnly = false;
};
