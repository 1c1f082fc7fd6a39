#include "fetch/secretsstore.h"

#include "fetch/secretkeyring.h"
#include "model/atomicwrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSettings>
#include <QSysInfo>
#include <QThread>
#include <QtEndian>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kLegacyPrefix("enc1:");
const QLatin1String kPrefix("enc2:");
// The settings hold only this mark when the value itself is in the keyring.
const QLatin1String kKeyringMark("keyring:");

// Both texts are part of the legacy format: changing either makes old values unreadable.
const QByteArray kKeyLabel("kelvora secrets store, key version 1.");           // 37 characters
const QByteArray kFallbackIdentity("kelvora-machine-without-a-unique-id-v01"); // 39 characters

constexpr qsizetype kStoreKeySize = 32;

// The names whose environment values no child process may see.
const char* const kCredentialNames[] = {"mouser_api_key",   "digikey_client_id", "digikey_client_secret",
                                        "octopart_api_key", "cse_username",      "cse_password"};

struct WithdrawnEnvironment
{
    QMutex mutex;
    QHash<QString, QString> values; // by variable name
};

WithdrawnEnvironment& withdrawn()
{
    static WithdrawnEnvironment w;
    return w;
}
constexpr qsizetype kNonceSize = 16;
constexpr qsizetype kTagSize = 32;

QByteArray keystreamBlock(const QByteArray& key, quint32 index)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(key);
    char counter[4];
    qToLittleEndian(index, counter);
    hash.addData(QByteArrayView(counter, 4));
    return hash.result();
}

QString settingsFile()
{
    return QSettings().fileName();
}

QString keyFilePath()
{
    return QFileInfo(settingsFile()).absolutePath() + QStringLiteral("/kelvora-secrets.key");
}

// The settings folder is the user's alone (0700) and the settings file too (0600): created empty
// with that mode before anything is written, so that the settings writer, which keeps an existing
// file's mode, never makes it readable to others.
void makeSettingsPrivate()
{
    const QString file = settingsFile();
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    QDir().mkpath(QString::fromLocal8Bit(folder));
    ::chmod(folder.constData(), 0700);
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat info;
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        ::chmod(path.constData(), 0600);
}

// How many stored values are enciphered with the per-user key: what a lost key file takes
// with it.
int valuesEncipheredWithTheKey()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("secrets"));
    int count = 0;
    for (const QString& name : settings.childKeys()) {
        if (settings.value(name).toString().startsWith(kPrefix))
            ++count;
    }
    return count;
}

// What keeps a key file that is there from being the key, or empty when it is one: a folder or
// a device in its place, or a file of the wrong size (what a run killed between claiming the
// name and filling it leaves).
QString unusableKeyFile(const QByteArray& path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return QString();
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(QFile::decodeName(path));
    if (info.st_size != kStoreKeySize)
        return QStringLiteral("%1 is %2 bytes long instead of %3")
            .arg(QFile::decodeName(path))
            .arg(qint64(info.st_size))
            .arg(kStoreKeySize);
    return QString();
}

QString dependentValuesMessage(const QString& unusable, int dependents)
{
    return QStringLiteral("The secrets key file %1: the %2 stored key(s) enciphered with it cannot be read, and no "
                          "new key is stored while it is there. Put back a copy of the file, or move it aside to "
                          "start a new one (the stored keys must then be typed again).")
        .arg(unusable)
        .arg(dependents);
}

// Writes a new random key to `path` with mode 0600, over whatever stands there; empty with
// `problem` when it cannot.
QByteArray writeNewKey(const QByteArray& path, QString* problem)
{
    QByteArray key(kStoreKeySize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + kStoreKeySize));
    QString reason;
    if (!saveBinaryAtomically(
            QFile::decodeName(path), key, [](SaveStep, const QString& why) { return why; }, &reason)) {
        if (problem)
            *problem = QStringLiteral("%1 cannot be written: %2").arg(QFile::decodeName(path), reason);
        return QByteArray();
    }
    ::chmod(path.constData(), 0600);
    return key;
}

