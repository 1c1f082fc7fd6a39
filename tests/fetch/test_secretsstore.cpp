// The secrets store: enciphered round trips with a private per-user key, the older form still
// read and rewritten, private file modes, the environment fallback and the start-up seeding.
#include "fetch/secretsstore.h"
#include "helpers_fetch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

using fetchtest::FetchEnvironment;
using fetchtest::LogCapture;

namespace {

QString settingsFile()
{
    return QSettings().fileName();
}

QString keyFile()
{
    return QFileInfo(settingsFile()).absolutePath() + QStringLiteral("/kelvora-secrets.key");
}

int modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

QString stored(const char* name)
{
    return QSettings().value(secretSettingsKey(QLatin1String(name))).toString();
}

// A value as the older form stored it: enciphered with the key any local user could derive.
QString legacyValue(const QString& value)
{
    return QStringLiteral("enc1:") + QString::fromLatin1(xorKeystream(value.toUtf8(), secretKey()).toBase64());
}

} // namespace

TEST(SecretsStore, ValuesOfEveryLengthRoundTripEnciphered)
{
    FetchEnvironment env;
    const QString values[] = {
        QStringLiteral("x"),
        QStringLiteral(" x "), // stored untrimmed
        QString(31, QLatin1Char('a')),
        QString(32, QLatin1Char('b')), // one whole keystream block
        QString(33, QLatin1Char('c')), // the first byte of the second block
        QString(200, QLatin1Char('d')),
        QStringLiteral("Grüße, 東京 🔑"), // UTF-8 on the way in and out
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        setSecretValue(QStringLiteral("mouser_api_key"), value);
        const QString stored = QSettings().value(QStringLiteral("secrets/mouser_api_key")).toString();
        EXPECT_TRUE(stored.startsWith(QLatin1String("enc2:")));
        // (A value of a letter or two may turn up in any Base64 text by chance.)
        if (value.trimmed().size() > 3) {
            EXPECT_FALSE(stored.contains(value));
        }
        EXPECT_EQ(secretValue(QStringLiteral("mouser_api_key")), value);
    }
}

TEST(SecretsStore, KeystreamCombinesEachByteWithItsBlock)
{
    const QByteArray key(32, '\x5a');
    const QByteArray zeros(70, '\0');
    const QByteArray stream = xorKeystream(zeros, key);
    ASSERT_EQ(stream.size(), 70);
    for (quint32 block = 0; block < 3; ++block) {
        char counter[4];
        qToLittleEndian(block, counter);
        const QByteArray expected = QCryptographicHash::hash(key + QByteArray(counter, 4), QCryptographicHash::Sha256);
        EXPECT_EQ(stream.mid(block * 32, 32), expected.left(70 - block * 32)) << "block " << block;
    }
    // Enciphering and deciphering are one operation.
    EXPECT_EQ(xorKeystream(stream, key), zeros);
    EXPECT_EQ(secretKey().size(), 32);
}

