#pragma once

#include "fetch/epwfile.h"
#include "fetch/fetchcancel.h"
#include "fetch/ipartprovider.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <optional>

#include <atomic>

// Gets a part's model bundle from Component Search Engine: finds the CSE part id (from an ".epw"
// file, from the caller, or through the part-page scraper), downloads the bundle with the
// account of the secrets store, accepts it only when its KiCad symbol library parses, and writes
// the symbol, footprint and datasheet into the folders set below. An ".epw" file consumed by the
// fetch is moved into the inbox's "processed" or "failed" folder afterwards when it lies in the
// inbox; one elsewhere stays where the user keeps it. Every entry of the bundle is inflated
// within its cap, and files that cannot be written are listed in the result's writeErrors.
//
// fetch() does all its work before it returns (the scraper and the download run in local event
// loops, the bundle is unpacked on a worker thread meanwhile) and returns true; the outcome
// follows through finished(). One fetch at a time: a call while one runs returns false. Since
// fetch() is still on the stack while those loops run, the provider must not be deleted then:
// cancel() it and delete it once fetch() has returned.
class CseProvider : public IPartProvider
{
    Q_OBJECT
public:
    explicit CseProvider(QObject* parent = nullptr);

    QString name() const override;
    bool fetch(const QString& mpn) override;

    // Asks the running fetch to stop: it ends at its next wait or step with the error
    // "cancelled", writes nothing more, leaves a consumed ".epw" file where it was, and returns.
    // Nothing happens when no fetch runs.
    void cancel();
    bool isFetching() const { return fetching; }
    // Removes the folders a killed fetch left while it checked a bundle's symbol library (see
    // removeLeftoverTemporaryFolders); returns how many.
    static int removeLeftoverSymbolFolders();

    // Per fetch: copied and cleared when fetch() starts.
    QString csePartId;                // part id to download; an ".epw" file's id takes its place
    QString epwPath;                  // ".epw" file to consume
    std::optional<EpwLoad> epwLoaded; // the caller's reading of epwPath; read here when unset
    QString manufacturer;             // for the scraper when no part id is known
    QString symbolStem;               // stem of the written ".kicad_sym"; empty: the MPN

    // Kept across fetches; an empty folder means that file is not written.
    QString inboxDir;
    QString symbolsDir;
    QString datasheetsDir;
    QString footprintsDir;

    // The download's time limit (20000 ms).
    void setDownloadTimeoutMs(int ms) { downloadTimeoutMs = ms; }
    // The time limit of a whole fetch (scraper, download and unpacking; below 1: none), so that a
    // caller's own limit is kept.
    void setTimeLimitMs(int ms) { timeLimitMs = ms; }

signals:
    // "Resolving <MPN>...", "Downloading <MPN>...", and an empty text when the fetch ends.
    void phaseChanged(QString status);

private:
    // What one fetch works with; the caller's per-fetch fields are copied in here.
    struct Job
    {
        QString mpn;
        QString partId;
        QString epwPath;
        QString manufacturer;
        QString symbolStem;
        std::optional<EpwLoad> epwLoaded;
        QString epwMpn; // "mpn" of the ".epw" file
        QString user;
        QString password;
    };
    struct Download
    {
        int status = 0;
        bool networkFailed = false;
        QString errorText;
        QByteArray body;
        QByteArray contentType;
    };
    // What the worker made of a downloaded bundle: the entries the fetch uses with their bytes,
    // or the texts of fail() when the bundle was rejected (message not empty).
    struct Bundle
    {
        QString symbolEntry;
        QString datasheetEntry;
        QString footprintEntry;
        QByteArray symbolBytes;
        QByteArray datasheetBytes;
        QByteArray footprintBytes;
        QString failTrace;
        QString failNote;
        QString failMessage;
    };

    // Each step ends the fetch through fail() and returns false when it fails.
    bool readEpw(Job& job);
    bool readCredentials(Job& job);
    bool findPartId(Job& job);
    Download download(const Job& job);
    bool checkDownload(const Job& job, const Download& d);
    // Unpacks the body on a worker thread while the event loop runs; false when the bundle was
    // rejected or the fetch cancelled (the fetch has then ended).
    bool unpack(const Job& job, const QByteArray& body, Bundle* bundle);
    // The worker's part: no member is touched, so it may run on any thread; `stop` ends it early.
    static Bundle readBundle(const QByteArray& body, const std::atomic_bool& stop, const QDeadlineTimer& deadline);
    PartFetchResult writeOutputs(const Job& job, const Bundle& bundle);
    // True (and the fetch ended) when cancel() was called.
    bool endIfCancelled(const Job& job);
    // True (and the fetch ended, its ".epw" filed as failed) when the time limit has passed.
    bool outOfTime(const Job& job);
    qint64 remainingMs() const;

    // Traces the failure, files a consumed ".epw" away with the note reason (when there is one),
    // and posts the failed result.
    void fail(const Job& job, const QString& trace, const QString& noteReason, const QString& message);
    void postFailure(const QString& mpn, const QString& message);

    int downloadTimeoutMs = 20000;
    int timeLimitMs = 0;
    QDeadlineTimer deadline;
    FetchCancel cancelRequest;
    bool fetching = false;
};
