#include "fetch/csebundle.h"

#include "fetch/configdir.h"
#include "fetch/responselimits.h"
#include "model/atomicwrite.h"
#include "model/zipreader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

bool isPlainEpwFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && !info.isSymLink() && info.isFile();
}

QString archiveEpw(const QString& path, const QString& inboxDir, const QString& subfolder)
{
    if (inboxDir.isEmpty() || !isPlainEpwFile(path))
        return QString();
    const QString folder = inboxDir + QLatin1Char('/') + subfolder;
    // A file in the folder's place (or one that cannot be made) takes nothing: asking to rename
    // into it would only fail, with a line of Qt's own on standard error.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return QString();
    const QFileInfo info(path);
    const QString target = folder + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) + QLatin1Char('.') + info.suffix();
    if (QFileInfo::exists(target))
        QFile::remove(target);
    // Across file systems the file is copied and the original removed.
    if (!QFile::rename(path, target))
        return QString();
    return QFileInfo(target).absoluteFilePath();
}

void writeFailureNote(const QString& path, const QString& reason)
{
    if (path.isEmpty())
        return;
    const QString note = QStringLiteral("CSE EPW fetch failed at ") +
        QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n') + QStringLiteral("reason: ") + reason +
        QLatin1Char('\n');
    saveBytesAtomically(
        path + QStringLiteral(".log"), note.toUtf8(), [](SaveStep, const QString& why) { return why; }, nullptr);
}

bool isHelperPdf(const QString& entryName)
{
    const QString name = zipEntryBaseName(entryName).toLower();
    static const char* const kMarks[] = {"how to use", "how_to_use",    "how-to-use",    "howtouse",
                                         "samacsys",   "libraryloader", "library loader"};
    for (const char* mark : kMarks) {
        if (name.contains(QLatin1String(mark)))
            return true;
    }
    return false;
}

QString chooseDatasheetPdf(ZipReader& reader, const QStringList& pdfNames, QByteArray* chosenBytes, qint64* budget,
                           const QDeadlineTimer& deadline)
{
    if (chosenBytes)
        chosenBytes->clear();
    if (pdfNames.isEmpty())
        return QString();
    // Page objects, not the page tree ("/Type /Pages").
    static const QRegularExpression pageObject(QStringLiteral("/Type\\s*/Page(?![s])"));
    QString best;
    qsizetype bestPages = -1;
    qsizetype bestSize = -1;
    QByteArray bestBytes;
    for (const QString& name : pdfNames) {
        if (isHelperPdf(name))
            continue;
        if (deadline.hasExpired())
            break;
        QString error;
        const qint64 declared = reader.index().value(name).uncompressedSize;
        if (declared > responseCap(ResponseKind::Datasheet) || (budget && declared > *budget))
            continue;
        const QByteArray bytes = readZipEntryWithin(reader, name, ResponseKind::Datasheet, budget, &error);
        qsizetype pages = 0;
        auto it = pageObject.globalMatch(QString::fromLatin1(bytes));
        while (it.hasNext()) {
            it.next();
            ++pages;
        }
        if (pages > bestPages || (pages == bestPages && bytes.size() > bestSize)) {
            best = name;
            bestPages = pages;
            bestSize = bytes.size();
            bestBytes = bytes;
        }
    }
    if (best.isEmpty()) {
        best = pdfNames.first();
        QString error;
        bestBytes = readZipEntryWithin(reader, best, ResponseKind::Datasheet, budget, &error);
    }
    if (chosenBytes)
        *chosenBytes = bestBytes;
    return best;
}