TEST(SecretsStore, StoredValueWinsOverTheEnvironmentAndBlankValuesRemoveTheKey)
{
    FetchEnvironment env;
    const QString name = QStringLiteral("cse_password");
    env.setEnv("CSE_PASSWORD", "from-env");
    EXPECT_EQ(secretValue(name), QStringLiteral("from-env"));

    setSecretValue(name, QStringLiteral("stored"));
    EXPECT_EQ(secretValue(name), QStringLiteral("stored"));

    // A value typed into the settings by hand is taken as it is.
    QSettings().setValue(secretSettingsKey(name), QStringLiteral("plain text"));
    EXPECT_EQ(secretValue(name), QStringLiteral("plain text"));

    // "enc1:" alone deciphers to nothing, so the environment answers; so does a value of the
    // current form that was changed or made with another key.
    QSettings().setValue(secretSettingsKey(name), QStringLiteral("enc1:"));
    EXPECT_EQ(secretValue(name), QStringLiteral("from-env"));
    setSecretValue(name, QStringLiteral("stored"));
    QString changed = QSettings().value(secretSettingsKey(name)).toString();
    changed[changed.size() - 5] = changed[changed.size() - 5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QSettings().setValue(secretSettingsKey(name), changed);
    EXPECT_EQ(secretValue(name), QStringLiteral("from-env"));
    QSettings().setValue(secretSettingsKey(name), QStringLiteral("enc2:"));
    EXPECT_EQ(secretValue(name), QStringLiteral("from-env"));

    setSecretValue(name, QStringLiteral("   "));
    EXPECT_FALSE(QSettings().contains(secretSettingsKey(name)));
    EXPECT_EQ(secretValue(name), QStringLiteral("from-env"));
}

TEST(SecretsStore, NamesMapToSettingsKeysAndEnvironmentVariables)
{
    EXPECT_EQ(secretSettingsKey(QStringLiteral("mouser_api_key")), QStringLiteral("secrets/mouser_api_key"));
    EXPECT_EQ(secretEnvName(QStringLiteral("mouser_api_key")), QStringLiteral("MOUSER_API_KEY"));
    EXPECT_EQ(secretEnvName(QStringLiteral("chromium_path")), QStringLiteral("CHROMIUM_PATH"));
    EXPECT_EQ(secretEnvName(QStringLiteral("a-b.c")), QStringLiteral("A_B_C"));
    EXPECT_EQ(decodeSecret(QString()), QString());
}

TEST(SecretsStore, SeedingStoresNoCredentialAndAddsTheSandboxSwitchOnce)
{
    FetchEnvironment env;
    seedDefaultSecrets();
    seedDigikeySandboxDefault();
    QSettings settings;
    settings.beginGroup(QStringLiteral("secrets"));
    QStringList keys = settings.childKeys();
    keys.sort();
    settings.endGroup();
    EXPECT_EQ(keys, QStringList({QStringLiteral("cse_scrape_settle_ms"), QStringLiteral("digikey_sandbox")}));
    EXPECT_EQ(secretValue(QStringLiteral("cse_scrape_settle_ms")), QStringLiteral("2000"));
    EXPECT_EQ(secretValue(QStringLiteral("digikey_sandbox")), QStringLiteral("0"));
    for (const char* name : {"mouser_api_key", "cse_username", "cse_password"}) {
        EXPECT_EQ(secretValue(QLatin1String(name)), QString()) << name;
    }

    // A user who removed one default keeps it removed; an existing switch is left alone.
    setSecretValue(QStringLiteral("cse_scrape_settle_ms"), QString());
    setSecretValue(QStringLiteral("digikey_sandbox"), QStringLiteral("1"));
    seedDefaultSecrets();
    seedDigikeySandboxDefault();
    EXPECT_EQ(secretValue(QStringLiteral("cse_scrape_settle_ms")), QString());
    EXPECT_EQ(secretValue(QStringLiteral("digikey_sandbox")), QStringLiteral("1"));

    // Removing every secret brings the defaults back at the next start.
    setSecretValue(QStringLiteral("digikey_sandbox"), QString());
    seedDefaultSecrets();
    EXPECT_EQ(secretValue(QStringLiteral("cse_scrape_settle_ms")), QStringLiteral("2000"));
}

TEST(SecretsStore, TheSettingsAndTheKeyAreTheUsersAloneAndTheKeyIsRandom)
{
    FetchEnvironment env;
    // A settings file and folder that something else made readable to everyone.
    const QString folder = QFileInfo(settingsFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QSettings().setValue(QStringLiteral("ui/grid_mm"), 1.27);
    QSettings().sync();
    ::chmod(QFile::encodeName(settingsFile()).constData(), 0644);
    EXPECT_FALSE(QFileInfo::exists(keyFile()));

    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("mouser-secret"));
    QSettings().sync();
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(settingsFile()), 0600);
    EXPECT_EQ(modeOf(keyFile()), 0600);
    const QByteArray key = fetchtest::readFile(keyFile());
    EXPECT_EQ(key.size(), 32);
    // Not derived from anything another user can read.
    EXPECT_NE(key, secretKey());
    EXPECT_FALSE(fetchtest::readFile(settingsFile()).contains("mouser-secret"));

    // A fresh nonce per value: equal values do not look equal.
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("mouser-secret"));
    EXPECT_NE(stored("cse_password"), stored("mouser_api_key"));
    EXPECT_EQ(secretValue(QStringLiteral("cse_password")), QStringLiteral("mouser-secret"));

    // Without the key the values read as nothing; the environment still answers.
    ASSERT_TRUE(QFile::remove(keyFile()));
    env.setEnv("MOUSER_API_KEY", "from-env");
    EXPECT_EQ(secretValue(QStringLiteral("mouser_api_key")), QStringLiteral("from-env"));

    // Another user (another settings folder) gets a key of their own.
    FetchEnvironment other;
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("x"));
    EXPECT_EQ(fetchtest::readFile(keyFile()).size(), 32);
    EXPECT_NE(fetchtest::readFile(keyFile()), key);
}

