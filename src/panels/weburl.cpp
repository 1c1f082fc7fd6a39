/*
 * Checks texts before they reach the desktop's URL handler: web links must pass isWebUrl, folders
 * must exist on disk. Both openers return what QDesktopServices reports.
 */
#include "panels/weburl.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool isWebUrl(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openDatasheetUrl(const QString& text)
{
    if (!isWebUrl(text)) {
        qDebug().noquote() << "[datasheet-open] skipped (invalid url):" << text;
        return false;
    }
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    qDebug().noquote() << "[datasheet-open] QDesktopServices::openUrl" << url.toString();
    return QDesktopServices::openUrl(url);
}

bool openLocalFolder(const QString& path)
{
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir())
        return false;
    // A relative path is first resolved against the working directory, because a file URL needs an
    // absolute one.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder.absoluteFilePath()));
}
