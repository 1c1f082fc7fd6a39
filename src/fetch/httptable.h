#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

// HTTP lives in a module of its own, opened beside the running executable on the first request:
// Qt Network brings its own libraries (Kerberos, proxy lookup, resolver) and their relocations,
// which every start of the editor paid for while most runs fetch nothing. The module and the
// program are built together; the version says so.
inline constexpr int kHttpTableVersion = 1;
inline constexpr const char kHttpEntry[] = "kelvora_http_table";

enum class HttpRedirects {
    // Qt's rule: follow any redirect but one from HTTPS to HTTP.
    NoLessSafe,
    // Follow a redirect only within the first request's scheme, host and port, for requests that
    // carry a key, a token or Basic authentication.
    SameOriginOnly,
};

struct HttpRequest
{
    QUrl url;
    QByteArray verb = "GET"; // "GET" or "POST"
    QByteArray body;         // sent with a POST
    QList<std::pair<QByteArray, QByteArray>> headers;
    HttpRedirects redirects = HttpRedirects::NoLessSafe;
    // More body than this, declared or received, aborts the request (httpRequest() sets the cap
    // of a kind of answer).
    qint64 maxBodyBytes = 0;
};

// What became of one request, as facts; the program words them.
struct HttpReply
{
    int status = 0;         // the HTTP status, 0 when none arrived
    QByteArray body;        // empty when over the cap
    QByteArray contentType; // the Content-Type header as sent
    bool failed = false;    // Qt reported an error: network, HTTP error status, abort or time limit
    QString errorText;      // Qt's text for that error
    bool overCap = false;   // more than maxBodyBytes was declared or sent
    bool refusedRedirect = false;
};

struct HttpTable
{
    int version = 0;
    // A client for the calling thread, with its own connections; every call's `done` runs once,
    // from this thread's event loop or from inside abort().
    void* (*createClient)() = nullptr;
    // Aborts what is still running without calling its `done`.
    void (*destroyClient)(void* client) = nullptr;
    // Starts a request and returns its call number (above 0). Past `timeoutMs` it is aborted.
    int (*start)(void* client, const HttpRequest& request, int timeoutMs,
                 std::function<void(HttpReply)> done) = nullptr;
    // Aborts a running call, whose `done` then runs as for any failure. A finished call is left
    // alone.
    void (*abort)(void* client, int call) = nullptr;
};

using HttpEntry = const HttpTable* (*)();
