// Sends one GET through the program's HTTP client in a process of its own and prints the HTTP
// status or why the request failed. The tests run it beside the HTTP module and from a folder
// without it.

#include "fetch/httpclient.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fetch_probe_http <url>\n", stderr);
        return 2;
    }
    HttpClient client;
    const HttpReply reply =
        client.exchange(httpRequest(QUrl(QString::fromLocal8Bit(argv[1])), ResponseKind::HtmlPage), 10000);
    const QString failure = httpFailureText(reply, ResponseKind::HtmlPage);
    if (!failure.isEmpty()) {
        std::printf("failed: %s\n", qUtf8Printable(failure));
        return 1;
    }
    std::printf("status %d\n", reply.status);
    return 0;
}
