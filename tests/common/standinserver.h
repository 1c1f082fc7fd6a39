#pragma once

// A loopback HTTP server that stands in for the web services in tests. It runs on a thread of its
// own, so that code blocking the test's thread (local event loops, or a child process the test
// waits for) is still answered. Each test scripts the answer per path and reads back what was
// asked.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QThread;

namespace standin {

struct Request
{
    QByteArray method;
    QString path;     // percent-encoded, as sent
    QString rawQuery; // percent-encoded, without "?"
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

struct Reply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;     // wait before answering
    bool silent = false; // read the request, never answer
    // A body made while it is sent, as fast as the client reads it: `streamBytes` bytes of
    // filler (-1: it never ends) announced by `declaredLength` (-1: no Content-Length, the body
    // ends when the connection closes), in pieces of `pieceBytes`, each after `pieceDelayMs`.
    // Nothing of it is held: a "1 GB" answer costs the test no memory.
    qint64 streamBytes = 0;
    qint64 declaredLength = -1;
    int pieceBytes = 64 * 1024;
    int pieceDelayMs = 0;

    static Reply json(const QByteArray& body, int status = 200);
    static Reply html(const QByteArray& body, int status = 200);
    static Reply zip(const QByteArray& body);
    static Reply redirect(const QString& location, int status = 302);
    static Reply silence();
    static Reply stream(qint64 bytes, qint64 declaredLength, const QByteArray& contentType = "application/json");
    // A never-ending answer that sends a few bytes now and then.
    static Reply trickle();
};

class Server
{
public:
    Server();
    ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;

    // The answer to every request for `path` (without query); unscripted paths get 404.
    void on(const QString& path, const Reply& reply);
    // An answer made per request (called on the server's thread).
    void on(const QString& path, std::function<Reply(const Request&)> answer);

    QList<Request> requests() const;
    QList<Request> requestsFor(const QString& path) const;
    void clearRequests();

private:
    friend class Worker;
    Reply replyFor(const Request& request) const;
    void record(const Request& request);

    mutable QMutex m_mutex;
    QMap<QString, std::function<Reply(const Request&)>> m_replies;
    QList<Request> m_requests;
    quint16 m_port = 0;
    std::unique_ptr<QThread> m_thread;
};

// A loopback port with nothing listening on it, for runs that must fail to connect.
quint16 closedPort();

} // namespace standin