// The per-user key of the stored values: 32 random bytes in a file of mode 0600 beside the
// settings, made on first use. Empty when there is none and `create` is false, or it cannot be
// made or read; then `problem` (when given) says why. A key file of the wrong size that no stored
// value depends on is replaced; one that values depend on is kept for the user to mend.
QByteArray storeKey(bool create, QString* problem = nullptr)
{
    const QByteArray path = QFile::encodeName(keyFilePath());
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat info;
            QByteArray key(kStoreKeySize, Qt::Uninitialized);
            const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == kStoreKeySize &&
                ::read(fd, key.data(), size_t(kStoreKeySize)) == kStoreKeySize;
            if (ok && (info.st_mode & 077) != 0)
                ::fchmod(fd, 0600);
            ::close(fd);
            if (ok)
                return key;
            // Another process may be writing it this moment.
            QThread::msleep(25);
            continue;
        }
        if (errno != ENOENT || !create) {
            if (problem)
                *problem = errno == ENOENT ? QStringLiteral("%1 does not exist").arg(keyFilePath())
                                           : QStringLiteral("%1 cannot be read: %2")
                                                 .arg(keyFilePath(), QString::fromLocal8Bit(::strerror(errno)));
            return QByteArray();
        }
        makeSettingsPrivate();
        // Claim the name with mode 0600; the checked writer keeps that mode when it fills it.
        const int claim = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (claim < 0)
            continue;
        ::close(claim);
        QString reason;
        const QByteArray key = writeNewKey(path, &reason);
        if (key.isEmpty()) {
            ::unlink(path.constData());
            if (problem)
                *problem = reason;
        }
        return key;
    }
    // Still unusable after every wait: no writer is at work on it.
    const QString unusable = unusableKeyFile(path);
    if (!create || unusable.isEmpty()) {
        if (problem)
            *problem = unusable.isEmpty() ? QStringLiteral("%1 cannot be read").arg(keyFilePath()) : unusable;
        return QByteArray();
    }
    if (const int dependents = valuesEncipheredWithTheKey(); dependents > 0) {
        if (problem)
            *problem = dependentValuesMessage(unusable, dependents);
        return QByteArray();
    }
    qWarning("[fetch] %s and no stored key depends on it: a new one replaces it", qPrintable(unusable));
    return writeNewKey(path, problem);
}

QByteArray subKey(const QByteArray& key, const char* purpose)
{
    return QMessageAuthenticationCode::hash(QByteArray(purpose), key, QCryptographicHash::Sha256);
}

// "enc2:" + Base64(nonce, ciphertext, tag): the keystream of the per-user key and a fresh nonce,
// then a MAC over nonce and ciphertext, so that a wrong key or a changed value reads as nothing.
QString encodeSecret(const QString& value, const QByteArray& key)
{
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(nonce.data()),
                                         reinterpret_cast<quint32*>(nonce.data() + kNonceSize));
    const QByteArray cipher = xorKeystream(value.toUtf8(), subKey(key, "enc") + nonce);
    const QByteArray tag =
        QMessageAuthenticationCode::hash(nonce + cipher, subKey(key, "mac"), QCryptographicHash::Sha256);
    return QString(kPrefix) + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

QString decodeCurrent(const QString& stored)
{
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    if (blob.size() < kNonceSize + kTagSize)
        return QString();
    const QByteArray key = storeKey(false);
    if (key.isEmpty())
        return QString();
    const QByteArray nonce = blob.left(kNonceSize);
    const QByteArray cipher = blob.mid(kNonceSize, blob.size() - kNonceSize - kTagSize);
    const QByteArray tag = blob.right(kTagSize);
    const QByteArray expected =
        QMessageAuthenticationCode::hash(nonce + cipher, subKey(key, "mac"), QCryptographicHash::Sha256);
    // Compared in full, not stopping at the first difference.
    char diff = 0;
    for (qsizetype i = 0; i < kTagSize; ++i)
        diff |= char(tag[i] ^ expected[i]);
    if (diff != 0)
        return QString();
    return QString::fromUtf8(xorKeystream(cipher, subKey(key, "enc") + nonce));
}