TEST(SecretsStore, OlderAndPlainValuesAreReadAndStoredAgainInTheNewFormOnTheNextSave)
{
    FetchEnvironment env;
    QSettings().setValue(secretSettingsKey(QStringLiteral("digikey_client_secret")),
                         legacyValue(QStringLiteral("dk-secret")));
    QSettings().setValue(secretSettingsKey(QStringLiteral("cse_username")), legacyValue(QStringLiteral("  ")));
    // Typed into the settings file by hand.
    QSettings().setValue(secretSettingsKey(QStringLiteral("octopart_api_key")), QStringLiteral("octo-plain"));
    QSettings().setValue(secretSettingsKey(QStringLiteral("cse_password")), QStringLiteral("   "));
    QSettings().sync();
    ASSERT_TRUE(fetchtest::readFile(settingsFile()).contains("octo-plain"));
    EXPECT_EQ(secretValue(QStringLiteral("digikey_client_secret")), QStringLiteral("dk-secret"));
    EXPECT_EQ(secretValue(QStringLiteral("octopart_api_key")), QStringLiteral("octo-plain"));

    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("m"));
    EXPECT_TRUE(stored("digikey_client_secret").startsWith(QLatin1String("enc2:")));
    EXPECT_EQ(secretValue(QStringLiteral("digikey_client_secret")), QStringLiteral("dk-secret"));
    EXPECT_FALSE(QSettings().contains(secretSettingsKey(QStringLiteral("cse_username"))));
    EXPECT_TRUE(stored("octopart_api_key").startsWith(QLatin1String("enc2:")));
    EXPECT_EQ(secretValue(QStringLiteral("octopart_api_key")), QStringLiteral("octo-plain"));
    EXPECT_FALSE(QSettings().contains(secretSettingsKey(QStringLiteral("cse_password"))));
    QSettings().sync();
    EXPECT_FALSE(fetchtest::readFile(settingsFile()).contains("octo-plain"));
}

TEST(SecretsStore, AValueThatCannotBeStoredIsNeverWrittenInTheClearNorLogged)
{
    FetchEnvironment env;
    // The key's place is taken by a folder: no key can be made.
    ASSERT_TRUE(QDir().mkpath(keyFile()));
    LogCapture log;
    fetchtest::StdoutCapture out;
    setSecretValue(QStringLiteral("octopart_api_key"), QStringLiteral("octo-secret"));
    QSettings().sync();
    EXPECT_FALSE(QSettings().contains(secretSettingsKey(QStringLiteral("octopart_api_key"))));
    EXPECT_FALSE(fetchtest::readFile(settingsFile()).contains("octo-secret"));
    EXPECT_EQ(secretValue(QStringLiteral("octopart_api_key")), QString());
    const QString logged = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QStringLiteral("\"octopart_api_key\" not stored"))) << logged.toStdString();
    EXPECT_FALSE((logged + out.text()).contains(QStringLiteral("octo-secret")));
}

