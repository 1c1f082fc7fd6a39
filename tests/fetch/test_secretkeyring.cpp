// Secrets kept in the desktop's keyring, through a stand-in keyring that, like the real one,
// answers only on the main thread: a fetch worker reads a key that lives there after a restart,
// and a keyring that fails leaves the values enciphered in the settings file.
#include "fetch/secretkeyring.h"
#include "fetch/secretsstore.h"
#include "fetch/supplierquote.h"
#include "helpers_fetch.h"

#include <QCoreApplication>
#include <QHash>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using fetchtest::FetchEnvironment;
using Outcome = secretkeyring::Backend::Outcome;

namespace {

class StandInKeyring : public secretkeyring::Backend
{
public:
    QHash<QString, QString> entries;
    bool broken = false;
    int calls = 0;
    int callsOffTheMainThread = 0;

    Outcome read(const QString& name, QString* value) override
    {
        if (!answers())
            return Outcome::Failed;
        if (!entries.contains(name))
            return Outcome::NotFound;
        *value = entries.value(name);
        return Outcome::Done;
    }
    Outcome write(const QString& name, const QString& value) override
    {
        if (!answers())
            return Outcome::Failed;
        entries.insert(name, value);
        return Outcome::Done;
    }
    Outcome remove(const QString& name) override
    {
        if (!answers())
            return Outcome::Failed;
        return entries.remove(name) ? Outcome::Done : Outcome::NotFound;
    }

private:
    bool answers()
    {
        ++calls;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            ++callsOffTheMainThread;
            return false;
        }
        return !broken;
    }
};

// The stand-in in place of the desktop's keyring while alive.
struct InstalledKeyring
{
    std::shared_ptr<StandInKeyring> keyring = std::make_shared<StandInKeyring>();
    InstalledKeyring() { secretkeyring::setBackend(keyring); }
    ~InstalledKeyring() { secretkeyring::setBackend(nullptr); }
    // What a new process knows: nothing remembered, the keyring asked again (and its calls
    // counted afresh).
    void restart()
    {
        secretkeyring::setBackend(keyring);
        keyring->calls = 0;
    }
};

QString stored(const QString& name)
{
    return QSettings().value(secretSettingsKey(name)).toString();
}

// Runs `work` on a thread of its own while this thread serves its event loop, as the window
// does while its fetch workers run.
void onWorker(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    ASSERT_TRUE(fetchtest::waitUntil([&] { return thread->isFinished(); }, 60000));
    thread->wait();
}

} // namespace

TEST(SecretKeyring, AWorkerReadsAKeyFromTheKeyringAfterARestart)
{
    FetchEnvironment env;
    InstalledKeyring installed;
    const QString name = QStringLiteral("mouser_api_key");
    setSecretValue(name, QStringLiteral("mk-123"));
    EXPECT_EQ(stored(name), QStringLiteral("keyring:"));
    EXPECT_EQ(installed.keyring->entries.value(name), QStringLiteral("mk-123"));
    QSettings().sync();
    EXPECT_FALSE(fetchtest::readFile(QSettings().fileName()).contains("mk-123"));

    // The main thread has not read the key in this process: the worker's price lookup still
    // finds it and sends it.
    installed.restart();
    env.server.on(QStringLiteral("/api/v1.0/search/partnumber"),
                  standin::Reply::json(R"({"SearchResults":{"Parts":[{"Manufacturer":"TI"}]}})"));
    SupplierQuote quote;
    onWorker([&] { quote = mouser(QStringLiteral("LM358P"), 0); });
    EXPECT_FALSE(quote.error.startsWith(QStringLiteral("Mouser API key not set"))) << quote.error.toStdString();
    const QList<standin::Request> sent = env.server.requestsFor(QStringLiteral("/api/v1.0/search/partnumber"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().query.queryItemValue(QStringLiteral("apiKey")), QStringLiteral("mk-123"));
    EXPECT_EQ(installed.keyring->callsOffTheMainThread, 0);
    EXPECT_EQ(installed.keyring->calls, 1);

    // Later readers, on any thread, are answered from what the process read once.
    QString again;
    onWorker([&] { again = secretValue(name); });
    EXPECT_EQ(again, QStringLiteral("mk-123"));
    EXPECT_EQ(secretValue(name), QStringLiteral("mk-123"));
    EXPECT_EQ(installed.keyring->calls, 1);

    // A key removed in one process is gone from the keyring for the next one too; the
    // environment answers then.
    setSecretValue(name, QString());
    EXPECT_FALSE(installed.keyring->entries.contains(name));
    EXPECT_FALSE(QSettings().contains(secretSettingsKey(name)));
    installed.restart();
    env.setEnv("MOUSER_API_KEY", "from-env");
    QString removed;
    onWorker([&] { removed = secretValue(name); });
    EXPECT_EQ(removed, QStringLiteral("from-env"));
    EXPECT_EQ(installed.keyring->callsOffTheMainThread, 0);
}

TEST(SecretKeyring, AKeyringThatFailsLeavesTheValuesEncipheredInTheFile)
{
    FetchEnvironment env;
    InstalledKeyring installed;
    installed.keyring->broken = true;
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("pw-secret"));
    EXPECT_TRUE(stored(QStringLiteral("cse_password")).startsWith(QLatin1String("enc2:")));
    EXPECT_FALSE(secretkeyring::usable());
    const int asked = installed.keyring->calls;

    // Once failed, it is not asked again in this process; the file answers every thread.
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("user"));
    QString password;
    QString user;
    onWorker([&] {
        password = secretValue(QStringLiteral("cse_password"));
        user = secretValue(QStringLiteral("cse_username"));
    });
    EXPECT_EQ(password, QStringLiteral("pw-secret"));
    EXPECT_EQ(user, QStringLiteral("user"));
    EXPECT_EQ(installed.keyring->calls, asked);
}
