#pragma once

#include <QString>

#include <memory>
#include <optional>

// The desktop's keyring, through QtKeychain when the build has it, under the service "kelvora".
// A keyring request runs only on the application's main thread, for at most a few seconds: a
// caller on another thread hands its request to the main thread's event loop and waits for the
// answer, so a fetch worker reads a key that lives in the keyring after a restart too. Values it
// gave or took are remembered for the process. When it does not answer in time or reports that it
// has no backend, it is not asked again in this process, and the secrets store keeps its values in
// the settings file instead. KELVORA_NO_KEYRING=1 in the environment leaves the desktop's keyring
// out (the tests do, so that they never touch the user's keyring).
namespace secretkeyring {

// One keyring. Its calls are made on the main thread only, one at a time.
class Backend
{
public:
    enum class Outcome { Done, NotFound, Failed };

    virtual ~Backend() = default;
    virtual Outcome read(const QString& name, QString* value) = 0;
    virtual Outcome write(const QString& name, const QString& value) = 0;
    virtual Outcome remove(const QString& name) = 0;
};

// Uses `backend` in place of the desktop's keyring (null: the desktop's again), forgetting the
// remembered values and an earlier failure. Stand-in keyrings of the tests come in here.
void setBackend(std::shared_ptr<Backend> backend);

// False when there is no keyring (no QtKeychain in the build, or KELVORA_NO_KEYRING set and no
// other backend given), or it failed before.
bool usable();

// The value (empty when the keyring holds none), or nothing when the keyring cannot be asked:
// no application object, or the main thread did not get to the request in time.
std::optional<QString> read(const QString& name);
// True when the keyring took the value, or forgot it.
bool write(const QString& name, const QString& value);
bool remove(const QString& name);

} // namespace secretkeyring
