#pragma once

#include <QByteArray>
#include <QString>

// A headless Chromium-family browser run as a separate process to render a page that builds its
// content with scripts. render() blocks the calling thread in process waits (no event loop): up to
// 5000 ms to start, timeoutMs to finish, 2000 ms more after a kill.
class HeadlessBrowser
{
public:
    struct Result
    {
        QByteArray dom; // the browser's standard output
        bool ok = false;
        QString error;
    };

    HeadlessBrowser();

    Result render(const QString& url) const;

    QString browserPath; // empty when no browser was found
    int timeoutMs = 30000;
};

// The secret "chromium_path" (or CHROMIUM_PATH) when it names an executable file, else the first
// of chromium, chromium-browser, google-chrome and google-chrome-stable on the search path; empty
// when none is found.
QString findHeadlessBrowser();
