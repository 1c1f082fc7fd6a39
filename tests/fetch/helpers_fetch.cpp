/*
 * Sets up and takes down the surroundings in which the fetch tests run, and supplies small files
 * for them. FetchEnvironment moves settings aside, points the services at its server and changes
 * environment variables through setEnv(), which remembers old values for the destructor. The log
 * and output captures swap a process-wide handler or descriptor while they live and put the former
 * one back. The log lines sit in file-wide variables behind a mutex, since a Qt message handler is
 * a plain function and can be called from several threads.
 */
#include "helpers_fetch.h"

#include "fetch/configdir.h"
#include "fetch/csempnscraper.h"
#include "fetch/digikeytokencache.h"
#include "fetch/ipartprovider.h"
#include "fetch/serviceurls.h"
#include "testsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace fetchtest {

namespace {

const FetchService kAllServices[] = {FetchService::MouserApi,         FetchService::DigikeyApi,
                                     FetchService::DigikeySandboxApi, FetchService::DigikeyWeb,
                                     FetchService::OctopartApi,       FetchService::Cse};

const char* const kSecretEnv[] = {
    "MOUSER_API_KEY",   "DIGIKEY_CLIENT_ID", "DIGIKEY_CLIENT_SECRET",   "DIGIKEY_SANDBOX",      "DIGIKEY_SITE",
    "DIGIKEY_LANGUAGE", "DIGIKEY_CURRENCY",  "OCTOPART_API_KEY",        "CSE_USERNAME",         "CSE_PASSWORD",
    "CHROMIUM_PATH",    "CSE_EPW_INBOX",     "MOUSER_SCRAPE_SETTLE_MS", "CSE_SCRAPE_SETTLE_MS", "PATH"};

QMutex g_logMutex;
QStringList g_logLines;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&g_logMutex);
    g_logLines.append(message);
}

} // namespace

FetchEnvironment::FetchEnvironment()
{
    // Comes first because configFolder() follows the XDG_CONFIG_HOME that this call sets.
    isolateUserSettings(dir.filePath(QStringLiteral("settings")));
    QDir().mkpath(configFolder());
    for (FetchService service : kAllServices)
        setServiceBaseUrlForTesting(service, server.baseUrl());
    for (const char* name : kSecretEnv)
        setEnv(name, QByteArray());
    // No real browser: the search path holds nothing.
    setEnv("PATH", dir.filePath(QStringLiteral("no-programs")).toLocal8Bit());
    digikeyTokenCache().clear();
}

QString FetchEnvironment::configFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

FetchEnvironment::~FetchEnvironment()
{
    for (FetchService service : kAllServices)
        setServiceBaseUrlForTesting(service, QUrl());
    CseMpnScraper::setPageFactoryForTesting({});
    digikeyTokenCache().clear();
    // Undone newest first, because a name can be saved twice. PATH is first saved with its
    // original value and then as unset; going backwards, the original is written last and stays.
    for (auto it = savedEnv.crbegin(); it != savedEnv.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void FetchEnvironment::setEnv(const char* name, const QByteArray& value)
{
    const std::optional<QByteArray> old =
        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    savedEnv.append({QByteArray(name), old});
    // A null value removes the variable, while an empty but non-null one leaves it set to nothing.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

// Lines and former handler are file-wide, so only one capture may be alive at a time. Messages are
// kept here and not passed on to the former handler.
LogCapture::LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    g_logLines.clear();
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logLines;
}

StdoutCapture::StdoutCapture()
{
    path = dir.filePath(QStringLiteral("stdout.txt"));
    // Text buffered earlier still belongs to the real output, so it must leave before the
    // descriptor is switched. The destructor flushes for the opposite reason: its last text
    // belongs in the file.
    std::fflush(stdout);
    saved = ::dup(1);
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
}

// Returns the whole file each time, without ending the capture or dropping what was read.
QString StdoutCapture::text()
{
    std::fflush(stdout);
    return QString::fromUtf8(readFile(path));
}

ResultRecorder::ResultRecorder(IPartProvider* provider)
{
    connection = QObject::connect(provider, &IPartProvider::finished, provider,
                                  [this](const PartFetchResult& result) { results.append(result); });
}

ResultRecorder::~ResultRecorder()
{
    // The provider may outlive the recorder, and the connected lambda writes into this object.
    QObject::disconnect(connection);
}

// Counts from construction, not from this call: with one result already in, waitFor(2) waits for
// one more.
bool ResultRecorder::waitFor(int n, int ms)
{
    return waitUntil([this, n] { return results.size() >= n; }, ms);
}

bool waitUntil(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

QByteArray symbolLibrary(const QString& name)
{
    return QStringLiteral("(kicad_symbol_lib (version 20231120) (generator \"test\")\n"
                          "  (symbol \"%1\" (in_bom yes) (on_board yes)\n"
                          "    (property \"Reference\" \"U\" (at 0 0 0))\n"
                          "    (property \"Value\" \"%1\" (at 0 0 0))\n"
                          "    (symbol \"%1_1_1\"\n"
                          "      (pin passive line (at 0 0 0) (length 2.54) (name \"A\") (number \"1\"))))\n"
                          ")\n")
        .arg(name)
        .toUtf8();
}

// Page objects are numbered from 2, after the page tree: three pages become objects 2, 3 and 4.
// The /Count entry stays 0 whatever `pages` is.
QByteArray pdfWithPages(int pages, int padding)
{
    QByteArray out = "%PDF-1.4\n1 0 obj << /Type /Pages /Count 0 >> endobj\n";
    for (int i = 0; i < pages; ++i)
        out += QByteArray::number(i + 2) + " 0 obj << /Type /Page >> endobj\n";
    return out + QByteArray(padding, ' ') + "%%EOF\n";
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first; true only when every byte was accepted.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    // The iterator promises no order, so sorting is what makes lists comparable.
    files.sort();
    return files;
}

} // namespace fetchtest
