// The secrets store: enciphered round trips, the environment fallback and the start-up seeding.
#include "fetch/secretsstore.h"
#include "helpers_fetch.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QtEndian>

#include <gtest/gtest.h>

using fetchtest::FetchEnvironment;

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
        EXPECT_TRUE(stored.startsWith(QLatin1String("enc1:")));
        EXPECT_FALSE(stored.contains(value));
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

    // "enc1:" alone deciphers to nothing, so the environment answers.
    QSettings().setValue(secretSettingsKey(name), QStringLiteral("enc1:"));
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
