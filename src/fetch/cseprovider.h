#pragma once

#include "fetch/ipartprovider.h"

#include <QByteArray>
#include <QString>

class ZipReader;

// Gets a part's model bundle from Component Search Engine: finds the CSE part id (from an ".epw"
// file, from the caller, or through the part-page scraper), downloads the bundle with the
// account of the secrets store, accepts it only when its KiCad symbol library parses, and writes
// the symbol, footprint and datasheet into the folders set below. An ".epw" file consumed by the
// fetch is moved into the inbox's "processed" or "failed" folder afterwards.
//
// fetch() does all its work before it returns (the download and the scraper run in local event
// loops) and always returns true; the outcome follows through finished(). One fetch at a time.
class CseProvider : public IPartProvider
{
    Q_OBJECT
public:
    explicit CseProvider(QObject* parent = nullptr);

    QString name() const override;
    bool fetch(const QString& mpn) override;

    // Per fetch: copied and cleared when fetch() starts.
    QString csePartId;    // part id to download; an ".epw" file's id takes its place
    QString epwPath;      // ".epw" file to consume
    QString manufacturer; // for the scraper when no part id is known
    QString symbolStem;   // stem of the written ".kicad_sym"; empty: the MPN

    // Kept across fetches; an empty folder means that file is not written.
    QString inboxDir;
    QString symbolsDir;
    QString datasheetsDir;
    QString footprintsDir;

    // The download's time limit (20000 ms).
    void setDownloadTimeoutMs(int ms) { downloadTimeoutMs = ms; }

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
    // The bundle's entries that the fetch uses.
    struct Bundle
    {
        QString symbolEntry;
        QString datasheetEntry;
        QString footprintEntry;
        QByteArray symbolBytes;
    };

    // Each step ends the fetch through fail() and returns false when it fails.
    bool readEpw(Job& job);
    bool readCredentials(Job& job);
    bool findPartId(Job& job);
    Download download(const Job& job);
    bool checkDownload(const Job& job, const Download& d);
    bool openBundle(const Job& job, ZipReader& reader, Bundle* bundle);
    PartFetchResult writeOutputs(const Job& job, ZipReader& reader, const Bundle& bundle);

    // Traces the failure, files a consumed ".epw" away with the note reason (when there is one),
    // and posts the failed result.
    void fail(const Job& job, const QString& trace, const QString& noteReason, const QString& message);
    void postFailure(const QString& mpn, const QString& message);

    int downloadTimeoutMs = 20000;
};
