#pragma once

#include <QString>

#include <optional>

// The desktop's keyring, through QtKeychain when the build has it, under the service "kelvora".
// It is asked only from the application's main thread, each request for at most a few seconds;
// values it gave or took are remembered for the process, so worker threads read them from
// there. When it does not answer in time or reports that it has no backend, it is not asked
// again in this process, and the secrets store keeps its values in the settings file instead.
// KELVORA_NO_KEYRING=1 in the environment leaves it out (the tests do, so that they never touch
// the user's keyring).
namespace secretkeyring {

// False when the build has no QtKeychain, KELVORA_NO_KEYRING is set, or it failed before.
bool usable();

// The value (empty when the keyring holds none), or nothing when the keyring cannot be asked.
std::optional<QString> read(const QString& name);
// True when the keyring took the value, or forgot it.
bool write(const QString& name, const QString& value);
bool remove(const QString& name);

} // namespace secretkeyring
