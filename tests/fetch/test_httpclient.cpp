// The HTTP client opens its module on the first request: a program without the module beside it
// still starts, and each request then fails with a text that names the module's path.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct ProbeRun
{
    int status = -1;
    QString output;
};

ProbeRun runProbe(const QString& program, const QUrl& url)
{
    QProcess probe;
    probe.start(program, {url.toString()});
    ProbeRun run;
    if (!probe.waitForFinished(60000))
        return run;
    run.status = probe.exitCode();
    run.output = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    return run;
}

// A loopback port nothing listens on.
QUrl refusedUrl()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/part").arg(port));
}

} // namespace

TEST(HttpClient, WithoutItsModuleEveryRequestFailsNamingIt)
{
    const QString installed = QStringLiteral(KELVORA_BIN_DIR "/fetch_probe_http");
    const QUrl url = refusedUrl();

    // Beside the module the request reaches the network, which refuses it.
    const ProbeRun beside = runProbe(installed, url);
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.output, QStringLiteral("failed: Connection refused"));

    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString copy = alone.filePath(QStringLiteral("fetch_probe_http"));
    ASSERT_TRUE(QFile::copy(installed, copy));
    const ProbeRun without = runProbe(copy, url);
    EXPECT_EQ(without.status, 1);
    EXPECT_EQ(without.output,
              QStringLiteral("failed: network support cannot be loaded (%1: %1: cannot open shared "
                             "object file: No such file or directory)")
                  .arg(alone.filePath(QStringLiteral("kelvora_http.so"))));
}
