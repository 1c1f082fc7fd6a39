/*
 * Sends requests through an HTTP module loaded at run time and adds waiting and wording on top.
 * The first start() fetches the module's table and makes one client from it, which later calls
 * reuse. exchange() turns the callback of start() into a blocking wait, and fetchAnswer() reduces
 * the reply to body, status and network error. Without a module start() posts a failed reply, so
 * callers handle that like any other failure.
 */
#include "fetch/httpclient.h"

#include "fetch/fetchcancel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <dlfcn.h>

#include <optional>
#include <utility>

namespace {

// The module beside the running executable, opened once and never closed; null when it is
// missing or not of this build, with the reason in `*why`.
const HttpTable* httpModule(QString* why)
{
    // Shared by the clients of all threads, hence the lock. A failure is remembered too: the
    // module is not tried again while the program runs.
    static QMutex mutex;
    static const HttpTable* table = nullptr;
    static QString failure;
    static bool tried = false;
    QMutexLocker lock(&mutex);
    if (!tried) {
        tried = true;
        const QString path =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(KELVORA_HTTP_MODULE);
        // RTLD_NOW makes a missing symbol fail here, where it can be reported, and not at some
        // later call.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        const auto entry = handle ? reinterpret_cast<HttpEntry>(::dlsym(handle, kHttpEntry)) : nullptr;
        const HttpTable* loaded = entry ? entry() : nullptr;
        if (!handle) {
            // dlsym() was not called when the handle is null, so dlerror() still describes the
            // failed dlopen().
            const char* reason = ::dlerror();
            failure = QStringLiteral("network support cannot be loaded (%1: %2)")
                          .arg(path, QString::fromLocal8Bit(reason ? reason : "unknown error"));
        } else if (!loaded || loaded->version != kHttpTableVersion) {
            failure = QStringLiteral("network support cannot be loaded (%1 is not of this build)").arg(path);
        } else {
            table = loaded;
        }
    }
    if (!table && why)
        *why = failure;
    return table;
}

} // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient()
{
    // A client is only ever made from a table, so `table` is set whenever `client` is.
    if (client)
        table->destroyClient(client);
}

int HttpClient::start(const HttpRequest& request, int timeoutMs, std::function<void(HttpReply)> done)
{
    // The module is opened by the first request, not by the first client: the editor makes its
    // fetchers as its window is built.
    if (!client && (table = httpModule(nullptr)))
        client = table->createClient();
    if (client)
        return table->start(client, request, timeoutMs, std::move(done));
    HttpReply failed;
    failed.failed = true;
    // Loading was already tried above; this call only fetches the stored reason.
    httpModule(&failed.errorText);
    // As a refused request would, the failure arrives from the event loop, and not at all once
    // this client is gone.
    if (!failures)
        failures = std::make_unique<QObject>();
    QTimer::singleShot(0, failures.get(), [done = std::move(done), failed = std::move(failed)] { done(failed); });
    // abort() ignores 0, so the posted failure still arrives.
    return 0;
}

void HttpClient::abort(int call)
{
    if (client && call > 0)
        table->abort(client, call);
}

HttpReply HttpClient::exchange(const HttpRequest& request, int timeoutMs, const FetchCancel* cancel)
{
    QEventLoop loop;
    std::optional<HttpReply> reply;
    // The callback refers to local variables. That holds because this method returns only after
    // the callback has filled `reply`.
    const int call = start(request, timeoutMs, [&reply, &loop](HttpReply r) {
        reply = std::move(r);
        loop.quit();
    });
    if (cancel) {
        // With the loop as context, the connection ends together with the wait.
        QObject::connect(cancel, &FetchCancel::stopRequested, &loop, [this, call] { abort(call); });
        if (cancel->requested())
            abort(call);
    }
    // The abort above may already have run the callback, and quit() has no effect on a loop that
    // is not yet running. Testing `reply` first avoids a wait that nothing would end.
    while (!reply)
        loop.exec();
    return std::move(*reply);
}

HttpRequest httpRequest(const QUrl& url, ResponseKind kind, HttpRedirects redirects)
{
    HttpRequest request;
    request.url = url;
    request.redirects = redirects;
    request.maxBodyBytes = responseCap(kind);
    return request;
}

QString httpFailureText(const HttpReply& reply, ResponseKind kind)
{
    // Both of these cases end in an abort, for which Qt's own text would say only that the
    // operation was cancelled, so they are tested first.
    if (reply.overCap)
        return overCapText(kind);
    if (reply.refusedRedirect)
        return refusedRedirectText();
    return reply.failed ? reply.errorText : QString();
}

HttpAnswer fetchAnswer(const HttpRequest& request, ResponseKind kind, int timeoutMs, HttpClient* client)
{
    std::optional<HttpClient> own;
    // Without a shared client, one is made for this request alone.
    const HttpReply reply = (client ? *client : own.emplace()).exchange(request, timeoutMs);
    HttpAnswer answer;
    answer.body = reply.body;
    answer.status = reply.status;
    // An HTTP error such as 404 sets `failed` but has a status, so it passes both tests and is
    // returned with its body and an empty networkError.
    if (reply.overCap || reply.refusedRedirect) {
        answer.status = 0;
        answer.body.clear();
        answer.networkError = httpFailureText(reply, kind);
    } else if (reply.failed && reply.status == 0) {
        answer.networkError = reply.errorText;
    }
    return answer;
}

QString refusedRedirectText()
{
    return QStringLiteral("refused a redirect to another host");
}

QString redactSecret(QString text, const QString& secret)
{
    // An empty secret would match at every position of the text.
    if (secret.isEmpty())
        return text;
    const QLatin1String mark("<redacted>");
    text.replace(secret, mark);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    // A secret "a+b" is also looked for as "a%2Bb", in either case, since the hex digits may be
    // written "%2b". A secret that encoding leaves unchanged has already been replaced.
    if (encoded != secret)
        text.replace(encoded, mark, Qt::CaseInsensitive);
    return text;
}