TEST(SecretsStore, WithoutAKeyringThatAnswersTheValuesGoToTheFileAtOnce)
{
    // Only where no desktop session could answer: the test must never write a real keyring.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "a desktop session is present";
    FetchEnvironment env;
    env.setEnv("KELVORA_NO_KEYRING", QByteArray());
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("pw"));
    EXPECT_TRUE(stored("cse_password").startsWith(QLatin1String("enc2:")));
    EXPECT_EQ(secretValue(QStringLiteral("cse_password")), QStringLiteral("pw"));
}

// A key file of the wrong size (a run killed between claiming the name and filling it leaves
// one of 0 bytes) is replaced when no stored value depends on it; one that values depend on is
// kept, named, and every store says why it failed instead of dropping the value without a word.
TEST(SecretsStore, AKeyFileOfTheWrongSizeIsReplacedOnlyWhenNoValueDependsOnIt)
{
    const struct
    {
        const char* what;
        QByteArray keyFile;
        bool valueStored; // an "enc2:" value is there before
    } cases[] = {
        {"empty, nothing stored", QByteArray(), false},
        {"short, nothing stored", QByteArray(5, 'k'), false},
        {"empty, a value depends on it", QByteArray(), true},
        {"long, a value depends on it", QByteArray(64, 'k'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FetchEnvironment env;
        if (c.valueStored) {
            ASSERT_TRUE(setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("typed-before")));
            ASSERT_TRUE(stored("mouser_api_key").startsWith(QLatin1String("enc2:")));
        }
        QFile file(keyFile());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile()).absolutePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.keyFile);
        file.close();

        LogCapture log;
        QString error;
        const bool ok = setSecretValue(QStringLiteral("digikey_client_id"), QStringLiteral("typed-now"), &error);
        if (!c.valueStored) {
            EXPECT_TRUE(ok) << error.toStdString();
            EXPECT_EQ(secretValue(QStringLiteral("digikey_client_id")), QStringLiteral("typed-now"));
            EXPECT_EQ(fetchtest::readFile(keyFile()).size(), 32);
            EXPECT_EQ(modeOf(keyFile()), 0600);
            EXPECT_EQ(secretKeyFileProblem(), QString());
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.contains(keyFile())) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("%1 bytes long instead of 32").arg(c.keyFile.size())))
            << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("typed-now")));
        EXPECT_FALSE(QSettings().contains(secretSettingsKey(QStringLiteral("digikey_client_id"))));
        // The file the stored value needs is left for the user to mend, and named at start.
        EXPECT_EQ(fetchtest::readFile(keyFile()), c.keyFile);
        EXPECT_TRUE(stored("mouser_api_key").startsWith(QLatin1String("enc2:")));
        const QString problem = secretKeyFileProblem();
        EXPECT_TRUE(problem.contains(keyFile())) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("1 stored key(s)"))) << problem.toStdString();
        const QString logged = log.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(logged.contains(QStringLiteral("\"digikey_client_id\" not stored"))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(QStringLiteral("cannot be written"))) << logged.toStdString();

        // Moved aside, the next store makes a new key.
        ASSERT_TRUE(QFile::rename(keyFile(), keyFile() + QStringLiteral(".damaged")));
        EXPECT_TRUE(setSecretValue(QStringLiteral("digikey_client_id"), QStringLiteral("typed-now")));
        EXPECT_EQ(secretValue(QStringLiteral("digikey_client_id")), QStringLiteral("typed-now"));
        EXPECT_EQ(secretKeyFileProblem(), QString());
    }
}
