#include "fetch/secretsstore.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QSysInfo>
#include <QtEndian>

namespace {

const QLatin1String kPrefix("enc1:");

// Both texts are part of the stored format: changing either makes stored values unreadable.
const QByteArray kKeyLabel("kelvora secrets store, key version 1.");           // 37 characters
const QByteArray kFallbackIdentity("kelvora-machine-without-a-unique-id-v01"); // 39 characters

QByteArray keystreamBlock(const QByteArray& key, quint32 index)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(key);
    char counter[4];
    qToLittleEndian(index, counter);
    hash.addData(QByteArrayView(counter, 4));
    return hash.result();
}

} // namespace

QString secretSettingsKey(const QString& name)
{
    return QStringLiteral("secrets/") + name;
}

QString secretEnvName(const QString& name)
{
    QString env = name.toUpper();
    env.replace(QLatin1Char('-'), QLatin1Char('_'));
    env.replace(QLatin1Char('.'), QLatin1Char('_'));
    return env;
}

QByteArray secretKey()
{
    QByteArray identity = QSysInfo::machineUniqueId();
    if (identity.isEmpty())
        identity = kFallbackIdentity;
    return QCryptographicHash::hash(identity + kKeyLabel, QCryptographicHash::Sha256);
}

QByteArray xorKeystream(const QByteArray& data, const QByteArray& key)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    QByteArray block;
    qsizetype blockIndex = -1;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i / 32 != blockIndex) {
            blockIndex = i / 32;
            block = keystreamBlock(key, quint32(blockIndex));
        }
        out[i] = char(data[i] ^ block[i % 32]);
    }
    return out;
}

QString decodeSecret(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    if (!stored.startsWith(kPrefix))
        return stored;
    const QByteArray cipher = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    return QString::fromUtf8(xorKeystream(cipher, secretKey()));
}

QString secretValue(const QString& name)
{
    const QString stored = QSettings().value(secretSettingsKey(name)).toString();
    if (!stored.isEmpty()) {
        const QString plain = decodeSecret(stored);
        if (!plain.isEmpty())
            return plain;
    }
    return qEnvironmentVariable(secretEnvName(name).toLocal8Bit().constData());
}

void setSecretValue(const QString& name, const QString& value)
{
    QSettings settings;
    if (value.trimmed().isEmpty()) {
        settings.remove(secretSettingsKey(name));
        return;
    }
    const QByteArray cipher = xorKeystream(value.toUtf8(), secretKey());
    settings.setValue(secretSettingsKey(name), QString(kPrefix) + QString::fromLatin1(cipher.toBase64()));
}

void seedDefaultSecrets()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("secrets"));
    const qsizetype count = settings.childKeys().size();
    settings.endGroup();
    if (count != 0)
        return;
    setSecretValue(QStringLiteral("cse_scrape_settle_ms"), QStringLiteral("2000"));
}

void seedDigikeySandboxDefault()
{
    if (!QSettings().contains(secretSettingsKey(QStringLiteral("digikey_sandbox"))))
        setSecretValue(QStringLiteral("digikey_sandbox"), QStringLiteral("0"));
}
