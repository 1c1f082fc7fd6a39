#pragma once

// Shared fixtures of the fetch tests: a private application and settings folder with every web
// service pointed at one loopback stand-in server, captured log and standard-output lines, small
// ZIP archives and KiCad symbol libraries, and a recorder of provider answers.

#include "fetch/partfetchresult.h"
#include "model/helpers_qtprint.h"
#include "standinserver.h"
#include "testzip.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class IPartProvider;

namespace fetchtest {

// While alive: settings and the per-user configuration folder live in a temporary folder, every service URL points at the server, the secret environment variables and
// the DigiKey token slot are cleared, and no browser is found on the search path. Secrets are set
// through the real store.
class FetchEnvironment
{
public:
    FetchEnvironment();
    ~FetchEnvironment();
    FetchEnvironment(const FetchEnvironment&) = delete;
    FetchEnvironment& operator=(const FetchEnvironment&) = delete;

    standin::Server server;
    QString root() const { return dir.path(); }
    // The per-user configuration folder, where the caches and downloads go.
    QString configFolder() const;
    QString path(const QString& name) const { return dir.filePath(name); }

    // Sets an environment variable for the life of the fixture.
    void setEnv(const char* name, const QByteArray& value);

private:
    QTemporaryDir dir;
    QList<QPair<QByteArray, std::optional<QByteArray>>> savedEnv;
};

// Collects the Qt message log while alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
};

// Collects what is written to standard output (file descriptor 1) while alive.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    // Everything written so far, as UTF-8.
    QString text();

private:
    QTemporaryDir dir;
    int saved = -1;
    QString path;
};

// Records every finished() of a provider while alive.
class ResultRecorder
{
public:
    explicit ResultRecorder(IPartProvider* provider);
    ~ResultRecorder();
    ResultRecorder(const ResultRecorder&) = delete;
    ResultRecorder& operator=(const ResultRecorder&) = delete;
    QList<PartFetchResult> results;
    // Spins the event loop until at least n results arrived or ms passed; true when they did.
    bool waitFor(int n = 1, int ms = 20000);

private:
    QMetaObject::Connection connection;
};

// Spins the event loop until condition() holds or ms pass.
bool waitUntil(const std::function<bool()>& condition, int ms = 20000);

using standin::makeZip;
using standin::ZipEntry;

// A KiCad symbol library holding one symbol named `name`.
QByteArray symbolLibrary(const QString& name);
// A PDF-like body with `pages` page objects and `padding` filler bytes.
QByteArray pdfWithPages(int pages, int padding = 0);

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
// Every file below folder, relative to it, sorted.
QStringList filesBelow(const QString& folder);

} // namespace fetchtest
