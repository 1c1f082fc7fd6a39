#pragma once

#include <QByteArray>
#include <QString>

// Named per-user values of the fetch subsystem (supplier keys, the CSE account, a few tuning
// values and paths), kept in the application settings' group "secrets", one key per name,
// enciphered with a key derived from the machine's identity so that a copied settings store does
// not reveal them elsewhere. A value missing from the store may come from the environment.
// No state of its own: every call opens its own QSettings, so any thread may call.

// The secret, else the environment variable secretEnvName(name), else an empty text.
QString secretValue(const QString& name);

// Stores the value enciphered; a value that is blank after trimming removes the key instead.
void setSecretValue(const QString& name, const QString& value);

// Stores the built-in defaults into an empty "secrets" group. No credential is built in: the
// supplier keys and the CSE account start empty.
void seedDefaultSecrets();

// Adds "digikey_sandbox" = "0" when the store lacks it.
void seedDigikeySandboxDefault();

// Building blocks.
QString secretSettingsKey(const QString& name); // "secrets/<name>"
QString secretEnvName(const QString& name);     // upper case, "-" and "." as "_"
QString decodeSecret(const QString& stored);    // "enc1:" values deciphered, others unchanged
QByteArray secretKey();                         // 32 bytes from the machine identity
QByteArray xorKeystream(const QByteArray& data, const QByteArray& key);
