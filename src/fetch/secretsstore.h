#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Named per-user values of the fetch subsystem (supplier keys, the CSE account, a few tuning
// values and paths), one per name under the application settings' group "secrets". Where a value
// lives:
// - in the desktop's keyring when one answers (secretkeyring.h); the settings then hold only the
//   mark "keyring:";
// - else in the settings as "enc2:" + Base64(nonce, ciphertext, MAC), enciphered with a random
//   per-user key kept beside the settings ("kelvora-secrets.key", mode 0600), so that a copied
//   settings file reveals nothing and a changed value reads as nothing;
// - a value of the older "enc1:" form (a key every local user of the machine could derive) or a
//   plain value typed into the settings by hand is read as it is and stored again in one of the
//   two forms above on the next save (setSecretValue).
// A value missing from the store may come from the environment. The settings folder and file are
// the user's alone. No value is ever written in the clear, nor logged.
// No state of its own: every call opens its own QSettings, and the keyring answers any thread
// (through the main thread's event loop), so any thread may call.

// The secret, else the environment variable secretEnvName(name), else an empty text.
QString secretValue(const QString& name);
// As secretValue, but nothing when the settings mark the value as kept in the keyring and the
// keyring did not answer: a value that exists is never taken for an empty one.
std::optional<QString> readableSecretValue(const QString& name);

// Stores the value (keyring, else enciphered); a value that is blank after trimming removes the
// key instead. Then stores again every value found in an older or plain form. False, with why in
// `error` (naming the key file, never the value), when the value could not be stored.
bool setSecretValue(const QString& name, const QString& value, QString* error = nullptr);

// What keeps stored values from being read: a key file that is not the key (a file of the wrong
// size, a folder in its place) while values enciphered with it are stored, named with what the
// user can do. Empty when there is nothing to say: a key file of the wrong size that no value
// depends on is replaced by the next store.
QString secretKeyFileProblem();

// Stores the built-in defaults into an empty "secrets" group. No credential is built in: the
// supplier keys and the CSE account start empty.
void seedDefaultSecrets();

// Adds "digikey_sandbox" = "0" when the store lacks it.
void seedDigikeySandboxDefault();

// Moves the supplier keys and account values found in the environment into this process's memory
// (where secretValue still finds them) and out of the environment that every child process
// inherits, the web engine's page renderers among them. For the start of main, before any other
// thread runs.
void withdrawSecretEnvironment();

// Building blocks.
QString secretSettingsKey(const QString& name); // "secrets/<name>"
QString secretEnvName(const QString& name);     // upper case, "-" and "." as "_"
QString decodeSecret(const QString& stored);    // "enc2:" and "enc1:" values deciphered, others unchanged
QByteArray secretKey();                         // the "enc1:" form's key: 32 bytes from the machine identity
QByteArray xorKeystream(const QByteArray& data, const QByteArray& key);
