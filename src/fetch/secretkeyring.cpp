#include "fetch/secretkeyring.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#ifdef KELVORA_HAVE_KEYCHAIN
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>
#endif

namespace secretkeyring {

namespace {

// A keyring that answers at all answers well within this.
constexpr int kAnswerMs = 3000;

struct State
{
    QMutex mutex;
    bool failed = false;
    QHash<QString, QString> known; // values read or written in this process
};

State& state()
{
    static State s;
    return s;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void markFailed()
{
    QMutexLocker lock(&state().mutex);
    state().failed = true;
}

#ifdef KELVORA_HAVE_KEYCHAIN
const QString kService = QStringLiteral("kelvora");

enum class Outcome { Done, NotFound, Failed };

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
#endif

} // namespace

bool usable()
{
#ifdef KELVORA_HAVE_KEYCHAIN
    if (qEnvironmentVariableIntValue("KELVORA_NO_KEYRING") != 0)
        return false;
    QMutexLocker lock(&state().mutex);
    return !state().failed;
#else
    return false;
#endif
}

std::optional<QString> read(const QString& name)
{
    if (!usable())
        return std::nullopt;
    {
        QMutexLocker lock(&state().mutex);
        const auto it = state().known.constFind(name);
        if (it != state().known.constEnd())
            return *it;
    }
    if (!onMainThread())
        return std::nullopt;
#ifdef KELVORA_HAVE_KEYCHAIN
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(name);
    QString value;
    const Outcome outcome = run(job, &value);
    if (outcome == Outcome::Failed) {
        markFailed();
        return std::nullopt;
    }
    QMutexLocker lock(&state().mutex);
    state().known.insert(name, value);
    return value;
#else
    return std::nullopt;
#endif
}

bool write(const QString& name, const QString& value)
{
    if (!usable() || !onMainThread())
        return false;
#ifdef KELVORA_HAVE_KEYCHAIN
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(name);
    job->setTextData(value);
    if (run(job, nullptr) != Outcome::Done) {
        markFailed();
        return false;
    }
    QMutexLocker lock(&state().mutex);
    state().known.insert(name, value);
    return true;
#else
    Q_UNUSED(name);
    Q_UNUSED(value);
    return false;
#endif
}

bool remove(const QString& name)
{
    if (!usable() || !onMainThread())
        return false;
#ifdef KELVORA_HAVE_KEYCHAIN
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setInsecureFallback(false);
    job->setKey(name);
    if (run(job, nullptr) == Outcome::Failed) {
        markFailed();
        return false;
    }
    QMutexLocker lock(&state().mutex);
    state().known.insert(name, QString());
    return true;
#else
    Q_UNUSED(name);
    return false;
#endif
}

} // namespace secretkeyring
