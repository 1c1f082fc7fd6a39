#pragma once

#include "fetch/epwfile.h"
#include "fetch/partfetchresult.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class CseProvider;
class QFileSystemWatcher;
class QTimer;

// Watches an inbox folder for ".epw" files (plain or zipped) and feeds them, one at a time, to a
// CSE provider of its own, which downloads each part and moves the file into the inbox's
// "processed" or "failed" folder (a file given from elsewhere too). A path is taken at most once
// while the inbox stays set; only regular files that are no links are taken, each read once.
class EpwWatcher : public QObject
{
    Q_OBJECT
public:
    explicit EpwWatcher(QObject* parent = nullptr);
    ~EpwWatcher() override;

    // (Re)starts watching: forgets the queue, creates the folder with "processed" and "failed",
    // and queues the files already there. An empty folder stops watching.
    void setInboxDir(const QString& folder);
    void setSymbolsDir(const QString& folder) { symbolsDir = folder; }
    void setDatasheetsDir(const QString& folder) { datasheetsDir = folder; }

    // Queues a file (it need not lie in the inbox) and starts processing; false for an empty path.
    // `loaded`: the caller's reading of the file, used instead of reading it again.
    bool processFile(const QString& path, const std::optional<EpwLoad>& loaded = std::nullopt);

    // The time limit of each file's fetch (below 1: none).
    void setFetchTimeLimitMs(int ms);

signals:
    // Once per dequeued file that exists: its path as queued, the MPN the fetch ran under, the
    // symbol library written (empty when none), the error (empty on success) and the files that
    // could not be written.
    void epwFinished(QString epwPath, QString mpn, QString localSymbolPath, QString error, QStringList writeErrors);
    void watchingChanged(QString inboxDir, bool active);

public slots:
    void onDirectoryChanged(const QString& path);
    void onDebounceFired();

private:
    void scanInbox();
    void enqueueFile(const QString& path);
    void processNext();
    void finishCurrentFile(const PartFetchResult& result);

    QFileSystemWatcher* watcher = nullptr;
    QTimer* debounceTimer = nullptr;
    QString inboxDir;
    QString symbolsDir;
    QString datasheetsDir;
    QString footprintsDir;
    QSet<QString> seenPaths;
    QStringList queue;
    QHash<QString, EpwLoad> loadedByPath;
    bool busy = false;
    CseProvider* provider = nullptr;
    QString currentPath;
};

// The name an inbox file is fetched under: the EPW's "mpn", else (or when the "mpn" is too long
// to name a file) "CSE_<part id>", else (when the file does not parse) the file's base name;
// every character other than a letter, a digit, "-" or "." as "_"; "CSE_part" when nothing is
// left.
QString epwFetchName(const QString& path);
QString epwFetchName(const QString& path, const EpwLoad& loaded);
