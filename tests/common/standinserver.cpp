/*
 * Answers HTTP requests on a loopback port from a thread of its own, with replies scripted per
 * path. Constructing a Server starts that thread and waits until the Worker on it has tried to
 * listen, so the port is settled before a test uses it. For each connection the Worker gathers
 * bytes until a whole request parses, records it and looks up its reply. It then sends the reply
 * in one go, or hands it to a Pump when the body is streamed. Scripted answers and recorded
 * requests are shared between the threads and guarded by one mutex.
 */
#include "standinserver.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace standin {

Reply Reply::json(const QByteArray& body, int status)
{
    Reply r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    return r;
}

Reply Reply::html(const QByteArray& body, int status)
{
    Reply r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    r.body = body;
    return r;
}

Reply Reply::zip(const QByteArray& body)
{
    Reply r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/zip")));
    r.body = body;
    return r;
}

Reply Reply::redirect(const QString& location, int status)
{
    Reply r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Location"), QByteArray(location.toUtf8())));
    return r;
}

Reply Reply::silence()
{
    Reply r;
    r.silent = true;
    return r;
}

// Zero bytes does not start a stream: the worker streams only when `streamBytes` is not 0, so such
// a reply goes out as an ordinary empty body and `declaredLength` is not used.
Reply Reply::stream(qint64 bytes, qint64 declaredLength, const QByteArray& contentType)
{
    Reply r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    r.streamBytes = bytes;
    r.declaredLength = declaredLength;
    return r;
}

// Sends 16 bytes every 100 ms, about 160 bytes a second, with no length announced.
Reply Reply::trickle()
{
    Reply r = stream(-1, -1);
    r.pieceBytes = 16;
    r.pieceDelayMs = 100;
    return r;
}

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Parses one complete request from the start of buffer; false while more bytes are needed.
bool parseRequest(const QByteArray& buffer, Request* request)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request->method = first.value(0);
    const QByteArray target = first.value(1);
    // "/a?b=1" gives the path "/a" and the raw query "b=1"; answers are looked up by the path
    // alone.
    const qsizetype q = target.indexOf('?');
    request->path = QString::fromLatin1(q < 0 ? target : target.left(q));
    request->rawQuery = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
    request->query = QUrlQuery(request->rawQuery);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request->headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0, so a plain GET is complete at the blank line. With the
    // blank line at offset 100 and a length of 20, 124 bytes are needed.
    const qsizetype length = request->headers.value("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request->body = buffer.mid(headerEnd + 4, length);
    return true;
}

// The announced length is independent of `streamBytes`, so a reply can promise more or less than
// it sends.
QByteArray streamHead(const Reply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    if (reply.declaredLength >= 0)
        out += "Content-Length: " + QByteArray::number(reply.declaredLength) + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

// Writes a streamed body piece by piece while the client keeps reading; stops when the client
// goes away. Owned by the socket.
class Pump : public QObject
{
public:
    Pump(QTcpSocket* socket, const Reply& reply)
        : QObject(socket)
        , socket(socket)
        , reply(reply)
    {
        socket->write(streamHead(reply));
        // Without a delay, each write that drains the queue calls for more. With a delay the timer
        // alone drives fill(); connecting here too would send pieces before their time.
        if (reply.pieceDelayMs <= 0)
            connect(socket, &QTcpSocket::bytesWritten, this, &Pump::fill);
        fill();
    }

private:
    void fill()
    {
        // At most about 1 MiB waits in the socket, 16 pieces of 64 KiB, so a slow client does not
        // make the queue grow.
        constexpr qint64 kQueued = qint64(1) << 20;
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kQueued) {
            if (reply.streamBytes >= 0 && sent >= reply.streamBytes) {
                // Queued bytes are still written before the connection closes. The socket leaves
                // the connected state at once, so a later call finds the loop condition false.
                socket->disconnectFromHost();
                return;
            }
            qint64 n = reply.pieceBytes;
            // The last piece is cut to fit: 100000 bytes in pieces of 65536 go out as 65536 and
            // then 34464.
            if (reply.streamBytes >= 0)
                n = std::min(n, reply.streamBytes - sent);
            socket->write(QByteArray(n, 'x'));
            sent += n;
            // One piece per call in this mode; the first goes out at once and the delay lies
            // between pieces. The timer is bound to this object and dies with it.
            if (reply.pieceDelayMs > 0) {
                QTimer::singleShot(reply.pieceDelayMs, this, &Pump::fill);
                return;
            }
        }
    }

    QTcpSocket* socket;
    Reply reply;
    qint64 sent = 0;
};

