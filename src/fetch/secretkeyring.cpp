#include "fetch/secretkeyring.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>

#ifdef KELVORA_HAVE_KEYCHAIN
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>
#endif

namespace secretkeyring {

namespace {

// A keyring that answers at all answers well within this.
constexpr int kAnswerMs = 3000;
// How long a worker waits for the main thread: the keyring's own limit, and time for the main
// thread to come to the request. A main thread that is blocked leaves the worker without the
// keyring's value rather than blocked with it.
constexpr int kMainThreadWaitMs = kAnswerMs + 5000;

using Outcome = Backend::Outcome;

struct State
{
    QMutex mutex;
    bool failed = false;
    QHash<QString, QString> known; // values read or written in this process
    std::shared_ptr<Backend> given;
};

State& state()
{
    static State s;
    return s;
}

#ifdef KELVORA_HAVE_KEYCHAIN
const QString kService = QStringLiteral("kelvora");

// Runs the job in a local event loop; a job that has not answered in time is left to delete
// itself whenever it ends.
Outcome run(QKeychain::Job* job, QString* value)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    Outcome outcome = Outcome::Failed;
    bool answered = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        answered = true;
        if (done->error() == QKeychain::NoError) {
            outcome = Outcome::Done;
            if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done); reading && value)
                *value = reading->textData();
        } else if (done->error() == QKeychain::EntryNotFound) {
            outcome = Outcome::NotFound;
        }
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    if (!answered) {
        timer.start(kAnswerMs);
        loop.exec();
    }
    return answered ? outcome : Outcome::Failed;
}

class DesktopKeyring : public Backend
{
public:
    Outcome read(const QString& name, QString* value) override
    {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setInsecureFallback(false);
        job->setKey(name);
        return run(job, value);
    }

    Outcome write(const QString& name, const QString& value) override
    {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setInsecureFallback(false);
        job->setKey(name);
        job->setTextData(value);
        return run(job, nullptr);
    }

    Outcome remove(const QString& name) override
    {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setInsecureFallback(false);
        job->setKey(name);
        return run(job, nullptr);
    }
};
#endif

// The keyring to ask, or null when there is none to ask.
std::shared_ptr<Backend> backend()
{
    QMutexLocker lock(&state().mutex);
    if (state().failed)
        return nullptr;
    if (state().given)
        return state().given;
#ifdef KELVORA_HAVE_KEYCHAIN
    if (qEnvironmentVariableIntValue("KELVORA_NO_KEYRING") == 0) {
        static const std::shared_ptr<Backend> desktop = std::make_shared<DesktopKeyring>();
        return desktop;
    }
#endif
    return nullptr;
}

void markFailed()
{
    QMutexLocker lock(&state().mutex);
    state().failed = true;
}

void remember(const QString& name, const QString& value)
{
    QMutexLocker lock(&state().mutex);
    state().known.insert(name, value);
}

std::optional<QString> remembered(const QString& name)
{
    QMutexLocker lock(&state().mutex);
    const auto it = state().known.constFind(name);
    return it == state().known.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Runs `job` on the application's main thread and returns its answer. From another thread the
// job is queued to the main thread's event loop and awaited for at most kMainThreadWaitMs; when
// the wait runs out the job, once it comes up, does nothing. Nothing without an application.
template <typename T> std::optional<T> onMainThread(std::function<T()> job)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return std::nullopt;
    if (QThread::currentThread() == app->thread())
        return job();
    struct Call
    {
        QSemaphore done;
        std::atomic<bool> abandoned{false};
        T answer{};
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        app,
        [call, job = std::move(job)] {
            if (call->abandoned)
                return;
            call->answer = job();
            call->done.release();
        },
        Qt::QueuedConnection);
    if (call->done.tryAcquire(1, kMainThreadWaitMs))
        return call->answer;
    call->abandoned = true;
    return std::nullopt;
}

// The three requests as the main thread makes them.

std::optional<QString> readHere(const QString& name)
{
    if (const std::optional<QString> known = remembered(name))
        return known;
    const std::shared_ptr<Backend> keyring = backend();
    if (!keyring)
        return std::nullopt;
    QString value;
    switch (keyring->read(name, &value)) {
    case Outcome::Failed:
        markFailed();
        return std::nullopt;
    case Outcome::NotFound:
        value.clear();
        break;
    case Outcome::Done:
        break;
    }
    remember(name, value);
    return value;
}

bool writeHere(const QString& name, const QString& value)
{
    const std::shared_ptr<Backend> keyring = backend();
    if (!keyring)
        return false;
    if (keyring->write(name, value) != Outcome::Done) {
        markFailed();
        return false;
    }
    remember(name, value);
    return true;
}

bool removeHere(const QString& name)
{
    const std::shared_ptr<Backend> keyring = backend();
    if (!keyring)
        return false;
    if (keyring->remove(name) == Outcome::Failed) {
        markFailed();
        return false;
    }
    remember(name, QString());
    return true;
}

} // namespace

void setBackend(std::shared_ptr<Backend> keyring)
{
    QMutexLocker lock(&state().mutex);
    state().given = std::move(keyring);
    state().failed = false;
    state().known.clear();
}

bool usable()
{
    return backend() != nullptr;
}

std::optional<QString> read(const QString& name)
{
    if (!usable())
        return std::nullopt;
    if (const std::optional<QString> known = remembered(name))
        return known;
    return onMainThread<std::optional<QString>>([name] { return readHere(name); }).value_or(std::nullopt);
}

bool write(const QString& name, const QString& value)
{
    if (!usable())
        return false;
    return onMainThread<bool>([name, value] { return writeHere(name, value); }).value_or(false);
}

bool remove(const QString& name)
{
    if (!usable())
        return false;
    return onMainThread<bool>([name] { return removeHere(name); }).value_or(false);
}

} // namespace secretkeyring
