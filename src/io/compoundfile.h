#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <functional>

// Writer of Compound File Binary containers (OLE structured storage), version 3 with 512-byte
// sectors: a root level of named streams and named storages that hold streams of their own.
// Streams under 4096 bytes live in the mini stream (64-byte mini sectors), larger ones in whole
// sectors. The siblings of each storage form a red-black tree ordered as the format orders
// names (shorter first, then by upper-cased UTF-16 units), which readers search by.

struct CfbStream
{
    QString name; // at most 31 UTF-16 units are kept
    QByteArray data;
};

struct CfbStorage
{
    QString name;
    QList<CfbStream> streams;
};

struct CfbContents
{
    QList<CfbStream> rootStreams;
    QList<CfbStorage> storages;
};

// One 128-byte directory entry.
struct CfbDirEntry
{
    QString name;
    quint8 type = 0; // 0 unused, 1 storage, 2 stream, 5 root
    qint32 leftSibling = -1;
    qint32 rightSibling = -1;
    qint32 child = -1;
    qint32 startSector = -2;
    quint64 size = 0;
    QByteArray data;
    bool stream = false;
    bool red = false;
};

// The whole file. Names must differ among siblings in the format's comparison.
QByteArray writeCompoundFile(const CfbContents& contents);
QByteArray writeCompoundFileStreams(const QList<CfbStream>& rootStreams);

// A root stream given in pieces: a stream of tens of megabytes is then never copied into one
// block, neither for the file nor on its way to the disk.
struct CfbPiecedStream
{
    QString name;
    QByteArrayList pieces;
};

// The same file handed to `sink` in order, each large stream piece by piece; false as soon as
// `sink` returns false.
bool writeCompoundFileStreams(const QList<CfbPiecedStream>& rootStreams,
                              const std::function<bool(const QByteArray&)>& sink);
// Appends the entry's 128 bytes.
void appendCfbDirEntry(QByteArray& out, const CfbDirEntry& entry);

// The format's order of sibling names: negative, zero or positive as in a three-way compare.
int compareCfbNames(const QString& a, const QString& b);