// Stores the value where it is safest: the keyring when one answers (the settings keep only a
// mark), else enciphered in the private settings file. False, with why in `problem`, when
// neither took it.
bool storeValue(QSettings& settings, const QString& name, const QString& value, QString* problem = nullptr)
{
    if (secretkeyring::write(name, value)) {
        settings.setValue(secretSettingsKey(name), QString(kKeyringMark));
        return true;
    }
    const QByteArray key = storeKey(true, problem);
    if (key.isEmpty())
        return false;
    settings.setValue(secretSettingsKey(name), encodeSecret(value, key));
    return true;
}

// Values of the older form (a key every local user could derive) and plain values typed into the
// settings by hand are stored again in the current form. A value that is no text (a list read
// from a hand-edited file) is left as it is.
void rewriteWeakValues(QSettings& settings)
{
    settings.beginGroup(QStringLiteral("secrets"));
    const QStringList names = settings.childKeys();
    settings.endGroup();
    for (const QString& name : names) {
        const QString stored = settings.value(secretSettingsKey(name)).toString();
        if (stored.isEmpty() || stored.startsWith(kPrefix) || stored == kKeyringMark)
            continue;
        const QString plain = decodeSecret(stored);
        if (plain.trimmed().isEmpty())
            settings.remove(secretSettingsKey(name));
        else
            storeValue(settings, name, plain);
    }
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
    if (stored.startsWith(kPrefix))
        return decodeCurrent(stored);
    if (!stored.startsWith(kLegacyPrefix))
        return stored;
    const QByteArray cipher = QByteArray::fromBase64(stored.mid(kLegacyPrefix.size()).toLatin1());
    return QString::fromUtf8(xorKeystream(cipher, secretKey()));
}

std::optional<QString> readableSecretValue(const QString& name)
{
    if (QSettings().value(secretSettingsKey(name)).toString() == kKeyringMark && !secretkeyring::read(name))
        return std::nullopt;
    return secretValue(name);
}

QString secretValue(const QString& name)
{
    const QString stored = QSettings().value(secretSettingsKey(name)).toString();
    if (!stored.isEmpty()) {
        const QString plain =
            stored == kKeyringMark ? secretkeyring::read(name).value_or(QString()) : decodeSecret(stored);
        if (!plain.isEmpty())
            return plain;
    }
    const QString variable = secretEnvName(name);
    const QByteArray key = variable.toLocal8Bit();
    if (qEnvironmentVariableIsSet(key.constData()))
        return qEnvironmentVariable(key.constData());
    QMutexLocker lock(&withdrawn().mutex);
    return withdrawn().values.value(variable);
}

void withdrawSecretEnvironment()
{
    QMutexLocker lock(&withdrawn().mutex);
    for (const char* name : kCredentialNames) {
        const QString variable = secretEnvName(QLatin1String(name));
        const QByteArray key = variable.toLocal8Bit();
        if (!qEnvironmentVariableIsSet(key.constData()))
            continue;
        withdrawn().values.insert(variable, qEnvironmentVariable(key.constData()));
        qunsetenv(key.constData());
    }
}

bool setSecretValue(const QString& name, const QString& value, QString* error)
{
    makeSettingsPrivate();
    QSettings settings;
    bool stored = true;
    if (value.trimmed().isEmpty()) {
        if (settings.value(secretSettingsKey(name)).toString() == kKeyringMark)
            secretkeyring::remove(name);
        settings.remove(secretSettingsKey(name));
    } else if (QString problem; !storeValue(settings, name, value, &problem)) {
        // The value is never written in the clear; the reason names the file, never the value.
        qWarning("[fetch] secret \"%s\" not stored (no keyring answered): %s", qPrintable(name), qPrintable(problem));
        if (error)
            *error = problem;
        stored = false;
    }
    rewriteWeakValues(settings);
    return stored;
}

QString secretKeyFileProblem()
{
    const QString unusable = unusableKeyFile(QFile::encodeName(keyFilePath()));
    if (unusable.isEmpty())
        return QString();
    const int dependents = valuesEncipheredWithTheKey();
    return dependents > 0 ? dependentValuesMessage(unusable, dependents) : QString();
}

void seedDefaultSecrets()
{
    makeSettingsPrivate();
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
