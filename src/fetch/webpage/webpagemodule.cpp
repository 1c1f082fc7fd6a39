// The Qt WebEngine side of the off-screen web page (see fetch/webpagetable.h).
#include "fetch/webpagetable.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// The view is handed out as a plain `void*` with no parent, so it lives until the caller passes it
// to `destroy`.
void* create(std::function<void(bool)> loadFinished)
{
    // Chromium refuses to run as root with its sandbox on.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    auto* view = new QWebEngineView;
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // With the view as context object the connection dies with it, so `finished` is not called
    // once the page is destroyed.
    QObject::connect(view, &QWebEngineView::loadFinished, view,
                     [finished = std::move(loadFinished)](bool ok) { finished(ok); });
    return view;
}

void destroy(void* page)
{
    // The cast must name the type `create` allocated: deleting through `void*` would not run the
    // destructor.
    delete static_cast<QWebEngineView*>(page);
}

void load(void* page, const QUrl& url)
{
    static_cast<QWebEngineView*>(page)->load(url);
}

void requestHtml(void* page, std::function<void(const QString&)> done)
{
    static_cast<QWebEngineView*>(page)->page()->toHtml([done = std::move(done)](const QString& html) { done(html); });
}

// The values follow the field order of WebPageTable.
const WebPageTable kTable{kWebPageTableVersion, create, destroy, load, requestHtml};

} // namespace

extern "C" Q_DECL_EXPORT const WebPageTable* kelvora_webpage_table()
{
    return &kTable;
}
