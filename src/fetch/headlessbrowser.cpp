#include "fetch/headlessbrowser.h"

#include "fetch/responselimits.h"
#include "fetch/secretsstore.h"
#include "model/childenvironment.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>

QString findHeadlessBrowser()
{
    const QString configured = secretValue(QStringLiteral("chromium_path"));
    if (!configured.isEmpty()) {
        const QFileInfo info(configured);
        if (info.isFile() && info.isExecutable())
            return configured;
    }
    for (const char* name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

HeadlessBrowser::HeadlessBrowser()
    : browserPath(findHeadlessBrowser())
{ }

HeadlessBrowser::Result HeadlessBrowser::render(const QString& url) const
{
    Result result;
    if (browserPath.isEmpty()) {
        result.error =
            QStringLiteral("no headless browser available (set CHROMIUM_PATH to the browser's executable or install "
                           "chromium/google-chrome)");
        return result;
    }
    if (url.isEmpty()) {
        result.error = QStringLiteral("empty url");
        return result;
    }
    const QTemporaryDir profile;
    QStringList args = {QStringLiteral("--headless=new"), QStringLiteral("--disable-gpu")};
    // Chromium refuses to start as root unless its sandbox is off; anyone else keeps it.
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("--disable-dev-shm-usage") << QStringLiteral("--no-first-run")
         << QStringLiteral("--no-default-browser-check") << QStringLiteral("--hide-scrollbars");
    if (profile.isValid())
        args << QStringLiteral("--user-data-dir=") + profile.path();
    const int budget = timeoutMs > 5000 ? timeoutMs - 5000 : timeoutMs;
    args << QStringLiteral("--virtual-time-budget=%1").arg(budget) << QStringLiteral("--dump-dom") << url;

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The browser loads third-party pages: it gets none of our keys.
    process.setProcessEnvironment(childProcessEnvironment());
    // Only the head of the browser's complaints is shown; the rest is dropped as it arrives, so
    // that a browser that writes without end cannot fill memory while the page is awaited.
    constexpr qsizetype kStderrHead = 4096;
    QByteArray stderrHead;
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        const QByteArray bytes = process.readAllStandardError();
        stderrHead += bytes.left(kStderrHead - stderrHead.size());
    });
    process.start(browserPath, args, QIODevice::ReadWrite);
    if (!process.waitForStarted(5000)) {
        result.error = QStringLiteral("failed to start browser: ") + browserPath;
        return result;
    }
    // The page is read as it comes, so that a page over the cap is refused, not held whole.
    const qint64 cap = responseCap(ResponseKind::RenderedPage);
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray dom;
    bool over = false;
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        // Only what has arrived: read(n) sets aside n bytes before it reads.
        dom += process.read(std::min<qint64>(cap + 1 - dom.size(), process.bytesAvailable()));
        if (dom.size() > cap) {
            over = true;
            break;
        }
    }
    if (!over && process.state() == QProcess::NotRunning)
        dom += process.read(cap + 1 - dom.size());
    if (over || dom.size() > cap || process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        result.error = over || dom.size() > cap
            ? overCapText(ResponseKind::RenderedPage)
            : QStringLiteral("headless render timed out after %1 ms").arg(timeoutMs);
        return result;
    }
    result.dom = dom;
    if (result.dom.isEmpty()) {
        result.error =
            QStringLiteral("headless render produced empty DOM (stderr: %1)")
                .arg(QString::fromUtf8(stderrHead + process.readAllStandardError().left(kStderrHead)).left(200));
        return result;
    }
    result.ok = true;
    return result;
}
