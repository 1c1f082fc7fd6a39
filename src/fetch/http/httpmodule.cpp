// The Qt Network side of the program's HTTP (see fetch/httptable.h).
#include "fetch/httptable.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// A missing port counts as the scheme's default, so https without a port equals https on port 443.
// One default serves both sides because the schemes must be equal anyway.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
        a.port(defaultPort) == b.port(defaultPort);
}

// One request in flight. The body is read as it arrives and checked against the cap (the
// declared length first, then the running total), so an answer over it is refused after at most
// the cap plus one network read, never held whole.
struct Call
{
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QTimer> timer;
    std::function<void(HttpReply)> done;
    qint64 cap = 0;
    QByteArray body;
    bool overCap = false;
    bool refusedRedirect = false;
};

// Keeps each running call in a map under its number. The slots capture the number, not the Call,
// and look it up again, because the call may have been finished and erased before they run.
// finish() is where a call leaves the map and its `done` runs; only the destructor drops calls
// without that.
class Client
{
public:
    ~Client()
    {
        // No `done` runs for what is cut short here: its caller is going away. The replies go
        // with the manager, whose children they are.
        const std::unordered_map<int, std::unique_ptr<Call>> cut = std::exchange(calls, {});
        // abort() emits finished at once. With the map emptied and the signals disconnected first,
        // that cannot lead back into finish().
        for (const auto& [number, call] : cut) {
            if (call->reply) {
                QObject::disconnect(call->reply, nullptr, nullptr, nullptr);
                call->reply->abort();
            }
        }
    }

    int start(const HttpRequest& request, int timeoutMs, std::function<void(HttpReply)> done)
    {
        QNetworkRequest wire(request.url);
        for (const auto& [name, value] : request.headers)
            wire.setRawHeader(name, value);
        // Under the user-verified policy Qt reports each redirect and waits for redirectAllowed
        // before it follows; the slot connected below gives that answer.
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          request.redirects == HttpRedirects::SameOriginOnly
                              ? QNetworkRequest::UserVerifiedRedirectPolicy
                              : QNetworkRequest::NoLessSafeRedirectPolicy);
        // A verb other than "POST" goes out as a GET, without the body.
        QNetworkReply* reply = request.verb == "POST" ? manager.post(wire, request.body) : manager.get(wire);

        // Numbers start at 1, which leaves 0 free for HttpClient::start() to return when there is
        // no call to abort.
        const int number = next++;
        auto call = std::make_unique<Call>();
        call->reply = reply;
        call->done = std::move(done);
        call->cap = request.maxBodyBytes;
        call->timer = std::make_unique<QTimer>();
        // A coarse timer may fire early; a caller's deadline must have passed when it does.
        call->timer->setTimerType(Qt::PreciseTimer);
        call->timer->setSingleShot(true);
        // The time limit ends the call as any abort does: finished follows, and finish() hands
        // `done` a failed reply.
        QObject::connect(call->timer.get(), &QTimer::timeout, reply, [this, number] {
            if (Call* c = find(number))
                c->reply->abort();
        });
        calls.emplace(number, std::move(call));

        if (request.redirects == HttpRedirects::SameOriginOnly) {
            // The origin of the first request: by the time a redirect is reported the reply's
            // URL may already be the new one.
            const QUrl origin = request.url;
            // `to` may be relative, so it is resolved first. Each hop is compared with the first
            // URL, not with the hop before it. The refusal is noted before abort(), because
            // abort() runs finish(), which copies the flag into the reply.
            QObject::connect(reply, &QNetworkReply::redirected, reply, [this, number, reply, origin](const QUrl& to) {
                if (sameOrigin(origin, origin.resolved(to))) {
                    emit reply->redirectAllowed();
                    return;
                }
                if (Call* c = find(number))
                    c->refusedRedirect = true;
                reply->abort();
            });
        }
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                         [this, number] { checkDeclaredLength(number); });
        QObject::connect(reply, &QIODevice::readyRead, reply, [this, number] { drain(number); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, number] { finish(number); });
        // Started once and not restarted as data arrives, so the limit covers the whole exchange,
        // not a pause within it. Below 1 it becomes 30000 ms.
        find(number)->timer->start(timeoutMs < 1 ? 30000 : timeoutMs);
        return number;
    }

    void abort(int number)
    {
        if (Call* call = find(number); call && call->reply)
            call->reply->abort();
    }

private:
    Call* find(int number)
    {
        const auto it = calls.find(number);
        return it == calls.end() ? nullptr : it->second.get();
    }

    void checkDeclaredLength(int number)
    {
        Call* call = find(number);
        if (!call)
            return;
        bool known = false;
        const qint64 declared = call->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Without a readable length nothing is refused here, and the running total in drain()
        // decides.
        if (known && declared > call->cap)
            refuse(*call);
    }

    void drain(int number)
    {
        Call* call = find(number);
        if (!call || call->overCap)
            return;
        // One byte more than the room left is asked for, to tell a body that just fills the cap
        // from one that passes it. With a cap of 10 and 8 bytes held, up to 3 are read: 10 in all
        // is accepted, 11 is refused.
        const qint64 room = call->cap - call->body.size();
        call->body += call->reply->read(room + 1);
        if (call->body.size() > call->cap)
            refuse(*call);
    }

    void refuse(Call& call)
    {
        if (call.overCap)
            return;
        // Must be set before abort(), which runs finish(): there the flag keeps drain() from
        // reading on and goes into the reply. finish() also destroys the Call, so nothing may use
        // `call` after the abort.
        call.overCap = true;
        call.body = QByteArray();
        call.reply->abort();
    }

    void finish(int number)
    {
        const auto it = calls.find(number);
        if (it == calls.end())
            return;
        // Takes what came in since the last readyRead, still under the cap. An aborted reply is
        // closed and is not read.
        if (it->second->reply->isOpen())
            drain(number);
        // Taken out of the map before `done` runs, since `done` may start or abort other calls and
        // so change the map; an abort of this number then finds nothing.
        std::unique_ptr<Call> call = std::move(it->second);
        calls.erase(it);
        call->timer->stop();
        QNetworkReply* reply = call->reply;

        HttpReply out;
        // Without a status the attribute is an invalid variant, which toInt() turns into 0.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.contentType = reply->rawHeader("Content-Type");
        out.failed = reply->error() != QNetworkReply::NoError;
        out.errorText = reply->errorString();
        out.overCap = call->overCap;
        out.refusedRedirect = call->refusedRedirect;
        out.body = call->overCap ? QByteArray() : std::move(call->body);
        // Deleted later, because this code runs inside a signal of the reply itself.
        reply->deleteLater();
        call->done(std::move(out));
    }

    QNetworkAccessManager manager;
    std::unordered_map<int, std::unique_ptr<Call>> calls;
    int next = 1;
};

void* createClient()
{
    return new Client;
}

void destroyClient(void* client)
{
    delete static_cast<Client*>(client);
}

int start(void* client, const HttpRequest& request, int timeoutMs, std::function<void(HttpReply)> done)
{
    return static_cast<Client*>(client)->start(request, timeoutMs, std::move(done));
}

void abortCall(void* client, int call)
{
    static_cast<Client*>(client)->abort(call);
}

// Filled by position, so the order must stay that of the fields of HttpTable.
const HttpTable kTable{kHttpTableVersion, createClient, destroyClient, start, abortCall};

} // namespace

// C linkage keeps the symbol's name unmangled, so that dlsym() finds it; it must stay equal to
// kHttpEntry.
extern "C" Q_DECL_EXPORT const HttpTable* kelvora_http_table()
{
    return &kTable;
}
