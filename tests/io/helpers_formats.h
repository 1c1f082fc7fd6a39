#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <QtGlobal>

#include "helpers_kicad.h"

class QDir;

// Writes `bytes` to `name` in `dir`; returns the path (fails the test when it cannot).
QString writeFixture(const QDir& dir, const QString& name, const QByteArray& bytes);

// Collects the messages logged while it lives.
class LogCatcher
{
public:
    LogCatcher();
    ~LogCatcher();
    QStringList messages() const;
    bool contains(const QString& text) const;
};

// ---- Compound files, read by the tests' own reader ----
struct CfbFileEntry
{
    QString name;
    int type = 0;
    bool red = false;
    qint32 left = -1;
    qint32 right = -1;
    qint32 child = -1;
    qint32 start = -2;
    quint64 size = 0;
};

struct CfbFile
{
    QList<CfbFileEntry> entries;
    // Stream contents by path ("FileHeader", "Device_R/Data").
    QMap<QString, QByteArray> streams;
    qint32 fatSectors = 0;
    qint32 difatSectors = 0;
    qint32 firstDirSector = 0;
    qint32 firstMiniFatSector = 0;
};

// Reads the whole file; false with a reason when any structure is broken.
bool readCfb(const QByteArray& bytes, CfbFile* file, QString* error);
// What is wrong with the sibling trees: order (length, then upper-cased units), red-black
// colouring, black height and reachability. Empty when all is well.
QString cfbTreeProblems(const CfbFile& file);

// ---- Python's olefile ----
struct OleListing
{
    bool available = false; // a python3 with olefile was found
    bool opened = false;
    QString output;
    QMap<QString, QByteArray> digests; // SHA-256 of each stream by path, as olefile reads them
};
OleListing readWithOlefile(const QString& path);
QByteArray sha256(const QByteArray& data);

// ---- Altium records ----
// Field name (upper case) -> value, one map per record of a stream; a "%UTF8%" field's text
// stands for its plain twin.
using AltiumRecord = QMap<QString, QString>;
QList<AltiumRecord> parseAltiumStream(const QByteArray& stream, QString* error);
