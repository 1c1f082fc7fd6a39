#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The off-screen web page lives in a module of its own, opened beside the running executable on
// the first page asked for: Qt WebEngine brings Quick, Qml and Chromium's libraries, which no
// start-up should have to load. The module and the program are built together; the version
// says so.
inline constexpr int kWebPageTableVersion = 1;
inline constexpr const char kWebPageEntry[] = "kelvora_webpage_table";

struct WebPageTable
{
    int version = 0;
    // A new page, never shown; `loadFinished` is called from the event loop after each load.
    void* (*create)(std::function<void(bool ok)> loadFinished) = nullptr;
    void (*destroy)(void* page) = nullptr;
    void (*load)(void* page, const QUrl& url) = nullptr;
    // `done` is called later from the event loop with the page's current HTML.
    void (*requestHtml)(void* page, std::function<void(const QString& html)> done) = nullptr;
};

using WebPageEntry = const WebPageTable* (*)();