QByteArray responseBytes(const Reply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + reply.body;
}

} // namespace

// Lives on the server's thread: accepts connections and answers them.
class Worker : public QObject
{
public:
    explicit Worker(Server* server)
        : server(server)
    { }

    bool listen()
    {
        connect(&tcp, &QTcpServer::newConnection, this, &Worker::accept);
        return tcp.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return tcp.serverPort(); }

private:
    void accept()
    {
        // One signal can stand for several waiting connections, so take them until none is left.
        while (QTcpSocket* socket = tcp.nextPendingConnection()) {
            // Kept across readyRead signals, since a request may arrive in parts.
            auto buffer = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
                buffer->append(socket->readAll());
                Request request;
                // A connection gets one answer; bytes that arrive after it are read and ignored.
                if (*answered || !parseRequest(*buffer, &request))
                    return;
                *answered = true;
                // Recorded before the reply is chosen, so silent and delayed requests show up in
                // requests() too.
                server->record(request);
                const Reply reply = server->replyFor(request);
                if (reply.silent)
                    return;
                auto send = [socket, reply] {
                    if (reply.streamBytes != 0) {
                        new Pump(socket, reply);
                        return;
                    }
                    socket->write(responseBytes(reply));
                    socket->disconnectFromHost();
                };
                // With the socket as context, a delayed answer is dropped if the client leaves and
                // the socket is deleted first.
                if (reply.delayMs > 0)
                    QTimer::singleShot(reply.delayMs, socket, send);
                else
                    send();
            });
        }
    }

    Server* server;
    QTcpServer tcp;
};

namespace {

class ServerThread : public QThread
{
public:
    ServerThread(Server* server, QSemaphore* ready, quint16* port)
        : server(server)
        , ready(ready)
        , port(port)
    { }

protected:
    void run() override
    {
        // Created here rather than in the constructor so that it belongs to the new thread, where
        // its slots then run. It is destroyed there too, once exec() returns.
        Worker worker(server);
        *port = worker.listen() ? worker.port() : 0;
        // The port must be written before this. Afterwards neither pointer to the semaphore nor
        // its target may be used, because the semaphore is a local of the Server constructor.
        ready->release();
        exec();
    }

private:
    Server* server;
    QSemaphore* ready;
    quint16* port;
};

} // namespace

Server::Server()
{
    QSemaphore ready;
    m_thread = std::make_unique<ServerThread>(this, &ready, &m_port);
    m_thread->start();
    ready.acquire();
}

Server::~Server()
{
    // The thread must have ended before the members go, since the worker reads the answers and the
    // mutex through its Server pointer.
    m_thread->quit();
    m_thread->wait();
}

QUrl Server::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void Server::on(const QString& path, const Reply& reply)
{
    on(path, [reply](const Request&) { return reply; });
}

// A second call for the same path replaces the earlier answer.
void Server::on(const QString& path, std::function<Reply(const Request&)> answer)
{
    QMutexLocker lock(&m_mutex);
    m_replies.insert(path, std::move(answer));
}

QList<Request> Server::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<Request> Server::requestsFor(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    QList<Request> out;
    for (const Request& r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void Server::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

Reply Server::replyFor(const Request& request) const
{
    // Copied under the lock but called after it is released: an answer may itself call on() or
    // requests(), which would deadlock on this non-recursive mutex.
    std::function<Reply(const Request&)> answer;
    {
        QMutexLocker lock(&m_mutex);
        answer = m_replies.value(request.path);
    }
    if (answer)
        return answer(request);
    Reply missing;
    missing.status = 404;
    missing.body = "no such path";
    return missing;
}

void Server::record(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

// Lets the system pick a free port by listening for a moment, then closes it again.
quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 9; // discard: nothing listens there on a test machine
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace standin
