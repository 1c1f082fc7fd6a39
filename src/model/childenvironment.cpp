#include "model/childenvironment.h"

namespace {

// An allow-list: a variable added to the environment later (a new key among them) is kept back
// until it is named here.
const char* const kPassedOn[] = {
    // Finding programs, libraries and the user's folders.
    "PATH", "LD_LIBRARY_PATH", "HOME", "USER", "LOGNAME", "SHELL", "TMPDIR", "TMP", "TEMP", "XDG_RUNTIME_DIR",
    "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
    // The display and the desktop session.
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS",
    // Language, time zone and fonts.
    "LANG", "LANGUAGE", "TZ", "FONTCONFIG_FILE", "FONTCONFIG_PATH",
    // The user's proxy and certificates.
    "http_proxy", "https_proxy", "no_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY",
    "SSL_CERT_FILE", "SSL_CERT_DIR",
    // What a Windows program cannot start without.
    "SystemRoot", "SystemDrive", "windir", "ComSpec", "PATHEXT", "APPDATA", "LOCALAPPDATA", "USERPROFILE", "HOMEDRIVE",
    "HOMEPATH", "ProgramData", "ProgramFiles", "ProgramFiles(x86)", "CommonProgramFiles", "NUMBER_OF_PROCESSORS",
    "PROCESSOR_ARCHITECTURE"};

} // namespace

QProcessEnvironment childProcessEnvironment(const QStringList& extra)
{
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment child;
    const auto pass = [&](const QString& name) {
        if (ours.contains(name))
            child.insert(name, ours.value(name));
    };
    for (const char* name : kPassedOn)
        pass(QLatin1String(name));
    for (const QString& name : extra)
        pass(name);
    // The locale categories (LC_ALL, LC_CTYPE, ...).
    for (const QString& name : ours.keys()) {
        if (name.startsWith(QLatin1String("LC_")))
            pass(name);
    }
    return child;
}
