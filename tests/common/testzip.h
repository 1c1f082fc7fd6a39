#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace standin {

struct ZipEntry
{
    QString name;
    QByteArray data;
    bool deflate = false;
};

// A ZIP archive in memory with stored or deflated entries, in the given order: the bundles and
// wrapped files that the stand-in services hand out.
QByteArray makeZip(const QList<ZipEntry>& entries);

} // namespace standin
