#pragma once

#include "fetch/ipartprovider.h"

#include <QString>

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
    struct Download
    {
        int status = 0;
        bool networkFailed = false;
        QString errorText;
        QByteArray body;
        QByteArray contentType;
    };

    Download download(const QString& partId, const QString& user, const QString& password);
    void postFailure(const QString& mpn, const QString& message);

    int downloadTimeoutMs = 20000;
};
